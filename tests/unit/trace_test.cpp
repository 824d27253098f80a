// The trace of the exchange as the terminal program writes it: the wording of every kind of event,
// the escaping of what the device sent, the stamps, the log file's header and appending, and where
// the lines go beside the progress bar.
#include "cli/SignalWatch.h"
#include "cli/TerminalObserver.h"
#include "cli/TraceLog.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ExpectedTexts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds a TraceEvent with `TraceEvent::Of` and fills in the page fields. `pageCount` is 4
// whenever a page is given and 0 otherwise, so page 2 reads "page 2 of 4" and page 0 means the
// event names no page.
TraceEvent Event(TraceKind kind, TraceStep step = TraceStep::None, std::string bytes = {}, uint32_t page = 0,
                 uint32_t send = 0, uint32_t waitedMs = 0)
{
    TraceEvent event = TraceEvent::Of(kind, step, std::move(bytes));
    event.page = page;
    event.pageCount = page == 0 ? 0 : 4;
    event.send = send;
    event.waitedMs = waitedMs;
    return event;
}

// Each case pairs one event with the exact line `TraceText` must give. The wording depends on the
// kind, the step, whether bytes were received and whether a page is set. For example, send 1 of
// page 2 reads "sent", while send 3 adds "again (send 3 of 5)".
TEST(TraceText, EveryKindOfEventInOneLine)
{
    const struct {
        TraceEvent event;
        const char* text;
    } cases[] = {
        {Event(TraceKind::PollSent), "poll sent (0xC0)"},
        {Event(TraceKind::ResetSeen), "reset seen (0xD0)"},
        {Event(TraceKind::UnlockSent, TraceStep::None, Expected::kUnlockText),
         "unlock text sent \"~^%-PLZK-QX-207-3.45\""},
        {Event(TraceKind::VersionReceived, TraceStep::None, "PLZK-AT-1.10\r"),
         "version text received \"PLZK-AT-1.10\\r\""},
        {Event(TraceKind::ReadyReceived, TraceStep::None, "!"), "ready byte received 0x21 '!'"},
        {Event(TraceKind::PageSent, TraceStep::None, "", 2, 1), "page 2 of 4 sent"},
        {Event(TraceKind::PageSent, TraceStep::None, "", 2, 3), "page 2 of 4 sent again (send 3 of 5)"},
        {Event(TraceKind::PageAccepted, TraceStep::None, "!", 2, 1), "page 2 of 4 accepted (0x21 '!')"},
        {Event(TraceKind::ResendRequested, TraceStep::None, "\x40", 2, 1), "page 2 of 4: resend requested (0x40 '@')"},
        {Event(TraceKind::EndMarkerSent, TraceStep::None, "\xFF\xFF\xFF\xFF"), "end marker sent (FF FF FF FF)"},
        // What was received against what was expected.
        {Event(TraceKind::VersionRejected, TraceStep::Version, "PLZK-AT-9.99\r"),
         "version text received \"PLZK-AT-9.99\\r\", expected \"PLZK-AT-1.10\\r\": rejected"},
        {Event(TraceKind::UnexpectedByte, TraceStep::Ready, "x"),
         "received 0x78 'x' instead of 0x21 '!' as the ready byte"},
        {Event(TraceKind::UnexpectedByte, TraceStep::Ready, std::string(1, '\0')),
         "received 0x00 instead of 0x21 '!' as the ready byte"},
        {Event(TraceKind::UnexpectedByte, TraceStep::PageAnswer, "?", 3, 1),
         "page 3 of 4: received 0x3F '?' instead of 0x21 '!' (accepted) or 0x40 '@' (resend)"},
        {Event(TraceKind::TooManyResends, TraceStep::PageAnswer, "", 3, 5),
         "page 3 of 4 failed: resend requested after each of 5 sends"},
        {Event(TraceKind::TimedOut, TraceStep::Version, "", 0, 0, 3000),
         "time-out after 3000 ms waiting for the version text, nothing received"},
        {Event(TraceKind::TimedOut, TraceStep::Version, "PLZK-AT", 0, 0, 3000),
         "time-out after 3000 ms waiting for the version text, received \"PLZK-AT\""},
        {Event(TraceKind::TimedOut, TraceStep::Ready, "", 0, 0, 2000),
         "time-out after 2000 ms waiting for the ready byte"},
        {Event(TraceKind::TimedOut, TraceStep::PageAnswer, "", 3, 1, 3000),
         "time-out after 3000 ms waiting for the answer to page 3 of 4"},
        {Event(TraceKind::LineFailed, TraceStep::PageAnswer, "", 3, 1, 12),
         "line failed after 12 ms waiting for the answer to page 3 of 4"},
        {Event(TraceKind::LineFailed, TraceStep::ResetAnswer), "line failed waiting for the reset answer (0xD0)"},
        {Event(TraceKind::LineFailed, TraceStep::EndMarker), "line failed sending the end marker"},
        {Event(TraceKind::ReadFailed, TraceStep::Ready), "read failed waiting for the ready byte"},
        {Event(TraceKind::Stopped), "stopped on request before the unlock text"},
        {Event(TraceKind::Stopped, TraceStep::None, "", 3), "stopped on request, page 3 of 4 not sent"},
    };
    // An empty byte string picks the shorter wordings, such as "nothing received" or no byte at
    // all.
    for (const auto& c : cases) EXPECT_EQ(TraceText(c.event), c.text);
}

