#include "job/PortMemory.h"

#include "app/CKRTX_UpdateApp.h"
#include "serial/PortTable.h"

std::string RememberPort(CKRTX_UpdateApp& app, int port)
{
    if (port < 0) return {};
    // The device has its firmware even when the port cannot be remembered; the details say so.
    SystemError stored;
    app.WriteProfileInt(kSettingsSection, kComPortEntry, port, stored);
    if (!stored.Failed()) return {};
    return PortName(port) + " could not be remembered for the next update.\n\n" + stored.Details();
}
