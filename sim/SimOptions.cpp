/*
 * Turns the simulator's argv into a SimOptions. Each argument is looked up first among the flags
 * and then among the options that take the following argument as their value. Lambdas kept in two
 * maps write straight into the options being built. Parsing stops at the first unknown argument,
 * missing value or malformed value, with a sentence in error. Numbers are range-checked by
 * ParseNumber, page pairs by ParsePagePair and byte lists by ParseHexBytes. The default config
 * directory is filled in only after the loop.
 */
#include "sim/SimOptions.h"

#include "app/CKRTX_UpdateApp.h"
#include "platform/linux/LinuxDirectories.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <strings.h>
#include <functional>
#include <map>

namespace {

// Accepts the whole text only as a number in base within [min, max]. rest != end refuses trailing
// text such as "12a" in base 10, and an overflow sets problem. A '-' sign is read by from_chars,
// but every caller here passes min >= 0, so negatives fail the range check.
std::optional<long long> ParseNumber(const std::string& text, int base, long long min, long long max)
{
    std::string digits = text;
    // The prefix is dropped only when digits follow it, so "0x" alone stays as it is and then
    // fails on the 'x'.
    if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    long long value = 0;
    const char* end = digits.data() + digits.size();
    const auto [rest, problem] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || problem != std::errc() || rest != end || value < min || value > max)
        return std::nullopt;
    return value;
}

// "<page>:<number>" with the number in the given base.
bool ParsePagePair(const std::string& text, int base, long long maxValue, uint32_t& page, long long& value)
{
    // The split is at the first colon, so "3:1:2" gives the value text "1:2", which fails.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    // The page is always decimal, whatever base the value uses; e.g. "12:ff" in base 16 gives page
    // 12 and value 255.
    const auto pageNumber = ParseNumber(text.substr(0, colon), 10, 0, 0x7FFFFF);
    const auto number = ParseNumber(text.substr(colon + 1), base, 0, maxValue);
    if (!pageNumber || !number) return false;
    page = static_cast<uint32_t>(*pageNumber);
    value = *number;
    return true;
}

}  // namespace

// Characters gather into a token until a blank, comma or tab, and flush cuts each token into
// two-digit pairs. E.g. "0x00,0xFF" gives the tokens "0x00" and "0xFF" and the bytes 00 and FF.
// "00FFC0" is a single token split into three bytes. A newline is not a separator, so it ends up
// inside a token and fails.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string token;
    auto flush = [&]() {
        if (token.empty()) return true;
        if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token.erase(0, 2);
        // An odd digit count such as "0xABC" is refused rather than padded.
        if (token.empty() || token.size() % 2 != 0) return false;
        for (size_t i = 0; i < token.size(); i += 2) {
            const auto byte = ParseNumber(token.substr(i, 2), 16, 0, 255);
            if (!byte) return false;
            bytes.push_back(static_cast<uint8_t>(*byte));
        }
        // Cleared only on success, because a failed flush ends the whole parse.
        token.clear();
        return true;
    };
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!flush()) return std::nullopt;
        } else {
            token.push_back(c);
        }
    }
    // The last token has no separator after it and is flushed here. An empty or separators-only
    // text gives an empty list, not nothing.
    if (!flush()) return std::nullopt;
    return bytes;
}

