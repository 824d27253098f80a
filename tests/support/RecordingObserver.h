#pragma once
#include "job/UpdateObserver.h"

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Every field of a trace event that is set, in one short text ("PageSent p2/3 #1",
// "TimedOut Version 3000ms 'PLZK-AT-1.10'"), so that whole traces compare as lists of texts.
inline std::string TraceSummary(const TraceEvent& event)
{
    static const char* const kKinds[] = {"PollSent", "ResetSeen", "UnlockSent", "VersionReceived", "ReadyReceived",
                                         "PageSent", "PageAccepted", "ResendRequested", "EndMarkerSent",
                                         "VersionRejected", "UnexpectedByte", "TooManyResends", "TimedOut",
                                         "LineFailed", "ReadFailed", "Stopped"};
    static const char* const kSteps[] = {"None", "ResetAnswer", "Version", "Ready", "PageAnswer", "EndMarker"};
    static_assert(std::size(kKinds) == static_cast<size_t>(TraceKind::Stopped) + 1, "a name per kind");
    static_assert(std::size(kSteps) == static_cast<size_t>(TraceStep::EndMarker) + 1, "a name per step");
    std::string text = kKinds[static_cast<int>(event.kind)];
    if (event.step != TraceStep::None) text += std::string(" ") + kSteps[static_cast<int>(event.step)];
    if (event.page != 0 || event.pageCount != 0)
        text += " p" + std::to_string(event.page) + "/" + std::to_string(event.pageCount);
    if (event.send != 0) text += " #" + std::to_string(event.send);
    if (event.waitedMs != 0) text += " " + std::to_string(event.waitedMs) + "ms";
    if (!event.bytes.empty()) text += " '" + event.bytes + "'";
    return text;
}

// Records everything an update job tells its host, in order.
class RecordingObserver : public UpdateObserver {
public:
    std::map<StatusLine, std::string> lines;   // the last text of each status line
    std::vector<Message> messages;
    std::vector<std::string> events;           // "line <n> <text>", "message <text>", "unavailable", ...
    std::vector<bool> prompts;
    std::vector<uint32_t> pages;
    std::vector<std::string> trace;            // TraceSummary of each trace event
    std::function<bool()> stop;

    void OnStatusLine(StatusLine line, const std::string& text) override
    {
        lines[line] = text;
        events.push_back("line " + std::to_string(static_cast<int>(line)) + " " + text);
    }
    void OnMessage(const Message& message) override
    {
        messages.push_back(message);
        events.push_back("message " + message.text);
    }
    void OnFirmwareUnavailable() override { events.push_back("unavailable"); }
    void OnPortUseEnded() override { events.push_back("port use ended"); }
    void OnResetPrompt(bool shown) override { prompts.push_back(shown); }
    void OnPageStarted(uint32_t page, uint32_t) override { pages.push_back(page); }
    void OnTrace(const TraceEvent& event) override { trace.push_back(TraceSummary(event)); }
    bool StopRequested() override { return stop && stop(); }
};