// `EscapedBytes` writes `\r`, `\t` and `\n` as such, and puts a backslash before a quote or a
// backslash. Every other byte outside printable ASCII becomes `\x` with two uppercase hex digits.
// Empty input gives empty output.
TEST(TraceText, BytesAreEscapedSoThatEveryByteIsSeen)
{
    // The third input is built with an explicit length of 6, because a plain literal would stop at
    // its leading NUL byte.
    const std::pair<std::string, std::string> cases[] = {
        {"PLZK-AT-1.10\r", "PLZK-AT-1.10\\r"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("\0\t\n\x7F\x80\xFF", 6), "\\x00\\t\\n\\x7F\\x80\\xFF"},
        {"", ""},
    };
    for (const auto& [bytes, escaped] : cases) EXPECT_EQ(EscapedBytes(bytes), escaped);
}

// Text from outside the program as the terminal shows it: printable characters, UTF-8 ones
// included, as they are; every control character (C0, DEL, C1 in UTF-8) and every byte that is no
// well-formed UTF-8 escaped, so none moves the cursor, sets the title or splits the line.
TEST(TraceText, DisplayedTextEscapesWhatWouldActOnTheTerminal)
{
    // `keepNewlines` lets a raw newline through for text meant to span lines. Escape, carriage
    // return, tab and DEL are still escaped.
    const struct {
        std::string text;
        bool keepNewlines;
        const char* shown;
    } cases[] = {
        {"/dev/serial/by-id/usb-Prüf_Gerät-if00", false, "/dev/serial/by-id/usb-Prüf_Gerät-if00"},
        {"C:\\Program Files\\\"x\"", false, "C:\\Program Files\\\"x\""},
        {"PLZK\x1b]0;owned\x07 1.10", false, "PLZK\\x1B]0;owned\\x07 1.10"},
        {"tty\x1b[2J\nCOM9\r\t\x7f", false, "tty\\x1B[2J\\nCOM9\\r\\t\\x7F"},
        {"two\nlines\x1b[A", true, "two\nlines\\x1B[A"},
        {"C1 \xc2\x9b" "2J and \xc2\xa0", false, "C1 \\xC2\\x9B2J and \xc2\xa0"},
        {"lone \x9b, cut \xe2\x82, overlong \xc0\xaf", false,
         "lone \\x9B, cut \\xE2\\x82, overlong \\xC0\\xAF"},
        {"", false, ""},
    };
    // On failure the input is printed through `EscapedBytes`, so its control bytes cannot act on
    // the terminal that shows the test result.
    for (const auto& c : cases) EXPECT_EQ(DisplayedText(c.text, c.keepNewlines), c.shown) << EscapedBytes(c.text);
}

// A stamp is milliseconds shown as seconds with three decimals, right-aligned in eight characters:
// 2140 gives "   2.140". A value too wide for eight characters, such as 12345678, widens the stamp
// to "12345.678" rather than being cut. In the header, arguments are joined by single spaces, and
// an argument holding a space, or an empty one, is put in quotes.
TEST(TraceText, StampsHeaderAndEnd)
{
    EXPECT_EQ(TraceStamp(0), "[   0.000]");
    EXPECT_EQ(TraceStamp(2140), "[   2.140]");
    EXPECT_EQ(TraceStamp(12345678), "[12345.678]");
    EXPECT_EQ(TraceRunHeader("2024-05-17 14:03:22", "pellacore-update-cli 2.0.0.52",
                             {"--port", "7", "--log", "C:\\bench\\update log.txt", ""}),
              "=== 2024-05-17 14:03:22  pellacore-update-cli 2.0.0.52  args: --port 7 --log "
              "\"C:\\bench\\update log.txt\" \"\"");
    EXPECT_EQ(TraceRunEnd(UpdateEnd::DeviceFailed, 1), "run ended: DeviceFailed (exit status 1)");
}