std::optional<SimOptions> ParseSimOptions(int argc, const char* const argv[], std::string& error)
{
    SimOptions options;
    // Lets the default directory be looked up after the loop, and only when the option never
    // appeared.
    bool configDirGiven = false;

    // Options with a value: the handler returns false when the value is malformed.
    using Handler = std::function<bool(const std::string&)>;
    // The lambdas capture by reference; the maps holding them are local, so they run only during
    // this call.
    DeviceBehaviour& device = options.device;
    const std::map<std::string, Handler> withValue = {
        {"--attach", [&](const std::string& v) {
             // Needs "COM" in any case plus at least one character, and the rest must be decimal
             // 1..100; e.g. "com7" gives 7, while "COM0" and "COM101" fail.
             if (v.size() < 4 || strncasecmp(v.c_str(), "COM", 3) != 0) return false;
             const auto n = ParseNumber(v.substr(3), 10, 1, 100);
             if (n) options.attachPort = static_cast<int>(*n);
             return n.has_value();
         }},
        {"--config-dir", [&](const std::string& v) {
             // A '/' is added only when missing, so the file name can be appended directly; an
             // empty value is stored but then refused.
             options.configDir = v.empty() || v.back() == '/' ? v : v + "/";
             configDirGiven = true;
             return !v.empty();
         }},
        {"--out", [&](const std::string& v) { options.outFile = v; return !v.empty(); }},
        {"--log", [&](const std::string& v) { options.logFile = v; return !v.empty(); }},
        {"--polls", [&](const std::string& v) {
             // Decimal 1..1000000; 0 is refused.
             const auto n = ParseNumber(v, 10, 1, 1000000);
             if (n) device.pollsBeforeReset = static_cast<int>(*n);
             return n.has_value();
         }},
        {"--version", [&](const std::string& v) { device.version = v; return true; }},
        {"--ready-byte", [&](const std::string& v) {
             // Hex with or without 0x: "ff" and "0xFF" both give 255.
             const auto n = ParseNumber(v, 16, 0, 255);
             if (n) device.readyByte = static_cast<uint8_t>(*n);
             return n.has_value();
         }},
        {"--resend", [&](const std::string& v) {
             uint32_t page = 0;
             long long count = 0;
             // The count is decimal 0..1000; a later --resend for the same page replaces the
             // earlier count.
             if (!ParsePagePair(v, 10, 1000, page, count)) return false;
             device.resends[page] = static_cast<int>(count);
             return true;
         }},
        {"--answer", [&](const std::string& v) {
             uint32_t page = 0;
             long long byte = 0;
             // The byte is hex 0..255; a later --answer for the same page replaces the earlier
             // byte.
             if (!ParsePagePair(v, 16, 255, page, byte)) return false;
             device.answers[page] = static_cast<uint8_t>(byte);
             return true;
         }},
        {"--silent-after", [&](const std::string& v) {
             // Decimal, over the same page range that ParsePagePair accepts.
             const auto n = ParseNumber(v, 10, 0, 0x7FFFFF);
             if (n) device.silentAfter = static_cast<uint32_t>(*n);
             return n.has_value();
         }},
        {"--hangup-after", [&](const std::string& v) {
             // Decimal, over the same page range that ParsePagePair accepts.
             const auto n = ParseNumber(v, 10, 0, 0x7FFFFF);
             if (n) device.hangUpAfter = static_cast<uint32_t>(*n);
             return n.has_value();
         }},
        {"--noise-before-reset", [&](const std::string& v) {
             // The byte list is one argument, so a list with blanks needs quoting in the shell; on
             // failure the earlier value is left alone.
             auto bytes = ParseHexBytes(v);
             if (bytes) device.noiseBeforeReset = *bytes;
             return bytes.has_value();
         }},
        {"--after-reset", [&](const std::string& v) {
             auto bytes = ParseHexBytes(v);
             if (bytes) device.afterReset = *bytes;
             return bytes.has_value();
         }},
    };
    // A flag takes no value, and "-h" and "--help" set the same field.
    const std::map<std::string, std::function<void()>> flags = {
        {"--wait-reset", [&] { device.waitForResetPress = true; }},
        {"--no-cr", [&] { device.sendCarriageReturn = false; }},
        {"--no-ready", [&] { device.sendReady = false; }},
        {"--no-pacing", [&] { options.pacing = false; }},
        {"--repeat", [&] { options.repeat = true; }},
        {"--help", [&] { options.help = true; }},
        {"-h", [&] { options.help = true; }},
    };

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Flags are looked up first, so a flag name never takes the following argument as a value.
        if (auto flag = flags.find(arg); flag != flags.end()) {
            flag->second();
            continue;
        }
        auto option = withValue.find(arg);
        if (option == withValue.end()) {
            error = "unknown argument: " + arg;
            return std::nullopt;
        }
        // An option given as the last argument has no value to take.
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        // The next argument is taken as the value even when it begins with "--"; e.g. "--out
        // --repeat" names a file "--repeat".
        const std::string value = argv[++i];
        if (!option->second(value)) {
            error = "bad value for " + arg + ": \"" + value + "\"";
            return std::nullopt;
        }
    }
    if (!configDirGiven) options.configDir = CompanyConfigDirectory(kCompanyName);
    return options;
}

const char* SimUsage()
{
    return R"(usage: pellacore-bootsim [options]

The Pellacore AT boot loader on a pseudo-terminal. The first line on stdout is "pty <slave path>",
printed once the port is attached (when asked). Pages are counted from 0; page k has address k * 512.
After the end marker the line stays up until the updater has closed it; then the simulator exits.

  --attach COM<n>          write COM<n>=<slave path> into [Ports] of serialcomm.conf (removed at exit)
  --config-dir <dir>       where serialcomm.conf is (default $XDG_CONFIG_HOME/Tolvenmark Systems/)
  --out <file>             write the received image there after the end marker
  --log <file>             one line per event (default stderr)
  --polls <k>              answer the k-th poll 0xC0 with 0xD0 (default 3)
  --wait-reset             answer a poll only after the reset button: a key press on a terminal
                           stdin, or SIGUSR1 (both also work without this option)
  --repeat                 serve again after each image instead of exiting
  --no-pacing              no 57600-baud pace: bytes go and come as fast as the pty takes them
faults:
  --version <text>         reply this version text (default PLZK-AT-1.10)
  --no-cr                  no carriage return after the version
  --no-ready               no ready byte
  --ready-byte <hex>       this ready byte instead of '!'
  --resend <page>:<count>  answer 0x40 to the first <count> good sends of <page>
  --answer <page>:<hex>    answer this byte to every send of <page>
  --silent-after <page>    answer <page>, then never answer again
  --hangup-after <page>    answer <page>, then close the line (the unplugged cable) and exit
  --noise-before-reset <hex bytes>   bytes sent just before 0xD0 ("00 FF C0")
  --after-reset <hex bytes>          bytes sent just after 0xD0

exit status: 0 after an image (or the hang-up asked for); 1 on a system error; 2 on a bad command
line; 3 when stopped by a signal before any image.
)";
}
