#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Splits the bytes of a text file into its first lines, as text mode reads them: a line ends at a
// line feed, a carriage return right before that line feed goes with it, and the last line needs no
// line break. Nothing is trimmed and a line has no length limit; a carriage return not followed by
// a line feed is an ordinary byte of the line.
//
// Returns at most maxLines lines. A line is present when the text has at least one byte at its
// start, so "a\n" holds one line and "a\n\n" two (the second empty); the result is shorter than
// maxLines when the text ends before a line starts. Lines after maxLines are not looked at.
std::vector<std::string> SplitDescriptionLines(std::string_view text, size_t maxLines);
