#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

// The transfer's progress drawn on one terminal line, redrawn in place with "\r":
//   [###########-------------------]  page  12 of 32   37%  0:41 left
// Every drawing of one transfer has the same width, so a redraw covers the previous one. Time left
// is estimated from the pages sent so far and shown once one page has gone.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& out) : out(out) {}

    // Page page (1-based) of pageCount has started, at tick nowMs (milliseconds).
    void Show(int page, int pageCount, uint32_t nowMs);
    // Ends the line with a newline when a bar is drawn on it; nothing otherwise.
    void Finish();
    bool Drawn() const { return drawn; }

    // The text of one drawing (without "\r"); elapsedMs is the time since page 1 started.
    static std::string Format(int page, int pageCount, uint32_t elapsedMs);

private:
    std::ostream& out;
    bool drawn = false;
    uint32_t firstPageMs = 0;
};
