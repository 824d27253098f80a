#include "app/CCommandLine.h"

#include "app/CKRTX_UpdateApp.h"

namespace {
constexpr int kFirstPort = 1;
constexpr int kLastPort = 100;
// Digits beyond this value cannot make a valid port; the conversion stops growing there instead of
// overflowing on a long string of digits.
constexpr long kSaturatedValue = 1000;

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C library's atoi rule: leading white space, an optional sign, decimal digits up to the first
// non-digit; no digits gives 0. Magnitudes saturate at kSaturatedValue.
long ToInteger(const char* text)
{
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value < kSaturatedValue) value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}
}  // namespace

CCommandLine::CCommandLine(CKRTX_UpdateApp& app) : app(app) {}

void CCommandLine::ParseParam(const char* param, bool isSwitch, bool isLast)
{
    (void)isLast;
    if (!isSwitch || param == nullptr || param[0] != 'C') return;
    const long port = ToInteger(param + 1);
    if (port >= kFirstPort && port <= kLastPort) app.commandLinePort = static_cast<int8_t>(port);
}

void CCommandLine::ParseCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument == nullptr) continue;
        const bool isSwitch = argument[0] == '-' || argument[0] == '/';
        ParseParam(isSwitch ? argument + 1 : argument, isSwitch, i == argc - 1);
    }
}
