#pragma once
#include "job/UpdateOutcome.h"
#include "protocol/TraceEvent.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TickClock;

// The trace of the exchange with the device as the terminal program writes it (-v on standard
// error, --log in a file): one line per event, stamped with the seconds and milliseconds since the
// program started, e.g.
//   [   2.140] version text received "PLZK-AT-9.99\r", expected "PLZK-AT-1.10\r": rejected

// The bytes as escaped text: printable ASCII as it is, backslash and double quote escaped, \r \n
// \t, any other byte \xHH.
std::string EscapedBytes(const std::string& bytes);

// Text from outside the program (a path, a version line, a USB product name) as it may be printed
// on a terminal: printable characters, UTF-8 ones included, as they are; control characters (C0,
// DEL, C1) and bytes that are no well-formed UTF-8 escaped as EscapedBytes escapes them, so that
// none can move the cursor, set the title or split a line. keepNewlines keeps line breaks of a text
// of several lines.
std::string DisplayedText(const std::string& text, bool keepNewlines = false);

// The wording of one event, without its time stamp.
std::string TraceText(const TraceEvent& event);

// The stamp of a line at elapsedMs since the program started: "[   2.140]" (seconds are widened
// past 9999).
std::string TraceStamp(uint32_t elapsedMs);

// The first line of a run in the log file: the local date and time, the program and its version,
// and the arguments as given (in double quotes where they hold a space or are empty).
std::string TraceRunHeader(const std::string& dateTime, const std::string& programVersion,
                           const std::vector<std::string>& args);

// The last line of a run's trace: how the update ended and the exit status it gives.
std::string TraceRunEnd(UpdateEnd end, int exitCode);

// The local date and time now, "2024-05-17 14:03:22".
std::string LocalDateTimeText();

// Opens path for the log (made when missing, appended to otherwise); null, with the system's
// reason in error, when it cannot be opened for writing. The path is UTF-8 on every system. Only a
// regular file, or the system's null device, is a log: a FIFO, a terminal, a serial port or any
// other device is refused before it is opened, and so is a symbolic link (on Linux), which another
// user may have planted in a shared directory to lead the trace into a file of the person running
// the update. Each system has its own (TraceFile.cpp, TraceFileWindows.cpp).
std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path, std::string& error);

// Why a write to a stream OpenTraceFile made failed (the system's reason); a general reason for
// any other stream.
std::string TraceFileFailure(const std::ostream& file);

// A file the run reads, and what it is to a person ("the firmware file").
struct NamedFile {
    std::string path;
    std::string what;
};

// Why the log may not be logPath: the log is appended to, and a log that is one of the run's own
// files (the firmware, its description) would change the bytes the device is sent. Empty when it
// is none of them (or does not exist yet).
std::string LogFileClash(const std::string& logPath, const std::vector<NamedFile>& runFiles);

// Stamps trace lines and appends them to the log file, if there is one, flushed line by line so
// that a run that dies leaves every line before its end. Stamps count from the making of the log.
// The jobs of a run of several devices write from their own threads: each line is written whole.
class TraceLog {
public:
    // file may be null: the lines are only stamped. Neither is owned.
    TraceLog(TickClock& clock, std::ostream* file);

    // The stamped line of text (no newline), already written to the file. The first write to the
    // file that fails is told on errors (TellFailureTo), and nothing more is written to it.
    std::string Write(const std::string& text);
    // Where a failed write to the file at logPath is told at once.
    void TellFailureTo(std::ostream& errors, const std::string& logPath);
    // The sentence that told of the failed write; empty while every write succeeded.
    std::string Failure();

private:
    TickClock& clock;
    std::ostream* file;
    uint32_t startMs;
    std::mutex mutex;
    std::ostream* failureStream = nullptr;
    std::string path;
    std::string failure;
};
