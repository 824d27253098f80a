#pragma once
#include <string_view>

// Comparisons of ASCII texts that ignore letter case (port names, section keys, window titles).
inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool BeginsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    return true;
}

inline bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && BeginsWithIgnoringCase(a, b);
}
