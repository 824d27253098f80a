#pragma once

// Windows only: what the signal watch's console handler does with a console event (CTRL_C_EVENT,
// CTRL_CLOSE_EVENT...), and its answer to the system (nonzero: handled). Tests deliver through it
// the events the system cannot be asked to send (a close, a logoff, a shutdown).
int TakeConsoleEvent(unsigned long event);
