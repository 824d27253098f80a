/*
 * Opens a port and, if that fails, asks the companion to release it and tries once more, reporting
 * whether it opened and the last open's error.
 */
#include "serial/PortOpening.h"

PortOpening OpenWithHandoff(CRS232& channel, PortHandoff& handoff, int port, const LineRequest& line)
{
    auto open = [&] { return channel.Open(port, line.baud, line.parity, line.dataBits, line.stopBits) != 0; };
    PortOpening result;
    result.opened = open();
    if (!result.opened) {
        handoff.RequestPortRelease(port);
        result.opened = open();
    }
    if (!result.opened) result.error = channel.LastError();
    return result;
}
