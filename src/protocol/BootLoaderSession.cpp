#include "protocol/BootLoaderSession.h"

#include "firmware/PageImage.h"
#include "protocol/BootLoader.h"
#include "protocol/Deadline.h"
#include "protocol/PageFrame.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace {
using namespace BootLoader;
static_assert(kPageSizeBytes == kPageImagePageBytes, "a frame carries one page of the image");

// A version reply is traced as received up to this many bytes; a noisy line sends any number.
constexpr size_t kTracedReplyMaxBytes = 64;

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
    // traced names the step awaited; its kind and the time waited are set here.
    auto silence = [&](const DeviceByte& answer, TraceEvent traced, uint32_t waitedMs, TransferOutcome outcome) {
        traced.kind = answer.outcome == DeviceByte::LineFailed ? TraceKind::LineFailed : TraceKind::TimedOut;
        traced.waitedMs = waitedMs;
        observer.OnTrace(traced);
        if (answer.outcome == DeviceByte::LineFailed) result.error = channel.LastIoError();
        return end(outcome);
    };
    auto stopped = [&](uint32_t nextPage) {
        TraceEvent traced = TraceEvent::Of(TraceKind::Stopped);
        traced.page = nextPage;
        traced.pageCount = result.pageCount;
        observer.OnTrace(traced);
        return end(TransferOutcome::Interrupted);
    };

    Pause(clock, kSettleWaitMs);
    channel.PurgeInput();
    if (observer.StopRequested()) return stopped(0);

    channel.WriteString(kUnlockText);
    observer.OnTrace(TraceEvent::Of(TraceKind::UnlockSent, TraceStep::None, kUnlockText));
    Pause(clock, kAfterUnlockWaitMs);

    {
        const Deadline deadline(clock, kVersionTimeoutMs);
        std::string reply;         // the first kVersionLength characters
        size_t replyLength = 0;    // every character before the carriage return
        std::string received;      // as received, for the trace
        for (;;) {
            const DeviceByte answer = AwaitByte(channel, clock, deadline);
            if (answer.outcome == DeviceByte::TimedOut || answer.outcome == DeviceByte::LineFailed)
                return silence(answer, TraceEvent::Of(TraceKind::TimedOut, TraceStep::Version, received),
                               deadline.ElapsedMs(), TransferOutcome::NoResponse);
            if (answer.outcome == DeviceByte::ReadFailed) {
                observer.OnTrace(TraceEvent::Of(TraceKind::ReadFailed, TraceStep::Version, received));
                return end(TransferOutcome::InvalidVersion);
            }
            if (received.size() < kTracedReplyMaxBytes) received += static_cast<char>(answer.value);
            if (answer.value == kVersionEnd) {
                if (replyLength == kVersionLength && reply == kExpectedVersion) {
                    observer.OnTrace(TraceEvent::Of(TraceKind::VersionReceived, TraceStep::None, received));
                    result.bootLoaderVersion = reply;
                    observer.OnBootLoaderVersion(reply);
                    break;
                }
                observer.OnTrace(TraceEvent::Of(TraceKind::VersionRejected, TraceStep::Version, received));
                return end(TransferOutcome::InvalidVersion);
            }
            if (reply.size() < kVersionLength) reply += static_cast<char>(answer.value);
            ++replyLength;
        }
    }

    {
        const Deadline deadline(clock, kReadyTimeoutMs);
        const DeviceByte answer = AwaitByte(channel, clock, deadline);
        if (answer.outcome == DeviceByte::TimedOut || answer.outcome == DeviceByte::LineFailed)
            return silence(answer, TraceEvent::Of(TraceKind::TimedOut, TraceStep::Ready), deadline.ElapsedMs(),
                           TransferOutcome::NoReadyResponse);
        if (answer.outcome == DeviceByte::ReadFailed) {
            observer.OnTrace(TraceEvent::Of(TraceKind::ReadFailed, TraceStep::Ready));
            return end(TransferOutcome::InvalidReadyResponse);
        }
        const std::string byte(1, static_cast<char>(answer.value));
        if (answer.value != kReadyByte) {
            observer.OnTrace(TraceEvent::Of(TraceKind::UnexpectedByte, TraceStep::Ready, byte));
            return end(TransferOutcome::InvalidReadyResponse);
        }
        observer.OnTrace(TraceEvent::Of(TraceKind::ReadyReceived, TraceStep::None, byte));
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
    // An event about the page being sent (k + 1) and the sends it has had, for the trace.
    auto onPage = [&](TraceKind kind, TraceStep step = TraceStep::None, std::string bytes = {}) {
        TraceEvent event = TraceEvent::Of(kind, step, std::move(bytes));
        event.page = k + 1;
        event.pageCount = result.pageCount;
        event.send = static_cast<uint32_t>(resends) + 1;
        return event;
    };
    auto trace = [&](TraceKind kind, TraceStep step = TraceStep::None, std::string bytes = {}) {
        observer.OnTrace(onPage(kind, step, std::move(bytes)));
    };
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
        trace(TraceKind::PageSent);
        Pause(clock, kAfterChecksumWaitMs);

        const Deadline deadline(clock, kPageAnswerTimeoutMs);
        const DeviceByte answer = AwaitByte(channel, clock, deadline);
        if (answer.outcome == DeviceByte::TimedOut || answer.outcome == DeviceByte::LineFailed)
            return silence(answer, onPage(TraceKind::TimedOut, TraceStep::PageAnswer), deadline.ElapsedMs(),
                           TransferOutcome::NoResponse);
        if (answer.outcome == DeviceByte::ReadFailed) {
            trace(TraceKind::ReadFailed, TraceStep::PageAnswer);
            return end(TransferOutcome::InvalidReadyResponse);
        }
        const std::string byte(1, static_cast<char>(answer.value));
        if (answer.value == kPageAccepted) {
            trace(TraceKind::PageAccepted, TraceStep::None, byte);
            resends = 0;
            ++k;
            if (k == result.pageCount) break;
        } else if (answer.value == kResendRequest) {
            trace(TraceKind::ResendRequested, TraceStep::None, byte);
            if (resends + 1 >= kMaxSendsPerPage) {
                trace(TraceKind::TooManyResends, TraceStep::PageAnswer);
                return end(TransferOutcome::InvalidReadyResponse);
            }
            ++resends;
        } else {
            trace(TraceKind::UnexpectedByte, TraceStep::PageAnswer, byte);
            return end(TransferOutcome::InvalidReadyResponse);
        }

        // Between two frames, never inside one: the device is left waiting for a whole frame.
        if (observer.StopRequested()) return stopped(k + 1);
    }

    for (uint8_t b : kEndMarker) channel.WriteByte(b);
    observer.OnTrace(TraceEvent::Of(TraceKind::EndMarkerSent, TraceStep::None,
                                    std::string(kEndMarker.begin(), kEndMarker.end())));
    Pause(clock, kAfterEndMarkerWaitMs);
    // Nothing answers the end marker; only the line can tell that it did not go out.
    if (channel.LineFailed()) {
        observer.OnTrace(TraceEvent::Of(TraceKind::LineFailed, TraceStep::EndMarker));
        result.error = channel.LastIoError();
        return end(TransferOutcome::NoResponse);
    }
    return end(TransferOutcome::Completed);
}
