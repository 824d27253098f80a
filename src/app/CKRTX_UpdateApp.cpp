/*
 * Picks the port to select and passes integer settings to and from the SettingsStore given at
 * construction, returning its result.
 */
#include "app/CKRTX_UpdateApp.h"

#include "platform/SettingsStore.h"

#include <utility>

CKRTX_UpdateApp::CKRTX_UpdateApp(std::string applicationName, SettingsStore& store)
    : applicationName(std::move(applicationName)), store(store)
{
}

int CKRTX_UpdateApp::PreferredPort()
{
    // -1 is the "no port" mark; the command-line parser only ever stores 1..100.
    if (commandLinePort != -1) return commandLinePort;
    return ReadProfileInt(kSettingsSection, kComPortEntry, -1);
}

int32_t CKRTX_UpdateApp::ReadProfileInt(const std::string& section, const std::string& entry,
                                       int32_t defaultValue)
{
    // value_or turns an empty answer from the store into defaultValue.
    return store.ReadInt(section, entry).value_or(defaultValue);
}

bool CKRTX_UpdateApp::WriteProfileInt(const std::string& section, const std::string& entry,
                                      int32_t value, SystemError& error)
{
    return store.WriteInt(section, entry, value, error);
}
