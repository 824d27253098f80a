// SplitDescriptionLines on any bytes and any line limit. Input: one byte for maxLines (255 stands
// for the largest size_t), then the text.
//
// Properties: at most maxLines lines, none holding a line feed; the lines are the text read from its
// start, each followed by "\n" or "\r\n" (a carriage return before a line feed never stays in a
// line) or, for the last, by the end of the text; fewer than maxLines lines only when the whole text
// was read; a smaller limit gives a prefix of the lines, a larger one more of the same lines, and
// the bytes after the last line read change nothing.
#include "firmware/DescriptionLines.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Shown(const std::vector<std::string>& lines)
{
    std::string text = std::to_string(lines.size()) + " lines:";
    for (const auto& line : lines) text += " " + Escaped(line);
    return text;
}

// Checks lines against text and returns how many bytes of the text they took up.
size_t CheckLines(std::string_view text, size_t maxLines, const std::vector<std::string>& lines)
{
    const std::string context = "text " + Escaped(std::string(text)) + ", maxLines " + std::to_string(maxLines) +
                                ", " + Shown(lines);
    FUZZ_CHECK(lines.size() <= maxLines, context);
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        FUZZ_CHECK(line.find('\n') == std::string::npos, context);
        FUZZ_CHECK(text.substr(at, line.size()) == line, "line " + std::to_string(i) + " is not the text's: " + context);
        at += line.size();
        if (at == text.size()) {
            FUZZ_CHECK(i + 1 == lines.size(), "a line after the end of the text: " + context);
            FUZZ_CHECK(!line.empty(), "an empty line at the end of the text: " + context);
            break;
        }
        if (text[at] == '\n') {
            FUZZ_CHECK(line.empty() || line.back() != '\r', "a carriage return kept before a line feed: " + context);
            at += 1;
        } else {
            FUZZ_CHECK(text.substr(at, 2) == "\r\n",
                       "line " + std::to_string(i) + " ends inside the text's line: " + context);
            at += 2;
        }
    }
    if (lines.size() < maxLines) FUZZ_CHECK(at == text.size(), "text left unread below the limit: " + context);
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t maxLines = data[0] == 0xFF ? std::numeric_limits<size_t>::max() : data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> lines = SplitDescriptionLines(text, maxLines);
    const size_t used = CheckLines(text, maxLines, lines);

    if (maxLines > 0) {
        const auto fewer = SplitDescriptionLines(text, maxLines - 1);
        const size_t expected = lines.size() < maxLines ? lines.size() : maxLines - 1;
        FUZZ_CHECK(fewer.size() == expected && std::equal(fewer.begin(), fewer.end(), lines.begin()),
                   "maxLines - 1 gives " + Shown(fewer) + " against " + Shown(lines));
    }
    if (maxLines < std::numeric_limits<size_t>::max()) {
        const auto more = SplitDescriptionLines(text, maxLines + 1);
        FUZZ_CHECK(more.size() >= lines.size() && std::equal(lines.begin(), lines.end(), more.begin()),
                   "maxLines + 1 gives " + Shown(more) + " against " + Shown(lines));
    }
    // Lines after the limit are not looked at: the text cut after the last line gives the same.
    const auto cut = SplitDescriptionLines(text.substr(0, used), maxLines);
    FUZZ_CHECK(cut == lines, "the text cut after its last line gives " + Shown(cut) + " against " + Shown(lines));
    return 0;
}
