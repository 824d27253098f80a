/*
 * Turns the exchange with the device into readable lines and writes them to the log. TraceText
 * words each event from its kind, step, page and bytes, using the helpers above it. TraceStamp,
 * TraceRunHeader and TraceRunEnd frame those lines. TraceLog stamps each line against the time it
 * was made and appends it under a mutex. Bytes from outside are escaped either strictly
 * (EscapedBytes, ASCII only) or leniently (DisplayedText, keeping well-formed printable UTF-8), so
 * nothing printed can act as a terminal control.
 */
#include "cli/TraceLog.h"

#include "platform/TickClock.h"
#include "protocol/BootLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {
std::string Hex(uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

// "0x21 '!'", or "0x0D" alone for a byte that is not printable.
std::string ByteText(uint8_t byte)
{
    // Only 0x20 to 0x7E are shown as a character: 0x41 gives "0x41 'A'", and 0x0D gives "0x0D".
    if (byte < 0x20 || byte > 0x7E) return Hex(byte);
    return Hex(byte) + " '" + static_cast<char>(byte) + "'";
}

// The first byte of bytes, described; "nothing" when there is none.
std::string FirstByteText(const std::string& bytes)
{
    return bytes.empty() ? "nothing" : ByteText(static_cast<uint8_t>(bytes[0]));
}

// "FF FF FF FF"
std::string HexBytes(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        char one[4];
        std::snprintf(one, sizeof one, "%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
        // A space goes before every byte but the first, so the bytes 0xFF 0x01 give "FF 01".
        text += (text.empty() ? "" : " ") + std::string(one);
    }
    return text;
}

std::string Quoted(const std::string& bytes)
{
    return "\"" + EscapedBytes(bytes) + "\"";
}

std::string PageText(const TraceEvent& event)
{
    return "page " + std::to_string(event.page) + " of " + std::to_string(event.pageCount);
}

// What was awaited, as in "... waiting for the ready byte".
std::string StepText(const TraceEvent& event)
{
    switch (event.step) {
    case TraceStep::ResetAnswer: return "the reset answer (0xD0)";
    case TraceStep::Version: return "the version text";
    case TraceStep::Ready: return "the ready byte";
    case TraceStep::PageAnswer: return "the answer to " + PageText(event);
    case TraceStep::EndMarker: return "the end marker";
    case TraceStep::None: break;
    }
    return "the device";
}

// " after 3000 ms" where the wait had a length; the reset wait and the end marker have none.
std::string WaitedText(const TraceEvent& event)
{
    const bool timed = event.step == TraceStep::Version || event.step == TraceStep::Ready ||
                       event.step == TraceStep::PageAnswer;
    return timed ? " after " + std::to_string(event.waitedMs) + " ms" : "";
}

// What a version reply left before its end, where there is one.
std::string ReceivedSoFar(const TraceEvent& event)
{
    if (event.step != TraceStep::Version) return "";
    return event.bytes.empty() ? ", nothing received" : ", received " + Quoted(event.bytes);
}

// The expected version text followed by its end byte: the whole reply that a rejected version is
// shown against.
const std::string kExpectedReply = std::string(BootLoader::kExpectedVersion) + static_cast<char>(BootLoader::kVersionEnd);
}  // namespace

namespace {
// One byte that is not shown as it is: \r \n \t, any other \xHH.
std::string EscapedByte(uint8_t byte)
{
    switch (byte) {
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: break;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    return escaped;
}

// The length of the well-formed UTF-8 sequence of a printable character at text[at]; 0 when the
// bytes there are a control character (C0, DEL, C1) or no well-formed sequence.
size_t PrintableSequenceLength(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    // ASCII is printable from 0x20 up, except DEL (0x7F); a lone continuation byte (0x80 to 0xBF)
    // falls to the final else and gives 0.
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    size_t length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they can only start an overlong two-byte form, and leads
    // above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not well formed.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Overlong forms are caught by the smallest value each length may hold: E0 80 80 decodes to 0,
    // which is below 0x800, so it is escaped byte by byte. U+D800 to U+DFFF are surrogates and
    // never characters in UTF-8.
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    // The C1 controls (U+0080 to U+009F) act on a terminal as the 7-bit ones do.
    if (code <= 0x9F) return 0;
    return length;
}
}  // namespace

std::string EscapedBytes(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        // Backslash and quote are escaped so that the end of a quoted text and its escapes stay
        // unambiguous.
        if (byte == '\\' || byte == '"')
            text += std::string("\\") + c;
        else if (byte >= 0x20 && byte <= 0x7E)
            text += c;
        else
            text += EscapedByte(byte);
    }
    return text;
}

std::string DisplayedText(const std::string& text, bool keepNewlines)
{
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        // With keepNewlines only \n is kept; a \r next to it is still escaped as \r.
        if (keepNewlines && text[at] == '\n') {
            shown += '\n';
            ++at;
        } else if (const size_t length = PrintableSequenceLength(text, at); length > 0) {
            shown.append(text, at, length);
            at += length;
        } else {
            // An invalid sequence is escaped one byte at a time and the scan resumes at the next
            // byte, so a valid character after it is still shown.
            shown += EscapedByte(static_cast<uint8_t>(text[at]));
            ++at;
        }
    }
    return shown;
}

