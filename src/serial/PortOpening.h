#pragma once
#include "platform/SystemError.h"
#include "serial/CRS232.h"
#include "serial/PortHandoff.h"

// The arguments of CRS232::Open for one kind of line.
struct LineRequest {
    int baud;
    int parity;     // a parity letter
    int dataBits;
    int stopBits;
};

struct PortOpening {
    bool opened = false;
    SystemError error;   // why the last open failed
};

// Opens port on channel; when that fails, asks the companion program to release the port (which
// may block kPortReleaseWaitMs) and tries exactly once more. A port still released after a failure
// is not returned here: the caller tells the person first, then returns it.
PortOpening OpenWithHandoff(CRS232& channel, PortHandoff& handoff, int port, const LineRequest& line);
