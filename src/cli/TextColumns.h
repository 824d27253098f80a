#pragma once
#include <cstddef>
#include <string>

// Widths of UTF-8 text on a terminal, one column per character.

// The characters of text (its columns).
size_t CharacterCount(const std::string& text);

// text cut to at most columns - 1 characters (the last column stays free, so a terminal never
// wraps a redrawn line).
std::string FitToColumns(const std::string& text, int columns);
