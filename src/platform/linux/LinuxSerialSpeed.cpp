/*
 * Sets and reads a terminal's speed as a plain number through termios2, for rates that have no B
 * constant.
 */
#include "platform/linux/LinuxSerialSpeed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetLineSpeed(int fd, int baud)
{
    if (baud <= 0) return false;
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return false;
    // Clearing both the output and the input (IBSHIFT) speed codes and setting BOTHER makes the
    // kernel use c_ospeed and c_ispeed.
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ospeed = static_cast<speed_t>(baud);
    settings.c_ispeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

int LineSpeed(int fd)
{
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return -1;
    return static_cast<int>(settings.c_ospeed);
}
