#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

// The transfer's progress drawn on one terminal line, redrawn in place with "\r":
//   [###########-------------------]  page  12 of 32   37%    0:41 left
// and, once the transfer has ended, the time it took instead of the time left:
//   [##############################]  page  32 of 32  100%    1:04 taken
// A drawing never reaches the terminal's last column (no wrap): the bar shrinks first, then goes.
// Time left is estimated from the pages sent so far and shown once one page has gone.
class ProgressBar {
public:
    // columns: the terminal's width (0: unknown, taken as 80).
    ProgressBar(std::ostream& out, int columns) : out(out), columns(columns > 0 ? columns : 80) {}

    // Page page (1-based) of pageCount has started, at tick nowMs (milliseconds).
    void Show(int page, int pageCount, uint32_t nowMs);
    // Redraws the line with the time the transfer took up to nowMs and ends it with a newline, when
    // a bar is drawn on it; nothing otherwise.
    void Finish(uint32_t nowMs);
    bool Drawn() const { return drawn; }

    // The text of one drawing (without "\r"), at most columns - 1 characters; elapsedMs is the time
    // since page 1 started; ended: the transfer is over (time taken instead of time left).
    static std::string Format(int page, int pageCount, uint32_t elapsedMs, bool ended, int columns);

private:
    void Draw(const std::string& text);

    std::ostream& out;
    int columns;
    bool drawn = false;
    int lastPage = 0;
    int lastPageCount = 0;
    size_t drawnWidth = 0;
    uint32_t firstPageMs = 0;
};
