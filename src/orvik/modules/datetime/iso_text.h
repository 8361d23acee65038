// The ISO date and time text of fromisoformat: YYYY-MM-DD, HH:MM[:SS[.f{1,6}]] with an optional
// offset (Z, z, +HH:MM, +HHMM, a minus or U+2212), and the integer Unix timestamp fallback of
// the date forms. Each failure is a code; the callers turn every one into their one message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace orvik {

enum class IsoError : uint8_t {
    TooShort = 1,
    ExtraCharacters = 2,
    BadDateSeparator = 3,
    BadYear = 5,
    BadMonth = 6,
    BadDay = 7,
    BadTimeSeparator = 8,
    BadHour = 9,
    BadMinute = 10,
    BadSecond = 11,
    BadOffsetStart = 13,
    BadOffsetHour = 14,
    BadOffsetMinute = 15,
    OffsetMinuteRange = 16,
    OffsetRange = 17,
    MonthRange = 20,
    DayRange = 21,
    HourRange = 22,
    MinuteRange = 23,
    SecondRange = 24,
    FractionTooLong = 25,
    FractionMissing = 26,
    TimestampTooSmall = 37,
    TimestampTooLarge = 38,
    NotMidnight = 39,
    NotAnInteger = 40,
};

struct IsoDate {
    int32_t year = 0;
    uint32_t month = 1, day = 1;
};

struct IsoTime {
    uint32_t hour = 0, minute = 0, second = 0, microsecond = 0;
    std::optional<int32_t> offset_seconds;
};

// Bytes 0 to 9 only; what follows is the caller's.
std::expected<IsoDate, IsoError> parse_iso_date(std::string_view text);
// From `start` to the end of the text, all of it.
std::expected<IsoTime, IsoError> parse_iso_time(std::string_view text, size_t start);
std::optional<int64_t> parse_decimal_i64(std::string_view text);
// The UTC date of a whole-day Unix timestamp: seconds up to 20,000,000,000 in magnitude,
// milliseconds beyond.
std::expected<IsoDate, IsoError> date_from_unix_text_value(int64_t n);

}  // namespace orvik
