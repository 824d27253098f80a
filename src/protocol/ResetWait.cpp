#include "protocol/ResetWait.h"

#include "protocol/BootLoader.h"

namespace {
// With the 500 ms tick the prompt shows for about 2000 ms and the line is blank for about 500 ms.
constexpr uint32_t kPromptShownAtLeastMs = 1500;   // hidden on the first tick after this
constexpr uint32_t kPromptBlankAtLeastMs = 250;    // shown again on the first tick after this
}  // namespace

void ResetWait::Arm()
{
    promptTick = clock.Now();
    promptVisible = 1;
    armed = true;
    resetSeen = false;
}

void ResetWait::Disarm()
{
    armed = false;
    resetSeen = false;
}

ResetWait::Tick ResetWait::OnTick()
{
    Tick tick;
    if (!armed || resetSeen) return tick;

    const uint32_t now = clock.Now();
    if (promptVisible == 1) {
        if (now - promptTick > kPromptShownAtLeastMs) {
            promptVisible = 0;
            promptTick = now;
            tick.prompt = false;
        }
    } else if (now - promptTick > kPromptBlankAtLeastMs) {
        promptVisible = 1;
        promptTick = now;
        tick.prompt = true;
    }

    // Bytes after the answer stay queued: the transfer purges the queue before it starts.
    while (channel.BytesWaiting() > 0) {
        uint8_t byte = 0;
        if (channel.ReadAvailable(&byte, 1) != 1) break;
        if (byte == BootLoader::kResetAnswer) {
            resetSeen = true;
            break;
        }
    }
    // Also on the tick that saw the answer; resetSeen stops every later poll.
    channel.WriteByte(BootLoader::kResetPoll);
    tick.pollSent = true;

    if (resetSeen) {
        tick.event = Event::ResetSeen;
    } else if (channel.LineFailed()) {
        // A hung-up line never answers: the wait ends now rather than polling it for ever.
        armed = false;
        tick.event = Event::LineFailed;
    }
    return tick;
}
