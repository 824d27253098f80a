#pragma once
#include "job/UpdateOutcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the update of one device of a run of several ended.
struct DeviceResult {
    std::string port;         // "COM7"; empty when the device is no offered port
    std::string devicePath;   // the device's path; empty where the system names none (a Windows port)
    UpdateOutcome outcome;
    // What the person was told at the end when the outcome carries no message ("Update cancelled.").
    std::string endText;
    std::optional<uint32_t> transferMs;   // from the reset to the end; nothing without a transfer

    // The port, else the path: how the device is named in every line of the run.
    const std::string& Label() const { return port.empty() ? devicePath : port; }
};

// A short word for an end: "updated", "failed", "cancelled", "not offered"...
const char* ResultWord(UpdateEnd end);

// ResultWord of the outcome's end, except where the system's reason tells more: "disk full" and
// "too many files" for a file that could not be read or written for those, "no page image" for any
// other failure of the page image.
const char* ResultWordOf(const UpdateOutcome& outcome);

// The table printed at the end of the run, one row per device in the order given:
//   Port  Device path   Result  Pages  Time  Exit
//   COM7  /dev/ttyUSB0  updated 40/40  0:04  0
std::string SummaryTable(const std::vector<DeviceResult>& results);

// The whole text of each device's failure under its name ("COM8 (/dev/ttyUSB1):"), in the order
// given; empty when every device was updated.
std::string FailureReport(const std::vector<DeviceResult>& results);

// 0 when every device was updated; otherwise the exit status of the first device, in the order
// given, that was not.
int RunExitCode(const std::vector<DeviceResult>& results);

// "m:ss" of a duration, rounded to whole seconds (a version refused at once is "0:00").
std::string MinutesSeconds(uint32_t ms);
