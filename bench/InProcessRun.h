#pragma once

// One update of a pages-page firmware with the update job in this process, the real clock, serial
// driver, files and settings, against pellacore-bootsim. Prints the figures (Report.h): the
// transfer's wall time from the reset to its end, per page from the
// first page on, and this process's CPU time over the transfer. Blocks for the whole update (about
// pages x 50 ms plus the reset wait). Returns 0 when the update succeeded and the image arrived,
// else 1; throws std::runtime_error when the run cannot be set up or the update does not start.
int RunInProcess(int pages);
