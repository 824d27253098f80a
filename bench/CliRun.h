#pragma once
#include <string>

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
