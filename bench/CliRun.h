#pragma once
#include <optional>
#include <string>
#include <vector>

class BenchRig;

// The terminal updater beside this program.
constexpr const char* kCliName = "pellacore-update-cli";

// What one measured run of a terminal updater gave, in milliseconds.
struct CliFigures {
    bool ok = false;                // exit status 0, and every device of the rig received the firmware
    double wholeMs = 0;             // the start to the exit
    std::optional<double> pagesMs;  // the first page line (of any device) to the exit; none without one
    double cpuMs = 0;               // the program's own CPU time, user and system, from wait4
};

// Runs argv (argv[0] a path: the updater, or wine) against rig's simulators with stdout and stderr
// on pipes (so it prints one "Sending firmware page  k  of  N" line per page, prefixed with the
// port when it updates several devices), checks the image every simulator received, and prints
// the run's figures under a heading naming name and then what (Report.h). Blocks for the whole run; a run that
// hangs is killed after two minutes. On a failed run prints its stdout and stderr on stderr.
CliFigures MeasureCli(BenchRig& rig, int pages, const std::string& name, const std::vector<std::string>& argv,
                      const std::string& what = "");

// One update of a pages-page firmware through the pellacore-update-cli program beside this one,
// against pellacore-bootsim: --port and --description on its command line, stdout and stderr on
// pipes (so it prints one "Sending firmware page  k  of  N" line per page). Prints the figures
// (Report.h): the whole run's wall time from the start to the exit, the transfer's from the first
// page line to the exit, per page, and the program's own CPU time over the whole run. Blocks for
// the whole run. Returns 0 when the program exited with 0 and the image arrived, else 1; throws
// std::runtime_error when the run cannot be set up.
int RunThroughCli(int pages);

// The same run of the Windows program windowsCli (pellacore-update-cli.exe) under wine, in the
// WINEPREFIX of the environment: the simulator's pseudo-terminal is linked as its COM port and
// listed in the prefix's SERIALCOMM key for the run (both removed afterwards). The CPU time is that
// of the wine process tree this program waits for (not the wine server's).
int RunThroughWindowsCli(int pages, const std::string& windowsCli);
