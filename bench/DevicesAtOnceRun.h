#pragma once

// The update of several devices at once by pellacore-update-cli against the update of one: the
// program runs once with devices pellacore-bootsim devices (--no-pacing, each answering the first
// reset poll), one --port each, and once with a single device, the same pages-page firmware. Prints
// the figures of both runs (CliRun.h) and then the several-device run against the one-device run:
// the whole run's wall time, the transfer's, and the program's CPU time per device. Blocks for both
// runs (a few seconds each). Returns 0 when both exited with 0 and every device received the
// firmware, else 1, whatever the figures; throws std::runtime_error when a run cannot be set up.
int RunDevicesAtOnce(int pages, int devices);
