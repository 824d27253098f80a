#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

// A broken property ends the run as a crash, so libFuzzer keeps the input that broke it. Checks stay
// in every build type (assert would vanish with NDEBUG).
[[noreturn]] inline void FuzzCheckFailed(const char* file, int line, const char* condition, const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                   \
    do {                                                                                \
        if (!(condition)) FuzzCheckFailed(__FILE__, __LINE__, #condition, (detail));    \
    } while (0)

// Bytes of a text as a C string literal would show them, for failure details.
inline std::string Escaped(const std::string& text)
{
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\\') shown += "\\\\";
        else if (c == '"') shown += "\\\"";
        else if (c >= 0x20 && c < 0x7F) shown += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return "\"" + shown + "\"";
}
