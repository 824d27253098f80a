/*
 * Runs the boot loader's state machine one received byte at a time, putting the bytes to send and
 * the log events into the caller's ModelOutput. Receive chooses by state: polls lead to SendReset,
 * the unlock text is matched in a sliding window, and frame bytes collect until ReceiveFrameByte
 * sees an end marker or a whole frame for JudgeFrame. After a frame's answer, AfterAnswer may
 * switch to the silent or hang-up states. StartOver resets the fields of one update, and behaviour
 * never changes.
 */
#include "sim/BootLoaderModel.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {
// Two upper-case hex digits after "0x", e.g. 0xD0 for 208; the eight chars hold those four and the
// terminator.
std::string Hex(uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string PageEvent(uint32_t page, const std::string& what)
{
    return "page " + std::to_string(page) + " " + what;
}
}  // namespace

BootLoaderModel::BootLoaderModel(DeviceBehaviour behaviour) : behaviour(std::move(behaviour))
{
    StartOver();
}

// resendsLeft is refilled from behaviour here, so resends used up in one update are available
// again in the next.
void BootLoaderModel::StartOver()
{
    state = State::WaitingForReset;
    polls = 0;
    resetPressed = false;
    unlockWindow.clear();
    frame.clear();
    expectedPage = 0;
    resendsLeft = behaviour.resends;
    image.clear();
}

// resetPressed is set after StartOver, which clears it, so the next poll gets 0xD0 whatever the
// count. A half-read frame and the stored pages are dropped.
void BootLoaderModel::PressReset(ModelOutput& out)
{
    if (state == State::HungUp) return;
    out.events.push_back("reset button pressed");
    StartOver();
    resetPressed = true;
}

// The unlock window is emptied so that bytes from before this reset cannot complete the unlock
// text.
void BootLoaderModel::SendReset(ModelOutput& out)
{
    out.send.insert(out.send.end(), behaviour.noiseBeforeReset.begin(), behaviour.noiseBeforeReset.end());
    out.send.push_back(kResetAnswer);
    out.send.insert(out.send.end(), behaviour.afterReset.begin(), behaviour.afterReset.end());
    out.events.push_back("reset 0xD0");
    state = State::Listening;
    unlockWindow.clear();
}

void BootLoaderModel::Receive(uint8_t byte, ModelOutput& out)
{
    switch (state) {
    case State::WaitingForReset:
        if (byte != kPoll) {
            out.events.push_back("stray " + Hex(byte));
            return;
        }
        // With the default pollsBeforeReset of 3, polls 1 and 2 are only logged and poll 3 gets
        // 0xD0.
        ++polls;
        out.events.push_back("poll");
        if (resetPressed || (!behaviour.waitForResetPress && polls >= behaviour.pollsBeforeReset))
            SendReset(out);
        return;

    case State::Listening: {
        if (byte == kPoll) {
            // The poll sent in the same tick as the one answered, or an updater that starts again.
            out.events.push_back("poll");
            SendReset(out);
            return;
        }
        // Only the last strlen(kUnlockText) bytes are kept, so the text is found however much came
        // before it: the 21st byte pushes the first of 20 out.
        const size_t unlockLength = std::strlen(kUnlockText);
        unlockWindow.push_back(static_cast<char>(byte));
        if (unlockWindow.size() > unlockLength) unlockWindow.erase(0, unlockWindow.size() - unlockLength);
        if (unlockWindow != kUnlockText) return;
        out.events.push_back("unlock ok");
        out.send.insert(out.send.end(), behaviour.version.begin(), behaviour.version.end());
        if (behaviour.sendCarriageReturn) out.send.push_back(kCarriageReturn);
        out.events.push_back("version sent: " + behaviour.version +
                             (behaviour.sendCarriageReturn ? "" : " (no CR)"));
        if (behaviour.sendReady) {
            out.send.push_back(behaviour.readyByte);
            out.events.push_back("ready sent: " + Hex(behaviour.readyByte));
        }
        state = State::ReadingFrames;
        frame.clear();
        expectedPage = 0;
        image.clear();
        resendsLeft = behaviour.resends;
        return;
    }

    case State::ReadingFrames:
        ReceiveFrameByte(byte, out);
        return;

    case State::HangUpDue:
        // The updater took the last answer and goes on: the cable comes out under its next frame.
        out.events.push_back("hangup");
        out.hangUp = true;
        state = State::HungUp;
        return;

    case State::Silent:
    case State::Finished:
    case State::HungUp:
        return;
    }
}

