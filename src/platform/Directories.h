#pragma once
#include <string>

// Where the program finds its files and builds its page image. Each system's layer implements these
// (platform/linux/LinuxDirectories.cpp, platform/windows/WindowsDirectories.cpp). A directory text
// ends in the system's separator unless it is empty.

// Directory of the running program file; argv0 is the fallback where the system cannot tell.
// Empty when unknown (files are then looked up in the current directory).
std::string ProgramDirectory(const char* argv0);

// Base name of the program file without its extension, e.g. "pellacore-update".
std::string ApplicationName(const char* argv0);

// The user's directory for the page image. problem is emptied when it is usable; otherwise it says
// in a sentence why it was refused, and nothing may be written there.
std::string PrivateTempDirectory(std::string& problem);

// True for the characters that separate directories in a path on this system.
bool IsPathSeparator(char c);
// The directory text with the system's separator at its end (added only when missing).
std::string WithTrailingSeparator(const std::string& directory);
