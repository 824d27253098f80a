#pragma once
#include "cli/TerminalObserver.h"
#include "job/UpdateOutcome.h"

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TickClock;

// What a person sees of a run of several devices while it goes on, told by the devices' jobs from
// their own threads:
// - where err is a terminal (and neither quiet nor verbose), one line per device on err, redrawn in
//   place as a block: its name, then "starting", "waiting for reset", a progress bar with the time
//   left, "updated" or what ended it with the first line of its message, each fitted to the width;
// - otherwise one line per event, named by its device ("COM7: Sending firmware page  3  of  40"):
//   the reset prompt, progress and failures on err, the boot loader version and success on out;
//   quiet, none.
// Notes of the run's own (a first Ctrl-C) go to err above the block.
class DeviceLines {
public:
    DeviceLines(std::ostream& out, std::ostream& err, const TerminalOutput& output, TickClock& clock,
                std::vector<std::string> labels);
    DeviceLines(const DeviceLines&) = delete;
    DeviceLines& operator=(const DeviceLines&) = delete;

    // Draws the reset prompt and the block once, before any job starts (nothing when lines are not
    // redrawn).
    void Start();
    void Waiting(size_t row);
    void TransferStarting(size_t row);
    void Page(size_t row, uint32_t page, uint32_t pageCount);
    // A line of the device's own (a status line, a trace line): printed when lines are not redrawn.
    // Trace lines come with verbose only, which never redraws.
    void Event(size_t row, const std::string& text, bool toErr);
    // The device's update ended; text is the first line of what it was told (may be empty).
    void Ended(size_t row, UpdateEnd end, const std::string& text, bool toErr);
    // A line of the run's own on err.
    void Note(const std::string& text);

    bool AnyTransferring() const;
    // Time from the reset to the end, for a device whose transfer began.
    std::optional<uint32_t> TransferMs(size_t row) const;

private:
    enum class State { Starting, Waiting, Transferring, Ended };
    struct Row {
        std::string label;
        State state = State::Starting;
        uint32_t page = 0;
        uint32_t pageCount = 0;
        bool transferBegun = false;
        uint32_t transferStartMs = 0;
        uint32_t firstPageMs = 0;
        uint32_t endMs = 0;
        std::string endText;
    };

    bool Redraws() const { return output.errIsTerminal && !output.quiet && !output.verbose; }
    std::string RowText(const Row& row, uint32_t nowMs) const;
    // Called with the mutex held.
    void Draw(bool force);
    void PrintLine(size_t row, const std::string& text, bool toErr);

    std::ostream& out;
    std::ostream& err;
    TerminalOutput output;
    TickClock& clock;
    std::vector<Row> rows;
    size_t labelWidth = 0;
    mutable std::mutex mutex;
    bool drawn = false;
    uint32_t lastDrawMs = 0;
};
