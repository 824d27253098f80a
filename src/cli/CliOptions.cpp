/*
 * Turns the argument list after the program name into CliOptions or into one line of error text,
 * and supplies the version and help texts. ParseCliOptions walks the arguments once, left to
 * right. Long options are split at "=" or take the next argument as their value, short switches
 * set flags, and every port form goes through ParsePortValue, so all of them share the 1..100
 * range. Each device asked for is kept once, in first-given order, through AskFor. The first error
 * found ends the parse. Checks between options (--all with devices, --verbose with --quiet) run
 * only after the whole list is read, so their order on the line does not matter.
 */
#include "cli/CliOptions.h"

#include "app/Version.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {
// Bounds shared by -C<n>, /C<n>, --port <n> and --port COM<n>.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 100;
// 49 days in milliseconds fit a 32-bit tick difference; a longer wait is the same as no limit.
constexpr double kLongestResetTimeoutSeconds = 4'000'000.0;

// The empty text is refused, so "", a bare "COM" and a bare "-C" fail instead of being read as
// port 0 or as an empty fraction. The unsigned char cast keeps std::isdigit defined for bytes
// above 127, such as those of a UTF-8 path.
bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Seconds as a positive decimal number ("30", "2.5"); nothing when it is not one.
std::optional<uint32_t> ParseSecondsAsMs(const std::string& value)
{
    // Splits at the first point and checks each side before strtod, so strtod never sees text it
    // would only half read. "2.5" gives whole "2" and fraction "5", and ".5" passes with an empty
    // whole. "5." fails because its empty fraction is not all digits, "1.2.3" fails on fraction
    // "2.3", and "1e3", "-1" and " 2" fail as non-digits.
    const auto point = value.find('.');
    const std::string whole = value.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : value.substr(point + 1);
    if (!(AllDigits(whole) || (whole.empty() && !fraction.empty()))) return std::nullopt;
    if (point != std::string::npos && !AllDigits(fraction)) return std::nullopt;
    const double seconds = std::strtod(value.c_str(), nullptr);
    // Zero is refused, and so is anything above the cap, so the product below fits uint32_t:
    // 4,000,000 s is 4,000,000,000 ms, below 4,294,967,295.
    if (!(seconds > 0.0) || seconds > kLongestResetTimeoutSeconds) return std::nullopt;
    // Rounds to the nearest millisecond: "0.0016" gives 1.6 + 0.5 = 2.1, which truncates to 2.
    const auto ms = static_cast<uint32_t>(seconds * 1000.0 + 0.5);
    // A positive time that rounds to 0 ms, such as "0.0001" (0.1 + 0.5 truncates to 0), becomes 1
    // ms, so a time-out that was given never turns into none.
    return ms == 0 ? 1 : ms;
}
// Notes a device asked for, unless it was asked for already.
void AskFor(CliOptions& options, DeviceRequest request)
{
    // Requests compare on both port and path. So "--port 7" given twice is kept once, but -C7 and
    // "--device COM7" stay two requests ({7, ""} and {-1, "COM7"}).
    if (std::find(options.devices.begin(), options.devices.end(), request) == options.devices.end())
        options.devices.push_back(std::move(request));
}
}  // namespace

