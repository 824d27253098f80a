/*
 * Shows how several device updates are going, one Row per device. Where lines can be redrawn it
 * draws a block of lines on err; otherwise it prints one labelled line per event. Each public
 * method locks the one mutex, updates its row's state and times from the shared TickClock, then
 * calls Draw or PrintLine, so jobs on different threads never interleave their output. Redraws
 * picks the mode from the copied TerminalOutput. Draw moves the cursor up by the row count, so the
 * block must be the last thing on err; Note is the way to write above it.
 */
#include "cli/DeviceLines.h"

#include "cli/TraceLog.h"

#include "cli/ProgressBar.h"
#include "cli/RunSummary.h"
#include "cli/TextColumns.h"
#include "platform/TickClock.h"
#include "protocol/ResetWait.h"

#include <algorithm>
#include <ostream>

namespace {
// Page after page, a block is redrawn at most this often; any other change at once.
constexpr uint32_t kRedrawPeriodMs = 100;
// Width used when the terminal reports none.
constexpr int kUnknownColumns = 80;
}  // namespace

DeviceLines::DeviceLines(std::ostream& out, std::ostream& err, const TerminalOutput& output, TickClock& clock,
                         std::vector<std::string> labels)
    : out(out), err(err), output(output), clock(clock)
{
    for (const std::string& label : labels) {
        Row row;
        // A path may hold anything; the redrawn lines must stay one line each.
        row.label = DisplayedText(label);
        // Every name is padded to the widest. With "COM7" and "/dev/ttyUSB0", RowText follows COM7
        // with 10 spaces (12 - 4 + 2).
        labelWidth = std::max(labelWidth, CharacterCount(row.label));
        rows.push_back(std::move(row));
    }
}

void DeviceLines::Start()
{
    std::lock_guard lock(mutex);
    // Above the block, once: the lines then say which devices still wait for it.
    if (Redraws()) err << kResetPromptText << '\n';
    Draw(true);
}

void DeviceLines::Waiting(size_t row)
{
    std::lock_guard lock(mutex);
    rows[row].state = State::Waiting;
    if (Redraws())
        Draw(true);
    else
        PrintLine(row, kResetPromptText, true);
}

void DeviceLines::TransferStarting(size_t row)
{
    std::lock_guard lock(mutex);
    Row& r = rows[row];
    r.state = State::Transferring;
    r.transferBegun = true;
    r.transferStartMs = clock.Now();
    Draw(true);
}

void DeviceLines::Page(size_t row, uint32_t page, uint32_t pageCount)
{
    std::lock_guard lock(mutex);
    Row& r = rows[row];
    // Page 0 or 1 restarts the time the bar measures from, so its rate excludes the wait before
    // the first page.
    if (page <= 1) r.firstPageMs = clock.Now();
    r.page = page;
    r.pageCount = pageCount;
    // Only the last page forces a redraw; other pages are drawn at most once per kRedrawPeriodMs.
    Draw(page == pageCount);
}

void DeviceLines::Event(size_t row, const std::string& text, bool toErr)
{
    std::lock_guard lock(mutex);
    if (!Redraws()) PrintLine(row, text, toErr);
}

void DeviceLines::Ended(size_t row, UpdateEnd end, const std::string& text, bool toErr)
{
    std::lock_guard lock(mutex);
    Row& r = rows[row];
    r.state = State::Ended;
    r.endMs = clock.Now();
    if (end == UpdateEnd::Updated)
        r.endText = "updated: " + std::to_string(r.pageCount) + " pages in " + MinutesSeconds(r.endMs - r.transferStartMs);
    else
        r.endText = std::string(ResultWord(end)) + (text.empty() ? "" : ": " + text);
    if (Redraws())
        Draw(true);
    else if (!text.empty())
        PrintLine(row, text, toErr);
}

void DeviceLines::Note(const std::string& text)
{
    std::lock_guard lock(mutex);
    // Moves up over the block, back to the line start, and clears to the end of the screen, so the
    // note takes the block's place. drawn is cleared afterwards so that Draw writes the block
    // afresh below the note instead of moving up over it.
    if (Redraws() && drawn) err << "\x1b[" << rows.size() << "A\r\x1b[J";
    err << text << '\n' << std::flush;
    if (Redraws() && drawn) {
        drawn = false;
        Draw(true);
    }
}

bool DeviceLines::AnyTransferring() const
{
    std::lock_guard lock(mutex);
    return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.state == State::Transferring; });
}

std::optional<uint32_t> DeviceLines::TransferMs(size_t row) const
{
    std::lock_guard lock(mutex);
    const Row& r = rows[row];
    if (!r.transferBegun) return std::nullopt;
    // Unsigned subtraction gives the right length even when the tick count wraps between start and
    // end.
    return (r.state == State::Ended ? r.endMs : clock.Now()) - r.transferStartMs;
}

std::string DeviceLines::RowText(const Row& row, uint32_t nowMs) const
{
    const int columns = output.errColumns > 0 ? output.errColumns : kUnknownColumns;
    const std::string name = row.label + std::string(labelWidth - CharacterCount(row.label) + 2, ' ');
    std::string state;
    switch (row.state) {
    case State::Starting: state = "starting"; break;
    case State::Waiting: state = "waiting for reset"; break;
    case State::Transferring:
        state = row.page == 0 ? "reset seen"
                              : ProgressBar::Format(static_cast<int>(row.page), static_cast<int>(row.pageCount),
                                                    nowMs - row.firstPageMs, false,
                                                    columns - static_cast<int>(CharacterCount(name)));
        break;
    case State::Ended: state = row.endText; break;
    }
    return FitToColumns(name + state, columns);
}

void DeviceLines::Draw(bool force)
{
    if (!Redraws()) return;
    const uint32_t now = clock.Now();
    // The unsigned difference keeps the throttle right across a tick wrap. The very first drawing
    // is never skipped.
    if (!force && drawn && now - lastDrawMs < kRedrawPeriodMs) return;
    // Back to the block's first line, then each line cleared and drawn again.
    if (drawn) err << "\x1b[" << rows.size() << "A\r";
    for (const Row& row : rows) err << "\x1b[2K" << RowText(row, now) << '\n';
    err << std::flush;
    drawn = true;
    lastDrawMs = now;
}

void DeviceLines::PrintLine(size_t row, const std::string& text, bool toErr)
{
    if (output.quiet) return;
    std::ostream& stream = toErr ? err : out;
    stream << rows[row].label << ": " << DisplayedText(text) << '\n' << std::flush;
}
