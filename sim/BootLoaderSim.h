#pragma once
#include "sim/BootLoaderModel.h"
#include "sim/EventLog.h"
#include "sim/LinePacer.h"
#include "sim/SimOptions.h"

#include <string>

class PseudoTerminal;

// The simulated device on its pseudo-terminal: the event loop around a BootLoaderModel. Runs until
// the end marker (or, with repeat, until stopped), a hang-up or a stop signal. After the end marker
// the line stays up until the updater has closed it, as a device on its cable does: a hang-up seen
// by the updater then is always an unplugged cable, never the end of a good update.
class BootLoaderSim {
public:
    static constexpr int kExitDone = 0;           // an image was received, or the hang-up was played
    static constexpr int kExitSystemError = 1;
    static constexpr int kExitStoppedEarly = 3;   // a stop signal before any image

    BootLoaderSim(const SimOptions& options, EventLog& log);

    // Makes the pty, attaches it when asked, prints "pty <slave path>" on stdout, then serves.
    // Blocks until the end; returns the exit status.
    int Run();

private:
    // Logs the step's events and sends its bytes; returns an exit status when the run is over.
    bool Handle(const ModelOutput& out, PseudoTerminal& pty, int& exitStatus);
    bool StoreImage();

    const SimOptions& options;
    EventLog& log;
    BootLoaderModel model;
    LinePacer pacer;
    int imagesStored = 0;
    bool awaitingRelease = false;   // the image is stored; waiting for the updater to close the line
};
