// The program's directory from the raw command line: quoted and unquoted program paths, blanks,
// missing quotes and backslashes.
#include "app/ProgramDirRule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CommandLineCase {
    const char* commandLine;
    const char* programDir;
};

TEST(program_dir, FromRawCommandLine)
{
    const CommandLineCase cases[] = {
        // A quoted path with an argument, and the same path unquoted without one.
        {"\"C:\\Tools\\Upd\\x.exe\" /C3", "C:\\Tools\\Upd\\"},
        {"C:\\Tools\\Upd\\x.exe", "C:\\Tools\\Upd\\"},
        // Unquoted, the path ends at the first blank, even inside a directory name.
        {"C:\\My Tools\\x.exe", "C:\\"},
        {"C:\\Tools\\Upd\\x.exe /C3 -C4", "C:\\Tools\\Upd\\"},
        // Quoted, blanks belong to the path; white space after the opening quote does not.
        {"\"C:\\My Tools\\x.exe\" -C5", "C:\\My Tools\\"},
        {"\" \t C:\\Tools\\x.exe\"", "C:\\Tools\\"},
        {"\"C:\\Tools\\x.exe\"/C3", "C:\\Tools\\"},
        // Started by bare name: no backslash, no directory.
        {"x.exe", ""},
        {"x.exe /C3", ""},
        {"\"x.exe\" /C3 C:\\elsewhere\\", ""},
        // An opening quote that is never closed gives no path at all.
        {"\"C:\\Tools\\Upd\\x.exe /C3", ""},
        {"\"", ""},
        {"", ""},
        // Forward slashes are not separators here; the backslash of an argument is not the path's.
        {"C:/Tools/x.exe", ""},
        {"x.exe C:\\Tools\\", ""},
        {"\\\\server\\share\\x.exe", "\\\\server\\share\\"},
        // UTF-8 names pass through unchanged.
        {"\"Z:\\tmp\\Pr\xC3\xBC" "fstand \xC3\x98\\app\\pellacore-update.exe\" /C37",
         "Z:\\tmp\\Pr\xC3\xBC" "fstand \xC3\x98\\app\\"},
    };
    for (const CommandLineCase& c : cases)
        EXPECT_EQ(ProgramDirFromCommandLine(c.commandLine), c.programDir) << "command line: " << c.commandLine;
}

}  // namespace
