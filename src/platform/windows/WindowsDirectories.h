#pragma once
#include "platform/Directories.h"

#include <string>

// ProgramDirectory (platform/Directories.h) is the directory of the program file
// (GetModuleFileNameW), ending in a backslash. PrivateTempDirectory is the user's temporary
// directory in its long form (GetTempPathW, GetLongPathNameW), else "C:\"; it is the user's own, so
// it is never refused. Both separators, "\" and "/", are taken in paths given to the program.

// The directory part of a program path, up to and including its last separator; empty without one.
std::string DirectoryOfPath(const std::string& path);
// The base name of a program path without its extension.
std::string BaseNameOfPath(const std::string& path);
