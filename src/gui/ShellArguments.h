#pragma once
#include <string>

// The few arguments the window program answers in the shell, before it opens anything: the usage
// text and the version. Only these exact arguments count, wherever they stand; every other argument
// keeps the window's rules (the port switch, all else ignored).
enum class ShellRequest {
    None,      // open the window
    Help,      // "--help" or "-h": print WindowHelpText
    Version,   // "--version": print WindowVersionText
};

// The first of "--help", "-h" and "--version" among argv[1] .. argv[argc - 1]; None without one.
ShellRequest FindShellRequest(int argc, const char* const* argv);

// The usage text, lines ending in '\n'.
std::string WindowHelpText();
// "pellacore-update <version>", the version as the terminal program prints its own.
std::string WindowVersionText();
