#pragma once
#include <string>

// The program's directory as the window works it out at start-up from the raw command line of the
// process (GetCommandLineW, as UTF-8), before any argument parsing:
//   - a command line that opens with a double quote: that quote counts as a blank, leading white
//     space is dropped, and the path is the text up to the next double quote (none: no path);
//   - otherwise the path is the text up to the first blank, or the whole line without one;
//   - the directory is the path up to and including its last backslash; empty without one.
// An empty result means "the current directory" to the rest of the program.
std::string ProgramDirFromCommandLine(const std::string& commandLine);
