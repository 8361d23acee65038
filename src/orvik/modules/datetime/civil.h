// The proleptic Gregorian calendar as day numbers: days since 1970-01-01 to and from a civil
// date, ordinals (0001-01-01 is day 1), weekdays and month lengths. Exact over the whole 64-bit
// day range the callers use (the 400-year cycle of 146,097 days).
#pragma once

#include <cstdint>

namespace orvik::civil {

struct Ymd {
    int64_t year = 1;
    uint32_t month = 1;
    uint32_t day = 1;
};

constexpr bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr uint32_t days_in_month(int64_t y, uint32_t m) {
    constexpr uint8_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kLengths[m - 1];
}

constexpr int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days from 1970-01-01 to the date (negative before it).
constexpr int64_t days_from_civil(int64_t y, uint32_t m, uint32_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (static_cast<int64_t>(m) + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + static_cast<int64_t>(d) - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr Ymd civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 1970-01-01 is ordinal 719,163.
inline constexpr int64_t kEpochOrdinal = 719163;
inline constexpr int64_t kMaxOrdinal = 3652059;  // 9999-12-31

constexpr int64_t ordinal_of(int64_t y, uint32_t m, uint32_t d) { return days_from_civil(y, m, d) + kEpochOrdinal; }
constexpr Ymd civil_from_ordinal(int64_t n) { return civil_from_days(n - kEpochOrdinal); }

// Monday 1 to Sunday 7.
constexpr uint32_t iso_weekday(int64_t days_since_epoch) {
    // 1970-01-01 was a Thursday (4).
    int64_t w = (days_since_epoch + 3) % 7;
    if (w < 0) w += 7;
    return static_cast<uint32_t>(w + 1);
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(ordinal_of(1, 1, 1) == 1);
static_assert(ordinal_of(9999, 12, 31) == kMaxOrdinal);
static_assert(iso_weekday(days_from_civil(2024, 1, 1)) == 1);

}  // namespace orvik::civil
