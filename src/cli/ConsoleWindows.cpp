#include "cli/Console.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments = CommandLineArguments();
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

namespace {
HANDLE Handle(StandardStream stream)
{
    return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
}  // namespace

bool PrepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
    // The lines of several devices are redrawn with cursor movements (ESC[nA, ESC[2K), which a
    // console carries out only in this mode; one that refuses it is then no terminal (IsTerminal).
    for (const StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
        DWORD mode = 0;
        if (GetConsoleMode(Handle(stream), &mode))
            SetConsoleMode(Handle(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return true;
}

bool IsTerminal(StandardStream stream)
{
    DWORD mode = 0;
    return GetConsoleMode(Handle(stream), &mode) != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns(StandardStream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Handle(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}
