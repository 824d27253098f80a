#pragma once

// The requests to stop a run has had so far, and what they ask of one of its jobs.
struct StopRequests {
    int interrupts = 0;        // Ctrl-C presses
    bool terminated = false;   // SIGTERM: the process is asked to end

    // A job that has not begun its transfer stops at the first request, before anything is sent. A
    // transfer stops only at a second Ctrl-C, or at SIGTERM (whose sender ends the process anyway):
    // a device stopped halfway must be updated again, which is worse than the seconds it still needs.
    bool Stop(bool transferring) const { return terminated || interrupts >= (transferring ? 2 : 1); }
    // A first Ctrl-C that leaves a transfer running: the person is told why nothing stops.
    bool TransferGoesOn() const { return !terminated && interrupts == 1; }
};

// Said once when a first Ctrl-C leaves a transfer running.
constexpr const char* kTransferGoesOnText =
    "Ctrl-C: the transfer goes on, so that no device is left half-written. Press Ctrl-C again to stop it; "
    "a device stopped during its transfer must be updated again.";
