#include "firmware/FileDateText.h"

#include <cstdio>

namespace {
// Enough for any int fields; the pieces are short for real dates.
constexpr size_t kPieceBytes = 64;
// Positions in the time piece of the first digit of the minutes and of the seconds.
constexpr size_t kMinuteTensAt = 3;
constexpr size_t kSecondTensAt = 6;
}  // namespace

std::string FileDateText(const LocalTime& when)
{
    char date[kPieceBytes];
    std::snprintf(date, sizeof date, "     (%d-%d-%d, ", when.month, when.day, when.year);

    // A 12-hour clock that shows midnight as 0, not 12.
    const int hour = when.hour > 12 ? when.hour - 12 : when.hour;
    const char* suffix = when.hour >= 12 ? "PM" : "AM";
    char time[kPieceBytes];
    std::snprintf(time, sizeof time, "%2d:%2d:%2d %s)", hour, when.minute, when.second, suffix);
    std::string timeText = time;
    if (timeText.size() > kSecondTensAt) {
        if (timeText[kMinuteTensAt] == ' ') timeText[kMinuteTensAt] = '0';
        if (timeText[kSecondTensAt] == ' ') timeText[kSecondTensAt] = '0';
    }
    return date + timeText;
}
