#pragma once
#include "platform/FileSystem.h"
#include "platform/SerialDevice.h"
#include "platform/SerialPortList.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "platform/TickClock.h"
#include "platform/WindowSystem.h"

// Everything the window logic needs from the machine, handed in when the window is made.
struct Platform {
    TickClock& clock;
    SerialDriver& serial;
    SerialPortList& ports;
    SettingsStore& settings;
    FileSystem& files;
    WindowSystem& windows;
    Shell& shell;
};
