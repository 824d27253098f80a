// The date part of the firmware file line, from a real file's last-write time in a fixed time zone.
#include "firmware/FirmwareDescription.h"
#include "tests/support/SystemFileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kUtc = "UTC0";
// Central European time: UTC+1 in winter, UTC+2 from the last Sunday of March to the last of October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
}

struct DateCase {
    const char* name;
    const char* zone;
    time_t written;
    std::string datePart;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class FirmwareDate : public ::testing::TestWithParam<DateCase> {
protected:
    void SetUp() override
    {
        setenv("TZ", GetParam().zone, 1);
        tzset();
        dir.Write("fw.bin", "firmware");
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }

    TempDir dir;
    SystemFileSystem files;
};

TEST_P(FirmwareDate, FileLineShowsTheLastWriteInLocalTime)
{
    const time_t written = GetParam().written;
    const timespec times[2] = {{written, 0}, {written, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.File("fw.bin").c_str(), times, 0), 0);

    const FirmwareCheck check = CheckFirmware(files, dir.Dir(), "fw.bin");

    EXPECT_TRUE(check.usable);
    EXPECT_EQ(check.fileLine, "Firmware file  =  fw.bin" + GetParam().datePart);
}

// The two Central European rows pass whatever the date of the run: each file shows the offset in
// force at its own date (as ls -l does), not the offset of the moment it is checked.
INSTANTIATE_TEST_SUITE_P(
    Times, FirmwareDate,
    ::testing::Values(
        DateCase{"HalfPastMidnightShowsZeroAm", kUtc, Utc(2024, 1, 2, 0, 30, 5), "     (1-2-2024,  0:30:05 AM)"},
        DateCase{"NoonShowsTwelvePm", kUtc, Utc(2024, 6, 15, 12, 0, 0), "     (6-15-2024, 12:00:00 PM)"},
        DateCase{"AfternoonShowsOnePm", kUtc, Utc(2024, 11, 30, 13, 7, 9), "     (11-30-2024,  1:07:09 PM)"},
        DateCase{"MorningPadsMinutesAndSeconds", kUtc, Utc(2024, 3, 7, 9, 5, 3), "     (3-7-2024,  9:05:03 AM)"},
        DateCase{"LastSecondOfTheYear", kUtc, Utc(2023, 12, 31, 23, 59, 59), "     (12-31-2023, 11:59:59 PM)"},
        DateCase{"ElevenAm", kUtc, Utc(2025, 10, 1, 11, 0, 0), "     (10-1-2025, 11:00:00 AM)"},
        DateCase{"WinterFileKeepsWinterTime", kCentralEurope, Utc(2024, 1, 15, 10, 0, 0),
                 "     (1-15-2024, 11:00:00 AM)"},
        DateCase{"SummerFileKeepsSummerTime", kCentralEurope, Utc(2024, 7, 15, 10, 0, 0),
                 "     (7-15-2024, 12:00:00 PM)"},
        DateCase{"LocalDateAfterUtcMidnight", kCentralEurope, Utc(2024, 3, 6, 23, 30, 5),
                 "     (3-7-2024,  0:30:05 AM)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
