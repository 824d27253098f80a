/*
 * Settings gets the names; platform, declared last, is built from the already-made services.
 */
#include "platform/windows/WindowsPlatform.h"

WindowsPlatform::WindowsPlatform(const std::string& company, const std::string& applicationName)
    : settings(company, applicationName), platform{clock, serial, ports, settings, files, windows, shell}
{
}
