#pragma once
#include "sim/BootFrame.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How the simulated boot loader behaves, faults included. The defaults are a healthy device.
struct DeviceBehaviour {
    int pollsBeforeReset = 3;              // the poll that gets 0xD0 (1 = the first one)
    bool waitForResetPress = false;        // polls alone never bring the reset; PressReset does
    std::string version = "PLZK-AT-1.10";  // the version reply, sent as it is (any length)
    bool sendCarriageReturn = true;        // end the version reply with CR
    bool sendReady = true;                 // send the ready byte after the version reply
    uint8_t readyByte = '!';
    std::map<uint32_t, int> resends;       // page -> how many of its first good sends get 0x40
    std::map<uint32_t, uint8_t> answers;   // page -> the byte answered to each send of that page
    std::optional<uint32_t> silentAfter;   // after answering this page, never answer again
    std::optional<uint32_t> hangUpAfter;   // after answering this page, unplug the cable as soon
                                           // as the next byte shows the answer was taken
    std::vector<uint8_t> noiseBeforeReset; // sent just before 0xD0
    std::vector<uint8_t> afterReset;       // sent just after 0xD0
};

// What one step of the boot loader produced, in order: bytes for the line, event lines for the
// log, and whether the cable is to be unplugged or an image has been completed.
struct ModelOutput {
    std::vector<uint8_t> send;
    std::vector<std::string> events;
    bool hangUp = false;
    bool imageComplete = false;
};

// The device's boot loader as a state machine over received bytes: no clock and no descriptors.
//
// It counts reset polls (0xC0) until the reset comes, answers 0xD0, waits for the unlock text
// (answering further polls with 0xD0 meanwhile), replies the version and the ready byte, then
// reads page frames, answering '!' (stored) or 0x40 (resend) to each, until the end marker. A poll
// where a frame would start means the updater started over: the boot loader listens again.
class BootLoaderModel {
public:
    static constexpr uint8_t kPoll = 0xC0;
    static constexpr uint8_t kResetAnswer = 0xD0;
    static constexpr uint8_t kAccepted = '!';
    static constexpr uint8_t kResendRequest = 0x40;
    static constexpr uint8_t kCarriageReturn = 0x0D;
    static constexpr const char* kUnlockText = "~^%-PLZK-QX-207-3.45";

    explicit BootLoaderModel(DeviceBehaviour behaviour);

    // One byte from the line.
    void Receive(uint8_t byte, ModelOutput& out);
    // The reset button (a key press, a signal): the next poll gets 0xD0 whatever the count, and a
    // silent or half-way boot loader starts again.
    void PressReset(ModelOutput& out);
    // After a completed image: wait for polls and a reset again, as a device run again would.
    void StartOver();

    // The pages stored so far, page k at k * 512.
    const std::vector<uint8_t>& Image() const { return image; }

private:
    enum class State { WaitingForReset, Listening, ReadingFrames, Silent, Finished, HangUpDue, HungUp };

    void SendReset(ModelOutput& out);
    void ReceiveFrameByte(uint8_t byte, ModelOutput& out);
    void JudgeFrame(ModelOutput& out);
    void AfterAnswer(uint32_t page, ModelOutput& out);

    DeviceBehaviour behaviour;
    State state = State::WaitingForReset;
    int polls = 0;
    bool resetPressed = false;
    std::string unlockWindow;               // the last bytes received while listening
    std::vector<uint8_t> frame;             // the frame being received
    uint32_t expectedPage = 0;
    std::map<uint32_t, int> resendsLeft;
    std::vector<uint8_t> image;
};