// The fixture wires a `TraceLog` writing into the in-memory `file` to a `TerminalObserver` writing
// into `out` and `err`. Members are constructed in declaration order, so `clock`, `signals` and
// the streams are declared before `trace` and `observer`, whose initialisers take them.
struct TracedTerminal {
    explicit TracedTerminal(bool verbose, bool errIsTerminal)
        : trace(clock, &file), observer(out, err, Output(verbose, errIsTerminal), clock, signals, &trace)
    {
    }
    static TerminalOutput Output(bool verbose, bool errIsTerminal)
    {
        TerminalOutput output;
        output.verbose = verbose;
        output.errIsTerminal = errIsTerminal;
        return output;
    }
    // Two pages as the job tells them, 150 ms apart, each sent and accepted.
    void TwoPages()
    {
        // For each page, the status line comes first, then the page start, then the traced send.
        // The clock then advances 150 ms, so the sends are stamped 0.000 and 0.150, and the clock
        // ends at 300.
        for (uint32_t page = 1; page <= 2; ++page) {
            observer.OnStatusLine(StatusLine::Progress, "Sending firmware page  " + std::to_string(page) + "  of  2");
            observer.OnPageStarted(page, 2);
            TraceEvent sent = Event(TraceKind::PageSent, TraceStep::None, "", page, 1);
            // `Event` gives every paged event a count of 4, so the count is set to 2 here to match
            // "of 2".
            sent.pageCount = 2;
            observer.OnTrace(sent);
            clock.Advance(150);
        }
    }

    FakeClock clock;
    SignalWatch signals;
    std::ostringstream out, err, file;
    TraceLog trace;
    TerminalObserver observer;
};

// Verbose, the trace is on stderr between the progress lines and the bar is not drawn, even on a
// terminal; the log file gets the same lines, verbose or not, and the bar is left alone without -v.
TEST(TraceOutput, VerboseLinesReplaceTheBarAndTheLogGetsThemAlways)
{
    // The log gets exactly these two stamped lines in both cases below, whether or not the trace
    // is verbose.
    const std::string traced = "[   0.000] page 1 of 2 sent\n[   0.150] page 2 of 2 sent\n";
    {
        SCOPED_TRACE("verbose on a terminal");
        TracedTerminal t(true, true);
        t.TwoPages();
        EXPECT_EQ(t.err.str(),
                  "Sending firmware page  1  of  2\n[   0.000] page 1 of 2 sent\n"
                  "Sending firmware page  2  of  2\n[   0.150] page 2 of 2 sent\n");
        EXPECT_EQ(t.file.str(), traced);
    }
    {
        SCOPED_TRACE("log only, on a terminal");
        TracedTerminal t(false, true);
        t.TwoPages();
        EXPECT_EQ(t.err.str().find("sent"), std::string::npos) << t.err.str();
        // Without -v on a terminal, the bar is redrawn after a carriage return. For page 1 of 2 it
        // has fifteen of thirty cells filled.
        EXPECT_NE(t.err.str().find("\r[###############---------------]  page 1 of 2"), std::string::npos);
        EXPECT_EQ(t.file.str(), traced);
        // `TraceLine` is stamped with the clock's current time. After the two 150 ms advances that
        // time is 0.300. Without -v the line reaches only the log.
        t.observer.TraceLine(TraceRunEnd(UpdateEnd::Updated, 0));
        EXPECT_EQ(t.file.str(), traced + "[   0.300] run ended: Updated (exit status 0)\n");
        EXPECT_EQ(t.err.str().find("run ended"), std::string::npos);
    }
}

// The log file is opened anew for each run.
TEST(TraceFile, EachRunIsAppendedAndAFileThatCannotBeOpenedSaysWhy)
{
    TempDir dir;
    const std::string path = dir.File("update.log");
    // `file` is destroyed at the end of each pass, which closes the stream before the next run
    // opens it and before the contents are read back. Each run has its own `FakeClock`, so both
    // lines are stamped 0.000.
    for (const char* run : {"first", "second"}) {
        std::string error;
        std::unique_ptr<std::ostream> file = OpenTraceFile(path, error);
        ASSERT_TRUE(file) << error;
        FakeClock clock;
        TraceLog trace(clock, file.get());
        trace.Write(run);
    }
    std::ifstream in(path);
    // Both lines being present shows that the second open appended to the file rather than
    // truncating it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[   0.000] first\n[   0.000] second\n");

    std::string error;
    // A path in a directory that does not exist cannot be opened. `OpenTraceFile` then returns
    // null and puts a non-empty reason in `error`.
    EXPECT_FALSE(OpenTraceFile(dir.File("missing/update.log"), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
