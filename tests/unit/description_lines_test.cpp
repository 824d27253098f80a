// Splitting the description file's bytes into its first lines, from memory.
#include "firmware/DescriptionLines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One table row: a name for test output, the raw bytes, and the lines expected back when at most
// two are asked for.
struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;   // the first two lines, as many as are present
};

// Lets gtest name a failing row by its name rather than print its bytes, which reach 200000
// characters in NoLengthLimit.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class DescriptionLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(DescriptionLines, SplitsAsTextModeReadsLines)
{
    // Asks for at most two lines, so FurtherLinesIgnored expects the third and later lines
    // dropped.
    EXPECT_EQ(SplitDescriptionLines(GetParam().text, 2), GetParam().lines);
}

// Used twice in NoLengthLimit to check that neither line is cut short at any fixed length.
const std::string kLongLine(100000, 'x');

// A line ends at "\n" and only a "\r" directly before it goes, so "V2.0\r\r\n" keeps one; a last
// line without "\n" still counts, but a final break adds no empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionLines,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"OneLineNoBreak", "V2.0", {"V2.0"}},
        LinesCase{"OneLineWithBreak", "V2.0\n", {"V2.0"}},
        LinesCase{"TwoLinesLastWithoutBreak", "V2.0\nfw.bin", {"V2.0", "fw.bin"}},
        LinesCase{"CrLfRemoved", "V2.0\r\nfw.bin\r\n", {"V2.0", "fw.bin"}},
        LinesCase{"BlanksKept", "  V 2.0  \r\n fw.bin \n", {"  V 2.0  ", " fw.bin "}},
        LinesCase{"FurtherLinesIgnored", "a\nb\nc\nd", {"a", "b"}},
        LinesCase{"EmptySecondLinePresent", "V2.0\n\n", {"V2.0", ""}},
        LinesCase{"EmptySecondLineCrLf", "V2.0\r\n\r\n", {"V2.0", ""}},
        LinesCase{"EmptyFirstLine", "\nfw.bin\n", {"", "fw.bin"}},
        LinesCase{"OnlyBreaks", "\n\n\n", {"", ""}},
        LinesCase{"LoneCrStays", "V2\r0\nfw\r.bin\n", {"V2\r0", "fw\r.bin"}},
        LinesCase{"CrAtEndWithoutFeedStays", "V2.0\nfw.bin\r", {"V2.0", "fw.bin\r"}},
        LinesCase{"OnlyTheCrRightBeforeFeedGoes", "V2.0\r\r\nfw.bin", {"V2.0\r", "fw.bin"}},
        LinesCase{"NulBytesKept", std::string("V\0002\n", 4), {std::string("V\0002", 3)}},
        LinesCase{"NoLengthLimit", kLongLine + "\r\n" + kLongLine, {kLongLine, kLongLine}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
