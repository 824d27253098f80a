#include "cli/Console.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments = CommandLineArguments();
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

void PrepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
}

namespace {
HANDLE Handle(StandardStream stream)
{
    return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
}  // namespace

bool IsTerminal(StandardStream stream)
{
    DWORD mode = 0;
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

int TerminalColumns(StandardStream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Handle(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}
