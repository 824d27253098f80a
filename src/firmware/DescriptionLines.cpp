/*
 * Cuts the text into lines by scanning for each line feed, stopping after maxLines lines or when
 * no byte is left.
 */
#include "firmware/DescriptionLines.h"

std::vector<std::string> SplitDescriptionLines(std::string_view text, size_t maxLines)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (lines.size() < maxLines && start < text.size()) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        size_t end = feed;
        // Checking end > start first means "\r\n" alone yields one empty line.
        if (end > start && text[end - 1] == '\r') --end;
        lines.emplace_back(text.substr(start, end - start));
        start = feed + 1;
    }
    return lines;
}
