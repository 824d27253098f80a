#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {
constexpr int kBarWidthChars = 30;
// Narrower than this, the bar is left out and only the figures are drawn.
constexpr int kNarrowestBarChars = 5;

std::string MinutesAndSeconds(unsigned long long ms)
{
    const unsigned long long seconds = (ms + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%3llu:%02llu", seconds / 60, seconds % 60);
    return text;
}
}  // namespace

std::string ProgressBar::Format(int page, int pageCount, uint32_t elapsedMs, bool ended, int columns)
{
    if (pageCount < 1) pageCount = 1;
    if (page < 1) page = 1;
    if (page > pageCount) page = pageCount;
    const int percent = static_cast<int>(100LL * page / pageCount);

    const int countWidth = static_cast<int>(std::to_string(pageCount).size());
    char pages[64];
    std::snprintf(pages, sizeof pages, "page %*d of %d  %3d%%", countWidth, page, pageCount, percent);

    // Pages done so far: page - 1, taking elapsedMs; the ones left include the current page.
    std::string time = " --:-- left";
    if (ended) {
        time = MinutesAndSeconds(elapsedMs) + " taken";
    } else if (page > 1) {
        time = MinutesAndSeconds(static_cast<unsigned long long>(elapsedMs) *
                                 static_cast<unsigned>(pageCount - page + 1) / static_cast<unsigned>(page - 1)) +
               " left";
    }
    const std::string figures = std::string(pages) + "  " + time;

    // The last column stays free: a terminal that wraps there would break the redraw in place.
    const int room = std::max(columns, 1) - 1;
    const int barChars = std::min(kBarWidthChars, room - static_cast<int>(figures.size()) - 4);
    if (barChars < kNarrowestBarChars) return figures.substr(0, static_cast<size_t>(room));
    const int filled = static_cast<int>(static_cast<long long>(barChars) * page / pageCount);
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(barChars - filled), '-') +
           "]  " + figures;
}

void ProgressBar::Draw(const std::string& text)
{
    // A shorter drawing than the last one is padded, so nothing of the last one stays visible.
    const size_t pad = drawnWidth > text.size() ? drawnWidth - text.size() : 0;
    out << '\r' << text << std::string(pad, ' ') << std::flush;
    drawnWidth = std::max(drawnWidth, text.size());
    drawn = true;
}

void ProgressBar::Show(int page, int pageCount, uint32_t nowMs)
{
    if (!drawn || page <= 1) firstPageMs = nowMs;
    lastPage = page;
    lastPageCount = pageCount;
    Draw(Format(page, pageCount, nowMs - firstPageMs, false, columns));
}

void ProgressBar::Finish(uint32_t nowMs)
{
    if (!drawn) return;
    Draw(Format(lastPage, lastPageCount, nowMs - firstPageMs, true, columns));
    out << '\n' << std::flush;
    drawn = false;
    drawnWidth = 0;
}
