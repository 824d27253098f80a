// The terminal program's console on Windows: a console stream is a terminal for redrawn lines only
// once it carries out cursor movements, which PrepareConsole turns on; a pipe never is.
#include "cli/Console.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class ConsoleStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedError = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << "no console: error " << GetLastError();
        console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(console, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        SetStdHandle(STD_ERROR_HANDLE, console);
    }
    void TearDown() override
    {
        SetStdHandle(STD_ERROR_HANDLE, savedError);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
    }

    HANDLE savedError = nullptr;
    HANDLE console = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleStreams, AConsoleIsATerminalOnceItCarriesOutCursorMovements)
{
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(console, &mode));
    ASSERT_TRUE(SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING)));
    // Escapes written now would show as text: no redrawing on it.
    EXPECT_FALSE(IsTerminal(StandardStream::Error));

    PrepareConsole();
    ASSERT_TRUE(GetConsoleMode(console, &mode));
    EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    EXPECT_TRUE(IsTerminal(StandardStream::Error));
    EXPECT_GT(TerminalColumns(StandardStream::Error), 0);
}

TEST_F(ConsoleStreams, APipeIsNoTerminal)
{
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    SetStdHandle(STD_ERROR_HANDLE, writeEnd);
    PrepareConsole();
    EXPECT_FALSE(IsTerminal(StandardStream::Error));
    EXPECT_EQ(TerminalColumns(StandardStream::Error), 0);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

}  // namespace
