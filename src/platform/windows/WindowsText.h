#pragma once
#include "platform/SystemError.h"

#include <string>
#include <vector>

// Texts are UTF-8 inside the program and UTF-16 at the Win32 calls (the W functions); these convert
// at that edge. Bytes that are not UTF-8 become U+FFFD rather than being dropped.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::string Utf8FromWide(const wchar_t* text);

// The process's arguments as UTF-8 texts, the program's name first (CommandLineToArgvW on the wide
// command line, so a path with non-ASCII characters survives).
std::vector<std::string> CommandLineArguments();

// The system's own text for an error code (FormatMessageW), without its trailing full stop and line
// break; "Error <code>" when the system has none.
std::string SystemMessage(unsigned long code);

// A failure of the system call that worked on what (a file, a port, a key): code, and the system's
// text with what in brackets as the reason; no hint.
SystemError SystemErrorOf(unsigned long code, const std::string& what);
