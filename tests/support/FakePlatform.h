/*
 * Test doubles for the platform's port list, settings store, window system and shell. Each keeps
 * public state that a test sets up beforehand and inspects afterwards, and records the calls made
 * to it. FakeWorld builds these with the fake clock, the fake serial driver and the real file
 * system, and hands them all to one Platform.
 */
#pragma once
#include "platform/Platform.h"
#include "tests/support/SystemFileSystem.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSerial.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The system's port list as (name, data) values; absent when available is false.
class FakePortList : public SerialPortList {
public:
    // When false, Open fails and leaves isOpen false. ReadValue does not check it.
    bool available = true;
    std::vector<std::pair<std::string, std::string>> values;   // name, data
    std::map<int, std::string> descriptions;
    std::string writeProblem;
    int opens = 0, closes = 0;
    bool isOpen = false;

    // Adds installed ports by their names ("COM3", "com4", "COM150").
    void Install(const std::vector<std::string>& names)
    {
        // Each device name takes the list size at the moment of its push. Installing {"COM3",
        // "COM4"} into an empty list gives \Device\Serial0 and \Device\Serial1, and the given
        // names become the data.
        for (const auto& name : names) values.push_back({"\\Device\\Serial" + std::to_string(values.size()), name});
    }

    bool Open() override
    {
        // Failed opens are counted too.
        ++opens;
        isOpen = available;
        return available;
    }
    int ReadValue(int index, std::string& name, std::string& data, size_t nameCapacity,
                  size_t dataCapacity) override
    {
        // An index outside the list returns 259, which ends a caller's enumeration.
        if (index < 0 || static_cast<size_t>(index) >= values.size()) return 259;   // no more items
        const auto& value = values[static_cast<size_t>(index)];
        // Each capacity must exceed its string's length by at least one, so a 4-character name
        // needs capacity 5. If either is short, 234 comes back and neither output is touched.
        if (value.first.size() + 1 > nameCapacity || value.second.size() + 1 > dataCapacity) return 234;
        name = value.first;
        data = value.second;
        return 0;
    }
    void Close() override
    {
        ++closes;
        isOpen = false;
    }
    std::string Describe(int port) override
    {
        // A port with no description gives an empty string.
        auto it = descriptions.find(port);
        return it == descriptions.end() ? "" : it->second;
    }
    std::string WriteProblem() const override { return writeProblem; }
};

class FakeSettings : public SettingsStore {
public:
    // ReadInt("Port", "Number") looks up "Port/Number".
    std::map<std::string, int32_t> values;   // "Section/Entry"
    std::vector<std::string> reads;
    std::vector<std::string> writes;
    // When set, every write fails with this error (and stores nothing).
    std::optional<SystemError> writeFailure;

    std::optional<int32_t> ReadInt(const std::string& section, const std::string& entry) override
    {
        // Every read is logged, including those that find nothing.
        reads.push_back(section + "/" + entry);
        auto it = values.find(section + "/" + entry);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool WriteInt(const std::string& section, const std::string& entry, int32_t value, SystemError& error) override
    {
        // The write is logged before the failure check, so failed writes still appear here with
        // their value.
        writes.push_back(section + "/" + entry + "=" + std::to_string(value));
        if (writeFailure) {
            error = *writeFailure;
            return false;
        }
        values[section + "/" + entry] = value;
        return true;
    }
};

// Top-level windows of other programs, topmost first.
class FakeWindows : public WindowSystem {
public:
    struct Window {
        WindowHandle handle;
        bool visible;
        std::string title;
    };
    struct Posted {
        WindowHandle window;
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    // TopLevelWindows returns the handles in this order.
    std::vector<Window> windows;
    std::vector<Posted> posted;

    std::vector<WindowHandle> TopLevelWindows() override
    {
        std::vector<WindowHandle> handles;
        for (const auto& w : windows) handles.push_back(w.handle);
        return handles;
    }
    bool IsWindow(WindowHandle window) override { return Find(window) != nullptr; }
    bool IsWindowVisible(WindowHandle window) override
    {
        const Window* w = Find(window);
        return w && w->visible;
    }
    std::string WindowTitle(WindowHandle window, int maxCount) override
    {
        const Window* w = Find(window);
        // An unknown window or a maxCount of 0 or less gives an empty title.
        if (!w || maxCount <= 0) return "";
        // The title is cut to maxCount - 1 characters, so maxCount 4 turns "Terminal" into "Ter".
        return w->title.substr(0, static_cast<size_t>(maxCount - 1));
    }
    bool Post(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        // Every post is recorded and succeeds, even for handles not in windows.
        posted.push_back({window, message, wParam, lParam});
        return true;
    }

private:
    const Window* Find(WindowHandle handle) const
    {
        // With duplicate handles, the first match wins.
        for (const auto& w : windows)
            if (w.handle == handle) return &w;
        return nullptr;
    }
};

class FakeShell : public Shell {
public:
    std::vector<std::string> opened;
    bool Open(const std::string& target) override
    {
        // Every target is recorded and every open succeeds.
        opened.push_back(target);
        return true;
    }
};

// Every fake of the machine in one place; files are the real ones (tests use a temporary folder).
struct FakeWorld {
    FakeClock clock;
    FakeSerialDriver serial{clock};
    FakePortList ports;
    FakeSettings settings;
    SystemFileSystem files;
    FakeWindows windows;
    FakeShell shell;
    // Declared last so that every fake it refers to is built before it; serial comes after clock
    // for the same reason.
    Platform platform{clock, serial, ports, settings, files, windows, shell};
};
