#pragma once
#include "platform/TickClock.h"
#include "serial/CRS232.h"

#include <cstdint>
#include <optional>

// The period of the tick that drives the wait.
constexpr uint32_t kResetTickPeriodMs = 500;

// What the reset wait asks of the person, blinked on the result line while it lasts.
constexpr const char* kResetPromptText = "Press & release the Pellacore AT Reset button to start update.";

// The wait for the device's reset, driven by the host's 500 ms tick: while armed, every tick blinks
// the reset prompt, reads what arrived looking for the boot loader's answer 0xD0, and sends the
// reset poll 0xC0 (also on the tick that saw the answer; none after it). Any host drives it from its
// own timer; nothing here waits.
class ResetWait {
public:
    enum class Event {
        Waiting,     // nothing yet, or not armed
        ResetSeen,   // the boot loader answered: the transfer may start
        LineFailed,  // the line hung up or failed (the channel's LastIoError says why); disarmed
    };
    struct Tick {
        Event event = Event::Waiting;
        // The prompt was shown (true) or hidden (false) on this tick; nothing when it stayed.
        std::optional<bool> prompt;
        // The reset poll went out on this tick (after the answer was looked for).
        bool pollSent = false;
    };

    ResetWait(CRS232& channel, TickClock& clock) : channel(channel), clock(clock) {}

    // Starts a wait: the prompt counts as shown from now, so the first blink phase is a blank one.
    void Arm();
    void Disarm();
    // One tick; does nothing unless armed and no answer was seen yet.
    Tick OnTick();

    bool Armed() const { return armed; }
    bool ResetSeen() const { return resetSeen; }

    // ---- The blink state ----
    uint32_t promptTick = 0;     // tick of the last change of the prompt
    int32_t promptVisible = 0;   // 1 while the prompt counts as shown

private:
    CRS232& channel;
    TickClock& clock;
    bool armed = false;
    bool resetSeen = false;
};