std::optional<int> ParsePortValue(const std::string& value)
{
    std::string digits = value;
    // The COM prefix, in any letter case, is stripped only when something follows it, so "COM"
    // alone stays as it is and fails the digit check.
    if (digits.size() > 3 && std::toupper(static_cast<unsigned char>(digits[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(digits[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(digits[2])) == 'M')
        digits = digits.substr(3);
    // At most 3 digits keeps atoi far from overflow and still lets "007" name port 7; "0100" is
    // refused although it means 100.
    if (!AllDigits(digits) || digits.size() > 3) return std::nullopt;
    const int port = std::atoi(digits.c_str());
    // Catches "0" and "101".."999", which pass the digit checks.
    if (port < kFirstPort || port > kLastPort) return std::nullopt;
    return port;
}

// On error, options still holds whatever was read before it, so callers must test Ok() before
// using it.
CliParseResult ParseCliOptions(const std::vector<std::string>& args)
{
    CliParseResult result;
    CliOptions& options = result.options;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];

        // Anything starting with "--", including "--" alone, is a long option. Names match
        // exactly, so "--ver" is an unknown option.
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg;
            std::optional<std::string> value;
            // Splits at the first "=" only, so "--log=a=b.txt" names the file "a=b.txt". "--port="
            // gives an empty value, which the checks below reject, rather than taking the next
            // argument.
            const auto equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
            }
            const bool takesValue =
                name == "--port" || name == "--reset-timeout" || name == "--description" || name == "--log" ||
                name == "--device";
            if (!takesValue && value) {
                result.error = "option " + name + " takes no value";
                return result;
            }
            // The next argument is taken whatever it looks like, so "--log --quiet" logs to a file
            // named "--quiet". The index moves past it so it is not read again as an option.
            if (takesValue && !value) {
                if (i + 1 >= args.size()) {
                    result.error = "option " + name + " needs a value";
                    return result;
                }
                value = args[++i];
            }

            if (name == "--help") {
                options.help = true;
            } else if (name == "--version") {
                options.version = true;
            } else if (name == "--list-ports") {
                options.listPorts = true;
            } else if (name == "--quiet") {
                options.quiet = true;
            } else if (name == "--verbose") {
                options.verbose = true;
            } else if (name == "--all") {
                options.allPorts = true;
            } else if (name == "--port") {
                const auto port = ParsePortValue(*value);
                if (!port) {
                    result.error = "invalid port '" + *value + "': give 1 to 100 or COM1 to COM100";
                    return result;
                }
                AskFor(options, {*port, ""});
            } else if (name == "--reset-timeout") {
                const auto ms = ParseSecondsAsMs(*value);
                if (!ms) {
                    result.error = "invalid reset time-out '" + *value + "': give a number of seconds above 0";
                    return result;
                }
                options.resetTimeoutMs = ms;
            } else if (name == "--description") {
                // Reached only through "--description=" or an empty next argument; --device and
                // --log check the same way.
                if (value->empty()) {
                    result.error = "option --description needs a path";
                    return result;
                }
                options.descriptionPath = *value;
            } else if (name == "--device") {
                if (value->empty()) {
                    result.error = "option --device needs a path";
                    return result;
                }
                // The path is stored as given, with no check here that it exists; its port field
                // stays -1.
                AskFor(options, {-1, *value});
            } else if (name == "--log") {
                if (value->empty()) {
                    result.error = "option --log needs a path";
                    return result;
                }
                options.logPath = *value;
            } else {
                result.error = "unknown option " + name;
                return result;
            }
            continue;
        }

        // Only these exact short forms are known; a grouped "-qv" falls through to the port check
        // below and is an error.
        if (arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "-q") {
            options.quiet = true;
            continue;
        }
        if (arg == "-v") {
            options.verbose = true;
            continue;
        }
        // Any other argument starting with '-' or '/' must be the port switch, including a lone
        // "-" or "/".
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) {
            // The window's switch, written strictly: C, then 1 to 3 digits naming 1..100, and nothing else.
            const std::string digits = arg.size() > 2 && arg[1] == 'C' ? arg.substr(2) : "";
            // The digit check comes first because ParsePortValue would also accept a COM prefix,
            // and "-CCOM7" would then name port 7. Only an upper-case C is taken, so "-c7" is an
            // error. "/C12" gives digits "12" and port 12, while "-C7x" fails.
            const auto port = AllDigits(digits) ? ParsePortValue(digits) : std::nullopt;
            if (!port) {
                result.error = "unknown option " + arg + " (a port is -C<n> or /C<n> with n from 1 to 100)";
                return result;
            }
            AskFor(options, {*port, ""});
            continue;
        }
        // Any positional argument, an empty one included, is an error.
        result.error = "unexpected argument '" + arg + "'";
        return result;
    }
    // Checked after the loop, so "--port 7 --all" and "--all --port 7" fail alike.
    if (options.allPorts && !options.devices.empty()) {
        result.error = "--all takes every offered port: give no port or device with it";
        return result;
    }
    // Reached only when no earlier error ended the parse, so this message never hides another one.
    if (options.verbose && options.quiet) result.error = "--verbose and --quiet ask for opposite things: give one";
    return result;
}

std::string CliVersionText(const std::string& programName)
{
    return programName + " " + kProgramVersion;
}

