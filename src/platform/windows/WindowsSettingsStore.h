#pragma once
#include "platform/SettingsStore.h"

#include <string>

// The application's per-user profile in the registry: the key
// HKEY_CURRENT_USER\Software\<company>\<application>\<section>, one value per entry, integers as
// REG_DWORD. Writing creates the keys that are missing.
class WindowsSettingsStore : public SettingsStore {
public:
    WindowsSettingsStore(const std::string& company, const std::string& applicationName);

    std::optional<int32_t> ReadInt(const std::string& section, const std::string& entry) override;
    bool WriteInt(const std::string& section, const std::string& entry, int32_t value, SystemError& error) override;

    // The key of a section below HKEY_CURRENT_USER, e.g. "Software\Tolvenmark Systems\x\Settings".
    std::string SectionKey(const std::string& section) const;

private:
    std::string applicationKey;
};
