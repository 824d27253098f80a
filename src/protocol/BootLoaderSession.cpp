#include "protocol/BootLoaderSession.h"

#include "firmware/PageImage.h"
#include "protocol/BootLoader.h"
#include "protocol/Deadline.h"
#include "protocol/PageFrame.h"

#include <array>
#include <memory>
#include <optional>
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

// The device's bytes awaited under one time limit, started when made.
//
// The limit is reached when the elapsed time is at least the limit; a byte that arrives as it is
// reached is late. Between looks at the queue the thread sleeps until a byte arrives or the time
// left has passed, and a line that has failed with nothing queued ends the wait at once.
//
// A thread woken past its limit (the process was stopped, the machine was busy) was not looking at
// the line when the limit passed, and the bytes queued by then may have come in time: those, and
// none that come after that look, are read before the wait counts as timed out.
class ByteWait {
public:
    ByteWait(CRS232& channel, TickClock& clock, uint32_t limitMs)
        : channel(channel), clock(clock), deadline(clock, limitMs), limitMs(limitMs)
    {
    }

    DeviceByte Next()
    {
        for (;;) {
            const uint32_t queued = channel.BytesWaiting();
            if (queued == 0 && channel.LineFailed()) return {DeviceByte::LineFailed, 0};
            if (deadline.Reached()) {
                if (!queuedAtLateWake) queuedAtLateWake = deadline.ElapsedMs() > limitMs ? queued : 0;
                if (*queuedAtLateWake == 0) return {DeviceByte::TimedOut, 0};
                --*queuedAtLateWake;
                return ReadOne();
            }
            if (queued > 0) return ReadOne();
            // A closed channel would return at once; sleep instead of turning on the spot.
            if (channel.IsOpen())
                channel.WaitForInput(deadline.RemainingMs());
            else
                clock.Sleep(deadline.RemainingMs());
        }
    }

    uint32_t WaitedMs() const { return deadline.ElapsedMs(); }

private:
    DeviceByte ReadOne()
    {
        uint8_t byte = 0;
        if (channel.ReadAvailable(&byte, 1) != 1) return {DeviceByte::ReadFailed, 0};
        return {DeviceByte::Read, byte};
    }

    CRS232& channel;
    TickClock& clock;
    const Deadline deadline;
    const uint32_t limitMs;
    // Bytes still to be read past the limit: set at the first look past it, to what was queued
    // then when the wake came late, to none when it came on time.
    std::optional<uint32_t> queuedAtLateWake;
};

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

// One exchange, phase by phase: unlock and version, ready, pages, end marker. A phase returns
// false when the exchange ended in it, with the outcome (and the error, where the system gave one)
// in the result and the end traced. The page image is closed with the session.
class Session {
public:
    Session(CRS232& channel, TickClock& clock, const PageImageOpener& openImage, SessionObserver& observer)
        : channel(channel), clock(clock), openImage(openImage), observer(observer)
    {
    }

    TransferResult Run()
    {
        if (UnlockAndVersion() && Ready() && OpenImage() && Pages() && EndMarker())
            result.outcome = TransferOutcome::Completed;
        return result;
    }

private:
    bool UnlockAndVersion()
    {
        Pause(kSettleWaitMs);
        channel.PurgeInput();
        if (observer.StopRequested()) return Stopped(0);

        channel.WriteString(kUnlockText);
        observer.OnTrace(TraceEvent::Of(TraceKind::UnlockSent, TraceStep::None, kUnlockText));
        Pause(kAfterUnlockWaitMs);

        ByteWait wait(channel, clock, kVersionTimeoutMs);
        std::string reply;        // the first kVersionLength characters
        size_t replyLength = 0;   // every character before the carriage return
        std::string received;     // as received, for the trace
        for (;;) {
            const std::optional<uint8_t> byte =
                Await(wait, TraceEvent::Of(TraceKind::TimedOut, TraceStep::Version, received),
                      TransferOutcome::NoResponse, TransferOutcome::InvalidVersion);
            if (!byte) return false;
            if (received.size() < kTracedReplyMaxBytes) received += static_cast<char>(*byte);
            if (*byte == kVersionEnd) break;
            if (reply.size() < kVersionLength) reply += static_cast<char>(*byte);
            ++replyLength;
        }
        if (replyLength != kVersionLength || reply != kExpectedVersion)
            return Fail(TraceEvent::Of(TraceKind::VersionRejected, TraceStep::Version, received),
                        TransferOutcome::InvalidVersion);
        observer.OnTrace(TraceEvent::Of(TraceKind::VersionReceived, TraceStep::None, received));
        result.bootLoaderVersion = reply;
        observer.OnBootLoaderVersion(reply);
        return true;
    }

