#pragma once
#include "job/UpdateObserver.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Records everything an update job tells its host, in order.
class RecordingObserver : public UpdateObserver {
public:
    std::map<StatusLine, std::string> lines;   // the last text of each status line
    std::vector<Message> messages;
    std::vector<std::string> events;           // "line <n> <text>", "message <text>", "unavailable", ...
    std::vector<bool> prompts;
    std::vector<uint32_t> pages;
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
    bool StopRequested() override { return stop && stop(); }
};
