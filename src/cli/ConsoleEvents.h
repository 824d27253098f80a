#pragma once

// Windows only: what the signal watch's console handler does with a console event (CTRL_C_EVENT,
// CTRL_CLOSE_EVENT...), and its answer to the system (nonzero: handled). Tests deliver through it
// the events the system cannot be asked to send (a close, a logoff, a shutdown).
int TakeConsoleEvent(unsigned long event);

// How long a console close, logoff or shutdown event holds the process for the run to finish its
// exchange and tidy up: the system ends the process 5 s after a close (and a console program soon
// after a logoff or shutdown) whatever its handler does, so the handler returns a little before.
constexpr unsigned long kConsoleEndGraceMs = 4500;
