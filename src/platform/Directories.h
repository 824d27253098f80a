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
// The same; where the usual directory cannot be used (on Linux: another user made it, or planted a
// link there), a new private directory of this run's own is made and given instead, and notice
// says so in sentences (empty when the usual one is used); problem is set only when no directory
// can be used.
std::string PrivateTempDirectory(std::string& problem, std::string& notice);

// Removes the files prefix*suffix in directory that were left by runs that ended without removing
// them (killed): a file some running program still holds (locked, on Linux; open, on Windows) is
// kept, and so is anything that is not a regular file of this user's. Reports nothing.
void RemoveAbandonedFiles(const std::string& directory, const std::string& prefix, const std::string& suffix);

// True for the characters that separate directories in a path on this system.
bool IsPathSeparator(char c);
// The directory text with the system's separator at its end (added only when missing).
std::string WithTrailingSeparator(const std::string& directory);
