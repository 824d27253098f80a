#pragma once
#include "platform/FileSystem.h"

#include <string>

// The date part of the firmware file line for a last-write time already in local time:
// "     (M-D-YYYY, hh:mm:ss AM)" with five leading blanks, month-day-year without leading zeros,
// the hour on a 12-hour clock right-aligned in two places (0 shows as " 0 AM", 12 as "12 PM",
// 13 as " 1 PM") and minutes and seconds always in two digits.
std::string FileDateText(const LocalTime& when);
