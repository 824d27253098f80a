/*
 * Answers help and version requests from the command line before any window opens.
 * FindShellRequest scans the arguments for the first recognised switch, and the caller then prints
 * WindowHelpText or WindowVersionText and exits.
 */
#include "gui/ShellArguments.h"

#include "app/Version.h"

#include <cstring>

namespace {
constexpr const char* kProgramName = "pellacore-update";
}  // namespace

ShellRequest FindShellRequest(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program's own name; the first match wins, so "--version --help"
    // gives Version.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A null entry is skipped rather than compared.
        if (argument == nullptr) continue;
        // Exact comparison only, so "--HELP" or "-hx" are not requests.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) return ShellRequest::Help;
        if (std::strcmp(argument, "--version") == 0) return ShellRequest::Version;
    }
    return ShellRequest::None;
}

std::string WindowHelpText()
{
    // Both usage lines start with kProgramName, and every line ends in a newline, the last
    // included.
    return std::string("Usage: ") + kProgramName + " [-C<n> | /C<n>]\n"
           "       " + kProgramName + " --help | -h | --version\n"
           "\n"
           "Opens the window that updates the firmware of the Pellacore AT Keyboard Wedge over a\n"
           "serial port. It needs a graphical session; pellacore-update-cli updates from a terminal\n"
           "and suits scripts (pellacore-update-cli --help).\n"
           "\n"
           "  -C<n>, /C<n>  select the serial port COM<n> (n from 1 to 100, one argument, upper-case C;\n"
           "                a later such switch replaces an earlier one). Without one, the port of the\n"
           "                last successful update is selected, else the first port.\n"
           "  -h, --help    print this text and exit\n"
           "  --version     print the program's name and version and exit\n"
           "\n"
           "Other arguments and switches, Qt's own options (-style, -reverse, -platform...) included,\n"
           "are ignored.\n"
           "\n"
           "Files:\n"
           "  Pellacore_AT.txt beside the program: line 1 the firmware version, line 2 the firmware\n"
           "  file's name, relative to the program's directory.\n"
           "  $XDG_CONFIG_HOME/Tolvenmark Systems/pellacore-update.conf (~/.config by default): the\n"
           "  settings, [Settings] ComPort, the port of the last successful update.\n"
           "  $XDG_CONFIG_HOME/Tolvenmark Systems/serialcomm.conf: the serial ports' COM numbers.\n";
}

// Name and version separated by one space, with no trailing newline.
std::string WindowVersionText() { return std::string(kProgramName) + " " + kProgramVersion; }