std::string TraceText(const TraceEvent& event)
{
    switch (event.kind) {
    case TraceKind::PollSent: return "poll sent (0xC0)";
    case TraceKind::ResetSeen: return "reset seen (0xD0)";
    case TraceKind::UnlockSent: return "unlock text sent " + Quoted(event.bytes);
    case TraceKind::VersionReceived: return "version text received " + Quoted(event.bytes);
    case TraceKind::ReadyReceived: return "ready byte received " + FirstByteText(event.bytes);
    case TraceKind::PageSent:
        // Send 1 is the first; the third send of page 2 of 10 reads "page 2 of 10 sent again (send
        // 3 of N)", where N is kMaxSendsPerPage.
        if (event.send <= 1) return PageText(event) + " sent";
        return PageText(event) + " sent again (send " + std::to_string(event.send) + " of " +
               std::to_string(BootLoader::kMaxSendsPerPage) + ")";
    case TraceKind::PageAccepted: return PageText(event) + " accepted (" + FirstByteText(event.bytes) + ")";
    case TraceKind::ResendRequested: return PageText(event) + ": resend requested (" + FirstByteText(event.bytes) + ")";
    case TraceKind::EndMarkerSent: return "end marker sent (" + HexBytes(event.bytes) + ")";
    case TraceKind::VersionRejected:
        return "version text received " + Quoted(event.bytes) + ", expected " + Quoted(kExpectedReply) + ": rejected";
    case TraceKind::UnexpectedByte:
        if (event.step == TraceStep::PageAnswer)
            return PageText(event) + ": received " + FirstByteText(event.bytes) + " instead of " +
                   ByteText(BootLoader::kPageAccepted) + " (accepted) or " + ByteText(BootLoader::kResendRequest) +
                   " (resend)";
        // Any other step names kReadyByte as the byte expected, with StepText saying what was
        // awaited.
        return "received " + FirstByteText(event.bytes) + " instead of " + ByteText(BootLoader::kReadyByte) + " as " +
               StepText(event);
    case TraceKind::TooManyResends:
        return PageText(event) + " failed: resend requested after each of " + std::to_string(event.send) + " sends";
    case TraceKind::TimedOut:
        return "time-out" + WaitedText(event) + " waiting for " + StepText(event) + ReceivedSoFar(event);
    case TraceKind::LineFailed:
        if (event.step == TraceStep::EndMarker) return "line failed sending the end marker";
        return "line failed" + WaitedText(event) + " waiting for " + StepText(event) + ReceivedSoFar(event);
    case TraceKind::ReadFailed: return "read failed waiting for " + StepText(event) + ReceivedSoFar(event);
    case TraceKind::Stopped:
        // Page 0 is worded as a stop before the unlock text.
        if (event.page == 0) return "stopped on request before the unlock text";
        return "stopped on request, " + PageText(event) + " not sent";
    }
    return "unknown event";
}

std::string TraceStamp(uint32_t elapsedMs)
{
    char text[32];
    // 2140 ms gives "[   2.140]"; the seconds take at least four columns, so 12345678 ms gives
    // "[12345.678]".
    std::snprintf(text, sizeof text, "[%4lu.%03lu]", static_cast<unsigned long>(elapsedMs / 1000),
                  static_cast<unsigned long>(elapsedMs % 1000));
    return text;
}

std::string TraceRunHeader(const std::string& dateTime, const std::string& programVersion,
                           const std::vector<std::string>& args)
{
    std::string line = "=== " + dateTime + "  " + programVersion + "  args:";
    // As typed, so that a path reads as the person wrote it (non-ASCII and backslashes included).
    for (const std::string& arg : args) {
        // An empty argument is quoted so that it still shows; one with a space or tab is quoted so
        // that its words stay together.
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        const std::string shown = DisplayedText(arg);
        line += " " + (quote ? "\"" + shown + "\"" : shown);
    }
    return line;
}

std::string TraceRunEnd(UpdateEnd end, int exitCode)
{
    return std::string("run ended: ") + UpdateEndName(end) + " (exit status " + std::to_string(exitCode) + ")";
}

std::string LocalDateTimeText()
{
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char text[32] = "";
    // When localtime gives null, the text stays empty and the header has no date.
    if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

std::string LogFileClash(const std::string& logPath, const std::vector<NamedFile>& runFiles)
{
    std::error_code error;
    const auto path = [](const std::string& text) { return std::filesystem::path(std::u8string(text.begin(), text.end())); };
    // A path that does not exist makes equivalent report an error and give false, so a log yet to
    // be made clashes with nothing.
    for (const NamedFile& file : runFiles) {
        if (file.path.empty()) continue;
        // Links and second names count: what matters is which file the writes would reach.
        if (std::filesystem::equivalent(path(logPath), path(file.path), error))
            return "it is " + file.what + " (" + file.path + ")";
    }
    return {};
}

TraceLog::TraceLog(TickClock& clock, std::ostream* file) : clock(clock), file(file), startMs(clock.Now()) {}

void TraceLog::TellFailureTo(std::ostream& errors, const std::string& logPath)
{
    std::lock_guard lock(mutex);
    failureStream = &errors;
    path = logPath;
}

std::string TraceLog::Write(const std::string& text)
{
    // The stamp is taken before the lock, so a line that waits for another thread's write keeps
    // the time of its event.
    const std::string line = TraceStamp(clock.Now() - startMs) + " " + text;
    std::lock_guard lock(mutex);
    // With no file, or after a failed write, the line is only stamped and returned for the
    // caller's own use.
    if (!file || !failure.empty()) return line;
    *file << line << '\n' << std::flush;
    // The flush after each line makes a failed write show here, on the line it hit.
    if (!file->good()) {
        failure = "The log file " + DisplayedText(path) + " could not be written (" + TraceFileFailure(*file) +
                  "): the trace of this run is incomplete there.";
        // Said once only: failure is now non-empty, so later writes return at the check above.
        if (failureStream) *failureStream << failure << '\n' << std::flush;
    }
    return line;
}

std::string TraceLog::Failure()
{
    // Locked because the threads of other jobs may be setting failure in Write.
    std::lock_guard lock(mutex);
    return failure;
}
