// Text from outside the program (paths, version lines, USB names) as the terminal program prints it:
// whatever the bytes, what comes out is well-formed UTF-8 with no control character that could act
// on a terminal (C0 but a kept line break, DEL, C1), printable ASCII comes through as it is, and
// escaping what was escaped changes nothing more.
#include "cli/TraceLog.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// The length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when there is none.
size_t SequenceAt(const std::string& text, size_t at, uint32_t& code)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool keepNewlines = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string shown = DisplayedText(text, keepNewlines);

    for (size_t at = 0; at < shown.size();) {
        uint32_t code = 0;
        const size_t length = SequenceAt(shown, at, code);
        FUZZ_CHECK(length > 0, "no well-formed UTF-8 at " + std::to_string(at) + " of " + Escaped(shown));
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        FUZZ_CHECK(!control || (keepNewlines && code == '\n'),
                   "control character " + std::to_string(code) + " in " + Escaped(shown));
        at += length;
    }
    FUZZ_CHECK(DisplayedText(shown, keepNewlines) == shown, "escaped again: " + Escaped(shown));

    bool printableAscii = true;
    for (const char c : text) printableAscii = printableAscii && c >= 0x20 && c < 0x7F;
    FUZZ_CHECK(!printableAscii || shown == text, Escaped(text) + " became " + Escaped(shown));
    return 0;
}