std::string CliHelpText(const std::string& programName)
{
    // One literal joined with the program name, which appears in the first and fourth usage lines.
    return "Usage: " + programName +
           " [-C<n> | /C<n> | --port <n> | --port COM<n> | --device <path>]...\n"
           "       [--all] [--reset-timeout <seconds>] [--description <path>]\n"
           "       [-q | --quiet | -v | --verbose] [--log <file>]\n"
           "       " + programName + " --list-ports | --help | --version\n"
           "\n"
           "Updates the firmware of the Pellacore AT Keyboard Wedge over a serial port, with the same\n"
           "steps, texts and time-outs as the pellacore-update window; several devices at once when\n"
           "more than one is named.\n"
           "\n"
           "Port choice:\n"
           "  -C<n>, /C<n>        update the device on COM<n> (n: 1 to 100, written with 1 to 3 digits)\n"
           "  --port <n>          the same; <n> may also be written COM<n>\n"
           "  --device <path>     update the device at <path> (/dev/ttyUSB0, /dev/serial/by-id/...,\n"
           "                      a pseudo-terminal; COM5 or \\\\.\\COM5 on Windows), offered or not.\n"
           "                      Its port is remembered only when <path> is the device of an\n"
           "                      offered COM<n>. A path that does not exist or is no serial\n"
           "                      device cannot be updated (exit status 4).\n"
           "  --all               update every offered port; not with a port or device named\n"
           "  A port asked for that is not offered is not updated (exit status 4); no other port is\n"
           "  used instead. Without one: the port of the last successful update when it is offered,\n"
           "  else the first offered port. Any other switch or argument is a usage error.\n"
           "  --list-ports        print one line per offered port (COM<n>, device path, USB product\n"
           "                      and serial number where known) and exit\n"
           "\n"
           "Several devices:\n"
           "  Ports and devices may be repeated; each device is updated once, all at the same time,\n"
           "  each on its own port with its own reset wait: press each device's Reset button in any\n"
           "  order, and its transfer starts when it answers. On a terminal, one line per device is\n"
           "  redrawn in place; otherwise each line is prefixed with its port (\"COM7: ...\"). At the\n"
           "  end a table (port, device path, result, pages, time, exit status) on standard output,\n"
           "  and each failure's whole text under its port on standard error. --reset-timeout applies\n"
           "  to each device. A run of one device remembers its port; a run of several does not.\n"
           "\n"
           "Files:\n"
           "  The description file \"Pellacore_AT.txt\" lies beside the program; its first line is the\n"
           "  firmware version, its second the firmware file's name relative to its directory.\n"
           "  --description <path> read the description from <path> instead (a file of any name, or\n"
           "                      a directory holding Pellacore_AT.txt); the firmware file is then\n"
           "                      looked up in that file's directory.\n"
           "\n"
           "The update:\n"
           "  After the port is opened, press and release the device's Reset button. The reset is\n"
           "  polled every 500 ms; without --reset-timeout the wait goes on until the reset or Ctrl-C.\n"
           "  --reset-timeout <seconds> give up the wait after that long (the port is closed and\n"
           "                      nothing is sent).\n"
           "  Ctrl-C or SIGTERM while waiting cancels the update: the port is closed, nothing is sent\n"
           "  and the page image is deleted. Once a transfer runs, Ctrl-C lets it finish (a device\n"
           "  stopped halfway must be updated again) and says so; a second Ctrl-C, or SIGTERM, stops\n"
           "  it after the current exchange with the device, and the update fails cleanly.\n"
           "\n"
           "Output:\n"
           "  Status lines (firmware file, firmware version, boot loader version) and the success\n"
           "  message on standard output; the reset prompt on standard error (and on standard output\n"
           "  too when only that is a terminal); progress on standard error, as a bar on a terminal\n"
           "  (its last drawing shows the time the transfer took) and as one \"Sending firmware page\"\n"
           "  line per page otherwise; failure messages on standard error, followed by the system's\n"
           "  reason and a hint where there is one.\n"
           "  -q, --quiet         print only the final result and failures\n"
           "  -v, --verbose       also print each step of the exchange with the device on standard\n"
           "                      error, one line each, stamped with the time since the program started\n"
           "                      (\"[   2.140]\": seconds and milliseconds): reset polls and the reset\n"
           "                      seen, the unlock text, the version text received (escaped, e.g.\n"
           "                      \"PLZK-AT-1.10\\r\"), the ready byte, each page sent, accepted or asked\n"
           "                      again, the end marker; and on a failure what came instead of what was\n"
           "                      awaited, or how long was waited. The bar is not drawn then: progress\n"
           "                      is one line per page. Not with --quiet.\n"
           "  --log <file>        append the same trace to <file> whatever the verbosity, after a line\n"
           "                      with the date, the program's version and the arguments; each line is\n"
           "                      written out at once. A file that cannot be opened ends the run before\n"
           "                      any port is touched (exit status 2).\n"
           "\n"
           "Settings:\n"
           "  The port of a successful update is remembered in the window's settings,\n"
           "  $XDG_CONFIG_HOME/Tolvenmark Systems/pellacore-update.conf ([Settings] ComPort), so the\n"
           "  window and this program share it. Ports are listed in serialcomm.conf beside it.\n"
           "\n"
           "Exit status (of several devices: that of the first one, in the order given, that was not\n"
           "updated):\n"
           "  0  the firmware was updated\n"
           "  1  the exchange with the device failed\n"
           "  2  usage error, or the --log file cannot be opened\n"
           "  3  the description or firmware file cannot be used\n"
           "  4  no serial port is offered, or the port (or --device path) is not offered or cannot be\n"
           "     opened\n"
           "  5  cancelled (Ctrl-C, SIGTERM) or no reset within --reset-timeout\n";
}