    bool Ready()
    {
        ByteWait wait(channel, clock, kReadyTimeoutMs);
        const std::optional<uint8_t> byte = Await(wait, TraceEvent::Of(TraceKind::TimedOut, TraceStep::Ready),
                                                  TransferOutcome::NoReadyResponse,
                                                  TransferOutcome::InvalidReadyResponse);
        if (!byte) return false;
        const std::string seen(1, static_cast<char>(*byte));
        if (*byte != kReadyByte)
            return Fail(TraceEvent::Of(TraceKind::UnexpectedByte, TraceStep::Ready, seen),
                        TransferOutcome::InvalidReadyResponse);
        observer.OnTrace(TraceEvent::Of(TraceKind::ReadyReceived, TraceStep::None, seen));
        return true;
    }

    // Opens the page image and counts its whole pages; any remainder past the last one is not sent.
    bool OpenImage()
    {
        image = openImage(result.error);
        if (!image) return End(TransferOutcome::ImageUnopenable);
        const int64_t imageLength = image->Length();
        if (imageLength < 0) return End(TransferOutcome::ImageUnreadable);
        result.pageCount = static_cast<uint32_t>(imageLength / static_cast<int64_t>(kPageSizeBytes));
        if (result.pageCount == 0) return End(TransferOutcome::NoWholePage);
        return true;
    }

    // Every page in its frame, each sent again while the device asks for it, up to kMaxSendsPerPage.
    bool Pages()
    {
        for (;;) {
            if (resends == 0) {
                observer.OnPageStarted(result.pagesSent + 1, result.pageCount);
                if (!ReadPage(*image, result.pagesSent, page, result.error))
                    return End(TransferOutcome::ImageUnreadable);
                frame = PageFrame::Make(result.pagesSent, page);
            }
            SendFrame();

            ByteWait wait(channel, clock, kPageAnswerTimeoutMs);
            const std::optional<uint8_t> answer = Await(wait, PageEvent(TraceKind::TimedOut, TraceStep::PageAnswer),
                                                        TransferOutcome::NoResponse,
                                                        TransferOutcome::InvalidReadyResponse);
            if (!answer || !TakeAnswer(*answer)) return false;
            if (result.pagesSent == result.pageCount) return true;
            // Between two frames, never inside one: the device is left waiting for a whole frame.
            if (observer.StopRequested()) return Stopped(result.pagesSent + 1);
        }
    }

    void SendFrame()
    {
        for (uint8_t b : frame.address) channel.WriteByte(b);
        Pause(kAfterAddressWaitMs);
        channel.WriteBuffer(frame.data.data(), static_cast<int>(frame.data.size()));
        Pause(kAfterDataWaitMs);
        channel.WriteByte(frame.checksum);
        observer.OnTrace(PageEvent(TraceKind::PageSent));
        Pause(kAfterChecksumWaitMs);
    }

