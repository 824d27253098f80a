#include "cli/ProgressBar.h"

#include <cstdio>
#include <ostream>

namespace {
constexpr int kBarWidthChars = 30;
}  // namespace

std::string ProgressBar::Format(int page, int pageCount, uint32_t elapsedMs)
{
    if (pageCount < 1) pageCount = 1;
    if (page < 1) page = 1;
    if (page > pageCount) page = pageCount;
    const int percent = static_cast<int>(100LL * page / pageCount);
    const int filled = static_cast<int>(static_cast<long long>(kBarWidthChars) * page / pageCount);

    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(kBarWidthChars - filled), '-') + "]";

    const int countWidth = static_cast<int>(std::to_string(pageCount).size());
    char pages[64];
    std::snprintf(pages, sizeof pages, "  page %*d of %d  %3d%%", countWidth, page, pageCount, percent);

    // Pages done so far: page - 1, taking elapsedMs; the ones left include the current page.
    char left[32] = "   --:-- left";
    if (page > 1) {
        const unsigned long long leftMs =
            static_cast<unsigned long long>(elapsedMs) * static_cast<unsigned>(pageCount - page + 1) /
            static_cast<unsigned>(page - 1);
        const unsigned long long seconds = (leftMs + 999) / 1000;
        std::snprintf(left, sizeof left, "  %3llu:%02llu left", seconds / 60, seconds % 60);
    }
    return bar + pages + left;
}

void ProgressBar::Show(int page, int pageCount, uint32_t nowMs)
{
    if (!drawn || page <= 1) firstPageMs = nowMs;
    out << '\r' << Format(page, pageCount, nowMs - firstPageMs) << std::flush;
    drawn = true;
}

void ProgressBar::Finish()
{
    if (!drawn) return;
    out << '\n' << std::flush;
    drawn = false;
}
