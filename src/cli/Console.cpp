#include "cli/Console.h"

#include "platform/linux/StandardDescriptors.h"

#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool PrepareConsole()
{
    if (!FillClosedStandardDescriptors()) return false;
    std::signal(SIGPIPE, SIG_IGN);
    // A size limit on files (ulimit -f) fails the write with EFBIG, which is reported, instead of
    // killing the run with the port open.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}

namespace {
int Descriptor(StandardStream stream)
{
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}
}  // namespace

bool IsTerminal(StandardStream stream)
{
    return isatty(Descriptor(stream)) == 1;
}

int TerminalColumns(StandardStream stream)
{
    winsize size{};
    return ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