    // The device's answer to the frame just sent: the next page, the same one again, or the end.
    bool TakeAnswer(uint8_t answer)
    {
        const std::string seen(1, static_cast<char>(answer));
        if (answer == kPageAccepted) {
            observer.OnTrace(PageEvent(TraceKind::PageAccepted, TraceStep::None, seen));
            resends = 0;
            ++result.pagesSent;
            return true;
        }
        if (answer != kResendRequest)
            return Fail(PageEvent(TraceKind::UnexpectedByte, TraceStep::PageAnswer, seen),
                        TransferOutcome::InvalidReadyResponse);
        observer.OnTrace(PageEvent(TraceKind::ResendRequested, TraceStep::None, seen));
        if (resends + 1 >= kMaxSendsPerPage)
            return Fail(PageEvent(TraceKind::TooManyResends, TraceStep::PageAnswer),
                        TransferOutcome::InvalidReadyResponse);
        ++resends;
        return true;
    }

    bool EndMarker()
    {
        for (uint8_t b : kEndMarker) channel.WriteByte(b);
        observer.OnTrace(TraceEvent::Of(TraceKind::EndMarkerSent, TraceStep::None,
                                        std::string(kEndMarker.begin(), kEndMarker.end())));
        Pause(kAfterEndMarkerWaitMs);
        // Nothing answers the end marker; only the line can tell that it did not go out. A line that
        // hung up while the marker went (or as the last page was answered) took every byte without
        // a failure: the look at the queue finds the hang-up.
        (void)channel.BytesWaiting();
        if (channel.LineFailed()) {
            result.error = channel.LastIoError();
            return Fail(TraceEvent::Of(TraceKind::LineFailed, TraceStep::EndMarker), TransferOutcome::NoResponse);
        }
        return true;
    }

    // Awaits the next byte with wait. When none can be read, traces why with about (the step
    // awaited; its kind, and the time waited for a silence, are set here) and ends the exchange: a
    // silence (nothing within the limit, or a line that failed, whose error is kept) with silent, a
    // byte that could not be read with unreadable.
    std::optional<uint8_t> Await(ByteWait& wait, TraceEvent about, TransferOutcome silent, TransferOutcome unreadable)
    {
        const DeviceByte got = wait.Next();
        switch (got.outcome) {
        case DeviceByte::Read: return got.value;
        case DeviceByte::ReadFailed:
            about.kind = TraceKind::ReadFailed;
            Fail(about, unreadable);
            return std::nullopt;
        case DeviceByte::LineFailed:
        case DeviceByte::TimedOut:
            break;
        }
        const bool lineFailed = got.outcome == DeviceByte::LineFailed;
        about.kind = lineFailed ? TraceKind::LineFailed : TraceKind::TimedOut;
        about.waitedMs = wait.WaitedMs();
        if (lineFailed) result.error = channel.LastIoError();
        Fail(about, silent);
        return std::nullopt;
    }

    // An event about the page being sent and the sends it has had.
    TraceEvent PageEvent(TraceKind kind, TraceStep step = TraceStep::None, std::string bytes = {}) const
    {
        TraceEvent event = TraceEvent::Of(kind, step, std::move(bytes));
        event.page = result.pagesSent + 1;
        event.pageCount = result.pageCount;
        event.send = static_cast<uint32_t>(resends) + 1;
        return event;
    }

    bool Stopped(uint32_t nextPage)
    {
        TraceEvent event = TraceEvent::Of(TraceKind::Stopped);
        event.page = nextPage;
        event.pageCount = result.pageCount;
        return Fail(event, TransferOutcome::Interrupted);
    }

    bool Fail(const TraceEvent& why, TransferOutcome outcome)
    {
        observer.OnTrace(why);
        return End(outcome);
    }

    bool End(TransferOutcome outcome)
    {
        result.outcome = outcome;
        return false;
    }

    void Pause(uint32_t ms) { Deadline(clock, ms).SleepUntilReached(); }

    CRS232& channel;
    TickClock& clock;
    const PageImageOpener& openImage;
    SessionObserver& observer;
    TransferResult result;
    std::unique_ptr<File> image;
    std::array<uint8_t, kPageSizeBytes> page{};
    PageFrame frame;
    int resends = 0;   // of the page being sent
};
}  // namespace

TransferResult RunBootLoaderSession(CRS232& channel, TickClock& clock, const PageImageOpener& openImage,
                                    SessionObserver& observer)
{
    return Session(channel, clock, openImage, observer).Run();
}