void BootLoaderModel::ReceiveFrameByte(uint8_t byte, ModelOutput& out)
{
    if (frame.empty() && byte == kPoll) {
        // No address starts with 0xC0 (that would be an image of 3 GiB): the updater started over.
        out.events.push_back("poll: boot loader restarted");
        SendReset(out);
        return;
    }
    // The end marker is tested only at exactly four bytes, where an address starts; 0xFF bytes
    // later in a frame are page data.
    frame.push_back(byte);
    if (frame.size() == BootFrame::kAddressBytes && BootFrame::IsEndMarker(frame.data())) {
        out.events.push_back("end marker");
        out.imageComplete = true;
        state = State::Finished;
        frame.clear();
        return;
    }
    if (frame.size() == BootFrame::kFrameBytes) JudgeFrame(out);
}

// The frame is swapped out first, so the next byte starts a new frame whatever the verdict. A bad
// address or checksum gets 0x40 and leaves expectedPage as it is, so the same page must come
// again. A good frame then meets, in this order, a planned resend, a fixed answer, or storage.
void BootLoaderModel::JudgeFrame(ModelOutput& out)
{
    const uint32_t page = expectedPage;
    std::vector<uint8_t> received;
    received.swap(frame);

    switch (BootFrame::CheckFrame(received.data(), page)) {
    case BootFrame::Verdict::WrongAddress: {
        char text[64];
        std::snprintf(text, sizeof text, "address 0x%08X bad: resend", BootFrame::FrameAddress(received.data()));
        out.events.push_back(PageEvent(page, text));
        out.send.push_back(kResendRequest);
        return;
    }
    case BootFrame::Verdict::BadChecksum:
        out.events.push_back(PageEvent(page, "checksum bad: resend"));
        out.send.push_back(kResendRequest);
        return;
    case BootFrame::Verdict::Good:
        break;
    }

    // Planned resends are spent only on good frames: with resends {2: 1}, the first good send of
    // page 2 gets 0x40 and the second is stored.
    if (auto left = resendsLeft.find(page); left != resendsLeft.end() && left->second > 0) {
        --left->second;
        out.events.push_back(PageEvent(page, "resend requested"));
        out.send.push_back(kResendRequest);
        return;
    }
    // A fixed answer neither stores the page nor advances expectedPage, so every later send of
    // that page gets the same byte.
    if (auto answer = behaviour.answers.find(page); answer != behaviour.answers.end()) {
        out.events.push_back(PageEvent(page, "answered " + Hex(answer->second)));
        out.send.push_back(answer->second);
        AfterAnswer(page, out);
        return;
    }

    const uint8_t* data = received.data() + BootFrame::kAddressBytes;
    image.insert(image.end(), data, data + BootFrame::kPageBytes);
    ++expectedPage;
    out.events.push_back(PageEvent(page, "ok"));
    out.send.push_back(kAccepted);
    AfterAnswer(page, out);
}

// Runs after a fixed answer or a stored page, never after 0x40. hangUpAfter is tested first, so a
// page named in both fields leads to the hang-up.
void BootLoaderModel::AfterAnswer(uint32_t page, ModelOutput& out)
{
    if (behaviour.hangUpAfter == page) {
        state = State::HangUpDue;
    } else if (behaviour.silentAfter == page) {
        out.events.push_back("silent from now on");
        state = State::Silent;
    }
}
