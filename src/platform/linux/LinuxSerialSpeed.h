#pragma once

// Line speeds by number, through the kernel's termios2 (BOTHER), for rates that have no B constant
// in <termios.h> such as 14400. Kept apart because the kernel's termios header clashes with the C
// library's.

// Sets input and output speed of the terminal fd to baud bits per second. False when the kernel
// refuses it (errno tells why).
bool SetLineSpeed(int fd, int baud);

// The output speed of the terminal fd in bits per second, as the kernel holds it; -1 on error.
int LineSpeed(int fd);
