// The window's command-line switch. Input: the arguments after the program name, separated by NUL
// bytes.
//
// Properties: commandLinePort stays -1 or becomes 1..100, and only a switch beginning with "C" sets
// it; an argument that is no switch, or a switch of another letter, changes nothing; a valid port
// switch given last decides the port.
#include "app/CCommandLine.h"
#include "app/CKRTX_UpdateApp.h"
#include "platform/SettingsStore.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

class NoSettings : public SettingsStore {
public:
    std::optional<int32_t> ReadInt(const std::string&, const std::string&) override { return std::nullopt; }
    bool WriteInt(const std::string&, const std::string&, int32_t, SystemError&) override { return false; }
};

bool ValidPort(int port) { return port == -1 || (port >= 1 && port <= 100); }

std::string Shown(const std::vector<std::string>& args)
{
    std::string text = "arguments";
    for (const auto& a : args) text += " " + Escaped(a);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> storage{"pellacore-update"};
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t end = bytes.find('\0', start);
            storage.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    NoSettings settings;
    CKRTX_UpdateApp app("pellacore-update", settings);
    CCommandLine commandLine(app);
    commandLine.ParseCommandLine(static_cast<int>(storage.size()), argv.data());
    const int port = app.commandLinePort;
    FUZZ_CHECK(ValidPort(port), "port " + std::to_string(port) + " from " + Shown(storage));
    if (port != -1) {
        bool portSwitch = false;
        for (size_t i = 1; i < storage.size(); ++i)
            portSwitch = portSwitch || storage[i].rfind("-C", 0) == 0 || storage[i].rfind("/C", 0) == 0;
        FUZZ_CHECK(portSwitch, "port " + std::to_string(port) + " without a port switch: " + Shown(storage));
    }

    // Each argument once more, one at a time: only a "C" switch may change the port, never out of range.
    for (size_t i = 1; i < storage.size(); ++i) {
        const int before = app.commandLinePort;
        const std::string& arg = storage[i];
        commandLine.ParseParam(arg.c_str(), false, true);
        FUZZ_CHECK(app.commandLinePort == before, "a plain argument changed the port: " + Escaped(arg));
        commandLine.ParseParam(arg.c_str(), true, false);
        FUZZ_CHECK(ValidPort(app.commandLinePort),
                   "switch " + Escaped(arg) + " gave " + std::to_string(app.commandLinePort));
        if (arg.empty() || arg[0] != 'C')
            FUZZ_CHECK(app.commandLinePort == before, "switch " + Escaped(arg) + " changed the port");
    }
    commandLine.ParseParam(nullptr, true, true);
    FUZZ_CHECK(ValidPort(app.commandLinePort), "a missing switch text changed the port");

    // A valid port switch given last decides, whatever came before.
    const int last = size > 0 ? data[0] % 100 + 1 : 1;
    storage.push_back("/C" + std::to_string(last));
    argv.clear();
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    CKRTX_UpdateApp again("pellacore-update", settings);
    CCommandLine(again).ParseCommandLine(static_cast<int>(storage.size()), argv.data());
    FUZZ_CHECK(again.commandLinePort == last, "a last /C" + std::to_string(last) + " gave " +
                                                  std::to_string(again.commandLinePort) + " after " + Shown(storage));
    return 0;
}
