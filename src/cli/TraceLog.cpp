#include "cli/TraceLog.h"

#include "platform/TickClock.h"
#include "protocol/BootLoader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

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

const std::string kExpectedReply = std::string(BootLoader::kExpectedVersion) + static_cast<char>(BootLoader::kVersionEnd);
}  // namespace

std::string EscapedBytes(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        switch (byte) {
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        default:
            if (byte >= 0x20 && byte <= 0x7E) {
                text += c;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
                text += escaped;
            }
        }
    }
    return text;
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
        if (event.page == 0) return "stopped on request before the unlock text";
        return "stopped on request, " + PageText(event) + " not sent";
    }
    return "unknown event";
}

std::string TraceStamp(uint32_t elapsedMs)
{
    char text[32];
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
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        line += " " + (quote ? "\"" + arg + "\"" : arg);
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
    if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path, std::string& error)
{
    errno = 0;
    auto file = std::make_unique<std::ofstream>(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                                std::ios::app);
    if (file->is_open()) return file;
    error = errno != 0 ? std::strerror(errno) : "it cannot be opened for writing";
    return nullptr;
}

TraceLog::TraceLog(TickClock& clock, std::ostream* file) : clock(clock), file(file), startMs(clock.Now()) {}

std::string TraceLog::Write(const std::string& text)
{
    const std::string line = TraceStamp(clock.Now() - startMs) + " " + text;
    std::lock_guard lock(mutex);
    if (file) *file << line << '\n' << std::flush;
    return line;
}
