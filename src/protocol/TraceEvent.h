#pragma once
#include <cstdint>
#include <string>
#include <utility>

// One step of the exchange with the device as it happened, for a host that keeps a trace of it.
// Only data: the host words it and stamps its time. Events come in the order of the line, on the
// thread that drives the exchange.
enum class TraceKind {
    // ---- Steps ----
    PollSent,          // the reset poll 0xC0 went out
    ResetSeen,         // the boot loader's answer 0xD0 was read
    UnlockSent,        // bytes: the unlock text
    VersionReceived,   // bytes: the accepted version reply, its carriage return included
    ReadyReceived,     // bytes: the ready byte
    PageSent,          // page of pageCount, send (1 for the first, 2.. for resends)
    PageAccepted,      // page of pageCount; bytes: the answer
    ResendRequested,   // page of pageCount, after send; bytes: the answer
    EndMarkerSent,     // bytes: the end marker
    // ---- Ends short of success (the step awaited is in step) ----
    VersionRejected,   // bytes: the reply as received, its carriage return included
    UnexpectedByte,    // bytes: the byte read instead of the one awaited (page set for a page's answer)
    TooManyResends,    // page of pageCount was asked again after its last allowed send
    TimedOut,          // nothing (more) within waitedMs; bytes: what came of a version reply before it
    LineFailed,        // the line hung up or failed while step was awaited, after waitedMs
    ReadFailed,        // a byte was waiting but could not be read
    Stopped,           // the host asked to stop; page: the next page that would have been sent
};

// What the exchange was waiting for when it ended short of success.
enum class TraceStep {
    None,
    ResetAnswer,   // 0xD0, during the reset wait
    Version,       // the version reply
    Ready,         // the ready byte
    PageAnswer,    // the answer to page
    EndMarker,     // the end marker going out
};

struct TraceEvent {
    TraceKind kind = TraceKind::PollSent;
    TraceStep step = TraceStep::None;
    uint32_t page = 0;        // from 1; 0 when no page is concerned
    uint32_t pageCount = 0;   // whole pages of the image; 0 before it was opened
    uint32_t send = 0;        // with PageSent, ResendRequested, TooManyResends: sends of this page so far
    uint32_t waitedMs = 0;    // with TimedOut and LineFailed: the time the step was awaited
    std::string bytes;        // as sent or received, unchanged (not text: any byte may occur)

    // An event of kind, about step, with bytes; page and times are set by the caller where they apply.
    static TraceEvent Of(TraceKind kind, TraceStep step = TraceStep::None, std::string bytes = {})
    {
        TraceEvent event;
        event.kind = kind;
        event.step = step;
        event.bytes = std::move(bytes);
        return event;
    }
};
