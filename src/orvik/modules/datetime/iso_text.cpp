#include "orvik/modules/datetime/iso_text.h"

#include "orvik/modules/datetime/civil.h"

namespace orvik {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
uint32_t value_of(char c) { return static_cast<uint32_t>(c - '0'); }
bool two_digits(std::string_view t, size_t at) { return at + 1 < t.size() && digit(t[at]) && digit(t[at + 1]); }
uint32_t two(std::string_view t, size_t at) { return value_of(t[at]) * 10 + value_of(t[at + 1]); }

}  // namespace

std::expected<IsoDate, IsoError> parse_iso_date(std::string_view t) {
    if (t.size() < 10) return std::unexpected(IsoError::TooShort);
    for (size_t i = 0; i < 4; ++i)
        if (!digit(t[i])) return std::unexpected(IsoError::BadYear);
    if (t[4] != '-') return std::unexpected(IsoError::BadDateSeparator);
    if (!two_digits(t, 5)) return std::unexpected(IsoError::BadMonth);
    if (t[7] != '-') return std::unexpected(IsoError::BadDateSeparator);
    if (!two_digits(t, 8)) return std::unexpected(IsoError::BadDay);
    IsoDate d;
    d.year = static_cast<int32_t>(value_of(t[0]) * 1000 + value_of(t[1]) * 100 + two(t, 2));
    d.month = two(t, 5);
    d.day = two(t, 8);
    if (d.month < 1 || d.month > 12) return std::unexpected(IsoError::MonthRange);
    if (d.day < 1 || d.day > civil::days_in_month(d.year, d.month)) return std::unexpected(IsoError::DayRange);
    return d;
}

std::expected<IsoTime, IsoError> parse_iso_time(std::string_view t, size_t p) {
    if (p > t.size() || t.size() - p < 5) return std::unexpected(IsoError::TooShort);
    if (!two_digits(t, p)) return std::unexpected(IsoError::BadHour);
    if (t[p + 2] != ':') return std::unexpected(IsoError::BadTimeSeparator);
    if (!two_digits(t, p + 3)) return std::unexpected(IsoError::BadMinute);
    IsoTime out;
    out.hour = two(t, p);
    out.minute = two(t, p + 3);
    if (out.hour > 23) return std::unexpected(IsoError::HourRange);
    if (out.minute > 59) return std::unexpected(IsoError::MinuteRange);
    size_t at = p + 5;
    if (at < t.size() && t[at] == ':') {
        if (!two_digits(t, at + 1)) return std::unexpected(IsoError::BadSecond);
        out.second = two(t, at + 1);
        if (out.second > 59) return std::unexpected(IsoError::SecondRange);
        at += 3;
        if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
            ++at;
            size_t n = 0;
            uint32_t fraction = 0;
            while (at < t.size() && digit(t[at])) {
                if (++n > 6) return std::unexpected(IsoError::FractionTooLong);
                fraction = fraction * 10 + value_of(t[at]);
                ++at;
            }
            if (n == 0) return std::unexpected(IsoError::FractionMissing);
            for (size_t k = n; k < 6; ++k) fraction *= 10;
            out.microsecond = fraction;
        }
    }
    if (at == t.size()) return out;
    int sign = 0;
    if (t[at] == 'Z' || t[at] == 'z') {
        if (at + 1 != t.size()) return std::unexpected(IsoError::ExtraCharacters);
        out.offset_seconds = 0;
        return out;
    }
    if (t[at] == '+') {
        sign = 1;
        at += 1;
    } else if (t[at] == '-') {
        sign = -1;
        at += 1;
    } else if (t.substr(at, 3) == "\xE2\x88\x92") {
        sign = -1;
        at += 3;
    } else {
        return std::unexpected(IsoError::BadOffsetStart);
    }
    if (!two_digits(t, at)) return std::unexpected(IsoError::BadOffsetHour);
    const uint32_t hours = two(t, at);
    at += 2;
    if (at < t.size() && t[at] == ':') ++at;
    if (!two_digits(t, at)) return std::unexpected(IsoError::BadOffsetMinute);
    const uint32_t minutes = two(t, at);
    at += 2;
    if (minutes > 59) return std::unexpected(IsoError::OffsetMinuteRange);
    const int32_t magnitude = static_cast<int32_t>(hours * 3600 + minutes * 60);
    if (magnitude >= 86'400) return std::unexpected(IsoError::OffsetRange);
    if (at != t.size()) return std::unexpected(IsoError::ExtraCharacters);
    out.offset_seconds = sign * magnitude;
    return out;
}

std::optional<int64_t> parse_decimal_i64(std::string_view t) {
    if (t.empty()) return std::nullopt;
    bool negative = false;
    size_t at = 0;
    if (t.size() >= 2 && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        at = 1;
    }
    if (at == t.size()) return std::nullopt;
    // Accumulated as a negative number, which reaches -2^63.
    int64_t acc = 0;
    for (; at < t.size(); ++at) {
        if (!digit(t[at])) return std::nullopt;
        if (__builtin_mul_overflow(acc, int64_t{10}, &acc) || __builtin_sub_overflow(acc, int64_t{value_of(t[at])}, &acc))
            return std::nullopt;
    }
    if (negative) return acc;
    if (acc == INT64_MIN) return std::nullopt;
    return -acc;
}

std::expected<IsoDate, IsoError> date_from_unix_text_value(int64_t n) {
    if (n == INT64_MIN) return std::unexpected(IsoError::TimestampTooSmall);
    int64_t seconds = n;
    int64_t sub = 0;
    if ((n < 0 ? -n : n) > 20'000'000'000LL) {
        seconds = civil::floor_div(n, 1000);
        sub = n - seconds * 1000;
    }
    if (seconds < -62'167'219'200LL) return std::unexpected(IsoError::TimestampTooSmall);
    if (seconds >= 253'402'300'800LL) return std::unexpected(IsoError::TimestampTooLarge);
    const int64_t days = civil::floor_div(seconds, 86'400);
    if (seconds - days * 86'400 != 0 || sub != 0) return std::unexpected(IsoError::NotMidnight);
    const civil::Ymd ymd = civil::civil_from_days(days);
    return IsoDate{static_cast<int32_t>(ymd.year), ymd.month, ymd.day};
}

}  // namespace orvik
