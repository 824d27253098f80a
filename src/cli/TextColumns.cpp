/*
 * Counts UTF-8 text by its lead bytes: each byte that does not continue a character is one column.
 */
#include "cli/TextColumns.h"

#include <algorithm>

namespace {
// A byte that continues a character (10xxxxxx).
bool Continues(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
}  // namespace

size_t CharacterCount(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !Continues(c); }));
}

std::string FitToColumns(const std::string& text, int columns)
{
    // Columns 80 keeps 79 characters, and 0 or less keeps none; cutting before a lead byte splits
    // no character.
    const size_t room = static_cast<size_t>(std::max(columns, 1) - 1);
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (Continues(text[i])) continue;
        if (characters == room) return text.substr(0, i);
        ++characters;
    }
    return text;
}
