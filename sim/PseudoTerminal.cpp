#include "sim/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr speed_t kLineSpeed = B57600;

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) Fail("tcgetattr");
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, kLineSpeed);
    cfsetospeed(&settings, kLineSpeed);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) Fail("tcsetattr");
}
}  // namespace

PseudoTerminal::PseudoTerminal()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) Fail("posix_openpt");
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        const int saved = errno;
        close(master);
        errno = saved;
        Fail("unlockpt");
    }
    slavePath = name;
    slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        const int saved = errno;
        close(master);
        errno = saved;
        Fail("open slave");
    }
    try {
        MakeRaw(slave);
        // Settings asked of the master reach the slave too on Linux; the master's own side is raw
        // from the start. Made explicit so that no echo or line editing can ever creep in.
        MakeRaw(master);
    } catch (...) {
        HangUp();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    HangUp();
}

void PseudoTerminal::LetGoOfSlave()
{
    if (slave >= 0) close(slave);
    slave = -1;
}

void PseudoTerminal::HangUp()
{
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
}
