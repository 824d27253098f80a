#pragma once
#include "tests/support/FakeSerial.h"
#include "tests/support/ExpectedTexts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plays the device's boot loader on a FakeSerialDevice, in fake time, from what the updater writes:
// answers the n-th reset poll with 0xD0, answers the unlock text with the version reply and the
// ready byte, and answers every frame of 517 bytes from a script. Faults are script entries.
// Replies are queued at the tick of the write that asks for them.
class ScriptedBootLoader {
public:
    static constexpr uint8_t kResetPoll = 0xC0;
    static constexpr uint8_t kResetAnswer = 0xD0;
    static constexpr size_t kFrameBytes = 4 + 512 + 1;
    static constexpr int kSilence = -1;   // a frame answer that never comes
    static inline const std::string kUnlock = Expected::kUnlockText;

    explicit ScriptedBootLoader(FakeSerialDevice& device)
    {
        device.onWrite = [this](FakeSerialDevice& d, const std::vector<uint8_t>& bytes) {
            for (uint8_t b : bytes) Take(d, b);
        };
    }

    // ---- Script ----
    int answerPoll = 1;                        // the poll answered (1 = the first); 0 = none
    std::vector<uint8_t> beforeResetAnswer;    // noise queued just before 0xD0
    std::vector<uint8_t> afterResetAnswer;     // bytes queued right after 0xD0
    std::string versionReply = "PLZK-AT-1.10\r";
    std::optional<uint8_t> readyByte = '!';    // nothing when unset
    uint32_t readyDelayMs = 0;                 // after the unlock text
    std::vector<int> frameAnswers;             // in frame order; '!' past the end; kSilence = none

    // ---- What it saw ----
    int polls = 0;                              // 0xC0 bytes before the unlock text
    bool unlocked = false;
    std::vector<std::vector<uint8_t>> frames;   // whole frames after the unlock, in order
    std::vector<uint8_t> trailing;              // bytes after the last whole frame (the end marker)

private:
    void Take(FakeSerialDevice& device, uint8_t byte)
    {
        if (!unlocked) {
            if (byte == kResetPoll && ++polls == answerPoll) {
                std::vector<uint8_t> reply = beforeResetAnswer;
                reply.push_back(kResetAnswer);
                reply.insert(reply.end(), afterResetAnswer.begin(), afterResetAnswer.end());
                device.Deliver(reply);
            }
            seen.push_back(static_cast<char>(byte));
            if (seen.size() >= kUnlock.size() && seen.compare(seen.size() - kUnlock.size(), kUnlock.size(), kUnlock) == 0) {
                unlocked = true;
                device.Deliver(std::vector<uint8_t>(versionReply.begin(), versionReply.end()));
                if (readyByte) device.Deliver({*readyByte}, readyDelayMs);
            }
            return;
        }
        trailing.push_back(byte);
        if (trailing.size() < kFrameBytes) return;
        frames.push_back(trailing);
        trailing.clear();
        const size_t index = frames.size() - 1;
        const int answer = index < frameAnswers.size() ? frameAnswers[index] : '!';
        if (answer != kSilence) device.Deliver({static_cast<uint8_t>(answer)});
    }

    std::string seen;
};
