#include "protocol/BootLoaderSession.h"

#include "firmware/PageImage.h"
#include "protocol/BootLoader.h"
#include "protocol/Deadline.h"
#include "protocol/PageFrame.h"

#include <array>
#include <memory>

namespace {
using namespace BootLoader;
static_assert(kPageSizeBytes == kPageImagePageBytes, "a frame carries one page of the image");

// One byte from the device, or why there is none.
struct DeviceByte {
    enum Outcome { Read, ReadFailed, TimedOut, LineFailed } outcome;
    uint8_t value;   // 0x00 unless Read
};

// Waits for the next received byte until the deadline and reads it. A line that has failed with
// nothing queued ends the wait at once. The deadline is looked at before the queue, so a byte that
// arrives as the limit is reached counts as too late. Between looks the thread sleeps until a byte
// arrives or the time left has passed.
DeviceByte AwaitByte(CRS232& channel, TickClock& clock, const Deadline& deadline)
{
    for (;;) {
        const bool nothingQueued = channel.BytesWaiting() == 0;
        if (nothingQueued && channel.LineFailed()) return {DeviceByte::LineFailed, 0};
        if (deadline.Reached()) return {DeviceByte::TimedOut, 0};
        if (nothingQueued) {
            // A closed channel would return at once; sleep instead of turning on the spot.
            if (channel.IsOpen())
                channel.WaitForInput(deadline.RemainingMs());
            else
                clock.Sleep(deadline.RemainingMs());
            continue;
        }
        uint8_t byte = 0;
        if (channel.ReadAvailable(&byte, 1) != 1) return {DeviceByte::ReadFailed, 0};
        return {DeviceByte::Read, byte};
    }
}

void Pause(TickClock& clock, uint32_t ms)
{
    Deadline(clock, ms).SleepUntilReached();
}

// Reads page pageIndex of the image whole; false when the image gives less (error tells why when a
// read failed).
bool ReadPage(File& image, uint32_t pageIndex, std::array<uint8_t, kPageSizeBytes>& page, SystemError& error)
{
    if (!image.Seek(static_cast<int64_t>(pageIndex) * static_cast<int64_t>(kPageSizeBytes))) return false;
    size_t got = 0;
    while (got < page.size()) {
        const int64_t n = image.Read(page.data() + got, page.size() - got);
        if (n < 0) error = image.LastReadError();
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

TransferResult RunBootLoaderSession(CRS232& channel, TickClock& clock, const PageImageOpener& openImage,
                                    SessionObserver& observer)
{
    TransferResult result;
    auto end = [&](TransferOutcome outcome) {
        result.outcome = outcome;
        return result;
    };
    // A silent line that has hung up says why in the error; one that is merely silent says nothing.
    auto silence = [&](const DeviceByte& answer, TransferOutcome outcome) {
        if (answer.outcome == DeviceByte::LineFailed) result.error = channel.LastIoError();
        return end(outcome);
    };

    Pause(clock, kSettleWaitMs);
    channel.PurgeInput();
    if (observer.StopRequested()) return end(TransferOutcome::Interrupted);

    channel.WriteString(kUnlockText);
    Pause(clock, kAfterUnlockWaitMs);

    {
        const Deadline deadline(clock, kVersionTimeoutMs);
        std::string reply;         // the first kVersionLength characters
        size_t replyLength = 0;    // every character before the carriage return
        for (;;) {
            const DeviceByte answer = AwaitByte(channel, clock, deadline);
            if (answer.outcome == DeviceByte::TimedOut || answer.outcome == DeviceByte::LineFailed)
                return silence(answer, TransferOutcome::NoResponse);
            bool invalid = answer.outcome == DeviceByte::ReadFailed;
            if (!invalid && answer.value == kVersionEnd) {
                if (replyLength == kVersionLength && reply == kExpectedVersion) {
                    result.bootLoaderVersion = reply;
                    observer.OnBootLoaderVersion(reply);
                    break;
                }
                invalid = true;
            }
            if (invalid) return end(TransferOutcome::InvalidVersion);
            if (reply.size() < kVersionLength) reply += static_cast<char>(answer.value);
            ++replyLength;
        }
    }

    {
        const Deadline deadline(clock, kReadyTimeoutMs);
        const DeviceByte answer = AwaitByte(channel, clock, deadline);
        if (answer.outcome == DeviceByte::TimedOut || answer.outcome == DeviceByte::LineFailed)
            return silence(answer, TransferOutcome::NoReadyResponse);
        if (answer.outcome != DeviceByte::Read || answer.value != kReadyByte)
            return end(TransferOutcome::InvalidReadyResponse);
    }

    std::unique_ptr<File> image = openImage(result.error);
    if (!image) return end(TransferOutcome::ImageUnopenable);

    // Any remainder past the last whole page is not sent.
    const int64_t imageLength = image->Length();
    if (imageLength < 0) return end(TransferOutcome::ImageUnreadable);
    result.pageCount = static_cast<uint32_t>(imageLength / static_cast<int64_t>(kPageSizeBytes));
    if (result.pageCount == 0) return end(TransferOutcome::NoWholePage);

    std::array<uint8_t, kPageSizeBytes> page{};
    PageFrame frame;
    uint32_t& k = result.pagesSent;
    int resends = 0;
    for (;;) {
        if (resends == 0) {
            observer.OnPageStarted(k + 1, result.pageCount);
            if (!ReadPage(*image, k, page, result.error)) return end(TransferOutcome::ImageUnreadable);
            frame = PageFrame::Make(k, page);
        }

        for (uint8_t b : frame.address) channel.WriteByte(b);
        Pause(clock, kAfterAddressWaitMs);
        channel.WriteBuffer(frame.data.data(), static_cast<int>(frame.data.size()));
        Pause(clock, kAfterDataWaitMs);
        channel.WriteByte(frame.checksum);
        Pause(clock, kAfterChecksumWaitMs);

        const Deadline deadline(clock, kPageAnswerTimeoutMs);
        const DeviceByte answer = AwaitByte(channel, clock, deadline);
        if (answer.outcome == DeviceByte::TimedOut || answer.outcome == DeviceByte::LineFailed)
            return silence(answer, TransferOutcome::NoResponse);
        if (answer.outcome == DeviceByte::Read && answer.value == kPageAccepted) {
            resends = 0;
            ++k;
            if (k == result.pageCount) break;
        } else if (answer.outcome == DeviceByte::Read && answer.value == kResendRequest) {
            ++resends;
            if (resends >= kMaxSendsPerPage) return end(TransferOutcome::InvalidReadyResponse);
        } else {
            return end(TransferOutcome::InvalidReadyResponse);
        }

        // Between two frames, never inside one: the device is left waiting for a whole frame.
        if (observer.StopRequested()) return end(TransferOutcome::Interrupted);
    }

    for (uint8_t b : kEndMarker) channel.WriteByte(b);
    Pause(clock, kAfterEndMarkerWaitMs);
    // Nothing answers the end marker; only the line can tell that it did not go out.
    if (channel.LineFailed()) {
        result.error = channel.LastIoError();
        return end(TransferOutcome::NoResponse);
    }
    return end(TransferOutcome::Completed);
}
