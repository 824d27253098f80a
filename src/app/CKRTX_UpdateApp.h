#pragma once
#include "platform/SystemError.h"

#include <cstdint>
#include <string>

class SettingsStore;

constexpr const char* kCompanyName = "Tolvenmark Systems";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kComPortEntry = "ComPort";

// The one application object: the command-line port and the settings store of the application.
class CKRTX_UpdateApp {
public:
    // applicationName is the program file's base name; store is the settings store named with
    // kCompanyName and that name.
    CKRTX_UpdateApp(std::string applicationName, SettingsStore& store);

    // -1 when the command line named no port, else 1..100. Written only by the command-line parser.
    int8_t commandLinePort = -1;

    const std::string& ApplicationName() const { return applicationName; }
    // The port to select: the command line's, else the remembered one ("Settings"/"ComPort", not
    // even read when the command line named a port); -1 for none.
    int PreferredPort();
    // The stored value, or defaultValue when it is absent or cannot be read. (The toolkit's
    // GetProfileInt: <windows.h> makes that name a macro.)
    int32_t ReadProfileInt(const std::string& section, const std::string& entry, int32_t defaultValue);
    // Stores the value; false when it could not be written, with error telling why.
    bool WriteProfileInt(const std::string& section, const std::string& entry, int32_t value,
                         SystemError& error);

private:
    std::string applicationName;
    SettingsStore& store;
};
