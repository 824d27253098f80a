#pragma once
#include <string>
#include <vector>

// The terminal program's arguments and standard streams, as each system gives them (Console.cpp,
// ConsoleWindows.cpp).

// The arguments after the program's name, as UTF-8 texts (on Windows from the wide command line,
// so a path with non-ASCII characters survives).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes the streams fit for the run, before anything else is opened: a standard stream that is
// closed is opened onto /dev/null, so that no port or file takes its number; a reader that went away
// (| head) or a file size limit must not kill the run with the port open mid-transfer (Linux); the
// console shows UTF-8 and carries out the terminal's cursor movements (Windows). False when the
// streams could not be made fit (the program ends then).
bool PrepareConsole();

enum class StandardStream { Output, Error };
// True when the stream is a terminal, where a bar and lines can be redrawn in place: on Windows a
// console that carries out cursor movements (after PrepareConsole).
bool IsTerminal(StandardStream stream);
// The width of the stream's terminal in columns; 0 when it is not a terminal or cannot tell.
int TerminalColumns(StandardStream stream);
