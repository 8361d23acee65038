// The datetime module: the expression goldens against CPython (datetime_cases.txt, written by
// gen_datetime_cases.py), the ISO text parser's failure codes, and the calendar's day numbers.
#include <gtest/gtest.h>

#include "orvik/modules/datetime/civil.h"
#include "orvik/modules/datetime/iso_text.h"
#include "orvik/heap/heap.h"
#include "orvik/testing/expression_cases.h"

namespace orvik {
namespace {

TEST(DatetimeModule, MatchesCPython) {
    testing::check_expression_goldens(
        "modules/datetime/tests/data/datetime_cases.txt",
        "from datetime import date, datetime, time, timedelta, timezone\n");
}

// Every failure code of the time parser, and the forms it accepts, from the start of the text.
TEST(IsoText, TimeFormsAndFailureCodes) {
    struct Case {
        const char* text;
        std::optional<IsoError> error;
        uint32_t hour = 0, minute = 0, second = 0, microsecond = 0;
        std::optional<int32_t> offset = std::nullopt;
    };
    const Case cases[] = {
        {"12:30", std::nullopt, 12, 30},
        {"12:30Z", std::nullopt, 12, 30, 0, 0, 0},
        {"12:30z", std::nullopt, 12, 30, 0, 0, 0},
        {"12:30:45.5", std::nullopt, 12, 30, 45, 500000},
        {"12:30:45,000001", std::nullopt, 12, 30, 45, 1},
        {"12:00+0530", std::nullopt, 12, 0, 0, 0, 19800},
        {"12:00+05:30", std::nullopt, 12, 0, 0, 0, 19800},
        {"12:00\xE2\x88\x92" "05:00", std::nullopt, 12, 0, 0, 0, -18000},
        {"12:00+23:59", std::nullopt, 12, 0, 0, 0, 86340},
        {"12:00:01-00:01", std::nullopt, 12, 0, 1, 0, -60},
        {"12:3", IsoError::TooShort},
        {"1a:30", IsoError::BadHour},
        {"12-30", IsoError::BadTimeSeparator},
        {"12:3x", IsoError::BadMinute},
        {"12:30:4", IsoError::BadSecond},
        {"12:30:45.1234567", IsoError::FractionTooLong},
        {"12:30:45.", IsoError::FractionMissing},
        {"24:00", IsoError::HourRange},
        {"12:60", IsoError::MinuteRange},
        {"23:59:60", IsoError::SecondRange},
        {"12:00+05", IsoError::BadOffsetMinute},
        {"12:00+05:", IsoError::BadOffsetMinute},
        {"12:00+", IsoError::BadOffsetHour},
        {"12:00+5:30", IsoError::BadOffsetHour},
        {"12:00+05:60", IsoError::OffsetMinuteRange},
        {"12:00+24:00", IsoError::OffsetRange},
        {"12:00Z ", IsoError::ExtraCharacters},
        {"12:00 ", IsoError::BadOffsetStart},
        {"12:00+05:30:15", IsoError::ExtraCharacters},
    };
    for (const Case& c : cases) {
        std::expected<IsoTime, IsoError> t = parse_iso_time(c.text, 0);
        if (c.error) {
            ASSERT_FALSE(t.has_value()) << c.text;
            EXPECT_EQ(t.error(), *c.error) << c.text;
            continue;
        }
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(t->hour, c.hour) << c.text;
        EXPECT_EQ(t->minute, c.minute) << c.text;
        EXPECT_EQ(t->second, c.second) << c.text;
        EXPECT_EQ(t->microsecond, c.microsecond) << c.text;
        EXPECT_EQ(t->offset_seconds, c.offset) << c.text;
    }
}

TEST(IsoText, DatesIntegersAndTimestamps) {
    const std::pair<const char*, std::optional<IsoError>> dates[] = {
        {"2024-02-29", std::nullopt}, {"0000-02-29", std::nullopt}, {"2024-02-30", IsoError::DayRange},
        {"2023-13-01", IsoError::MonthRange}, {"2024-1-01", IsoError::TooShort}, {"2024-1-015", IsoError::BadMonth},
        {"2024/01/01", IsoError::BadDateSeparator}, {"2o24-01-01", IsoError::BadYear}, {"2024-01-0x", IsoError::BadDay},
        {"2024-01-01T10:00", std::nullopt},
    };
    for (const auto& [text, error] : dates) {
        std::expected<IsoDate, IsoError> d = parse_iso_date(text);
        EXPECT_EQ(d.has_value(), !error) << text;
        if (error && !d) {
            EXPECT_EQ(d.error(), *error) << text;
        }
    }
    EXPECT_EQ(parse_decimal_i64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_decimal_i64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_decimal_i64("007"), 7);
    for (const char* bad : {"", "-", "+", "9223372036854775808", "1_0", " 1", "1 "})
        EXPECT_FALSE(parse_decimal_i64(bad).has_value()) << bad;
    struct Stamp {
        int64_t n;
        std::optional<IsoError> error;
        int32_t year = 0;
        uint32_t month = 0, day = 0;
    };
    const Stamp stamps[] = {
        {86400, std::nullopt, 1970, 1, 2},
        {86401, IsoError::NotMidnight},
        {86'400'000, std::nullopt, 1972, 9, 27},
        {1'704'067'200'000, std::nullopt, 2024, 1, 1},
        {1'704'067'200'001, IsoError::NotMidnight},
        // Beyond 20,000,000,000 in magnitude the number counts milliseconds.
        {-62'167'219'200'000, std::nullopt, 0, 1, 1},
        {-62'167'219'200'000 - 86'400'000, IsoError::TimestampTooSmall},
        {253'402'300'800'000, IsoError::TimestampTooLarge},
        {-62'167'219'200, IsoError::NotMidnight},
        {INT64_MIN, IsoError::TimestampTooSmall},
    };
    for (const Stamp& s : stamps) {
        std::expected<IsoDate, IsoError> d = date_from_unix_text_value(s.n);
        if (s.error) {
            ASSERT_FALSE(d.has_value()) << s.n;
            EXPECT_EQ(d.error(), *s.error) << s.n;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << s.n;
        EXPECT_EQ(d->year, s.year) << s.n;
        EXPECT_EQ(d->month, s.month) << s.n;
        EXPECT_EQ(d->day, s.day) << s.n;
    }
}

// Day numbers both ways over whole 400-year cycles on either side of the epoch and of year 0,
// with each day one more than the last and the weekday turning once a day.
TEST(Civil, DayNumbersRoundTripAcrossCycles) {
    for (int64_t start : {-800 * 146097LL / 400, -719468LL - 146097, 0LL, 2932896LL - 146097}) {
        civil::Ymd last = civil::civil_from_days(start - 1);
        for (int64_t z = start; z < start + 146097; ++z) {
            const civil::Ymd d = civil::civil_from_days(z);
            ASSERT_EQ(civil::days_from_civil(d.year, d.month, d.day), z);
            const bool next_day = d.day == last.day + 1 && d.month == last.month && d.year == last.year;
            const bool next_month = d.day == 1 && last.day == civil::days_in_month(last.year, last.month) &&
                                    (d.month == last.month + 1 || (d.month == 1 && last.month == 12 && d.year == last.year + 1));
            ASSERT_TRUE(next_day || next_month) << z;
            ASSERT_EQ(civil::iso_weekday(z), civil::iso_weekday(z - 1) % 7 + 1);
            last = d;
        }
    }
    EXPECT_EQ(civil::ordinal_of(9999, 12, 31), 3652059);
    EXPECT_EQ(civil::civil_from_ordinal(3652060).year, 10000);
    EXPECT_EQ(civil::civil_from_ordinal(2147483647).year, 5879611);
}

}  // namespace
}  // namespace orvik
