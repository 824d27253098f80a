#pragma once
#include "platform/SystemError.h"

#include <cstdint>
#include <optional>
#include <string>

// The per-user settings store of one application.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or nothing when it is absent or cannot be read as a 32-bit integer.
    virtual std::optional<int32_t> ReadInt(const std::string& section, const std::string& entry) = 0;
    // Stores the value, creating what is missing; false when it could not be written, with error
    // telling why (the store's file or key and the system's reason).
    virtual bool WriteInt(const std::string& section, const std::string& entry, int32_t value,
                          SystemError& error) = 0;
};
