#include "orvik/modules/time/strptime.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "orvik/errors/exception_private.h"
#include "orvik/modules/datetime/civil.h"
#include "orvik_platform/panic.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool starts_with_nocase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != lower(word[i])) return false;
    return true;
}

// A format position that is white space in the sense of the "stray %" check: ASCII white space,
// or a Unicode space (the characters Python's str.isspace accepts above ASCII).
bool starts_with_white_space(std::string_view s) {
    if (s.empty()) return false;
    if (is_space(s[0]) || s[0] == '\x1c' || s[0] == '\x1d' || s[0] == '\x1e' || s[0] == '\x1f') return true;
    static constexpr std::string_view kSpaces[] = {
        "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
        "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
        "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    for (std::string_view sp : kSpaces)
        if (s.starts_with(sp)) return true;
    return false;
}

size_t utf8_length_at(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    return n <= s.size() ? n : 1;
}

constexpr std::string_view kLowerWeekdays[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
constexpr std::string_view kLowerMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};

// ---- A. the format check ----------------------------------------------------------------------

constexpr std::string_view kKept = "%ABGHIMPSUVWYZabdefjklmpuwyz";
constexpr std::string_view kModified = "CHIMSdempwy";

std::expected<std::string, RunError> expand_format(std::string_view format) {
    std::string out;
    out.reserve(format.size() + 8);
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && (std::string_view("#-0^_").find(format[j]) != std::string_view::npos || is_decimal_digit(format[j])))
            ++j;
        std::optional<char> modifier;
        if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) modifier = format[j++];
        const auto bad = [&](std::string_view directive) {
            return value_error(fmt::format("'{}' is a bad directive in format '{}'", directive, format));
        };
        if (j >= format.size() || starts_with_white_space(format.substr(j))) {
            if (!modifier) return std::unexpected(value_error(fmt::format("stray % in format '{}'", format)));
            return std::unexpected(bad(std::string(1, *modifier)));
        }
        const size_t length = utf8_length_at(format.substr(j));
        const std::string_view c = format.substr(j, length);
        if (!modifier && length == 1) {
            switch (c[0]) {
                case 'R': out += "%H:%M"; i = j + 1; continue;
                case 'T': case 'X': out += "%H:%M:%S"; i = j + 1; continue;
                case 'c': out += "%a %b %e %H:%M:%S %Y"; i = j + 1; continue;
                case 'r': out += "%I:%M:%S %p"; i = j + 1; continue;
                case 'x': out += "%m/%d/%y"; i = j + 1; continue;
                default: break;
            }
            if (kKept.find(c[0]) != std::string_view::npos) {
                out += '%';
                out += c[0];
                i = j + 1;
                continue;
            }
        }
        if (modifier == 'O' && length == 1 && kModified.find(c[0]) != std::string_view::npos) {
            out += "%O";
            out += c[0];
            i = j + 1;
            continue;
        }
        std::string directive;
        if (modifier) directive += *modifier;
        directive += c;
        return std::unexpected(bad(directive));
    }
    return out;
}

bool is_split(char c) { return std::string_view("HISZfpz").find(c) != std::string_view::npos; }

// The position of the next split directive at or after `from` in an expanded format, or npos.
size_t next_split(std::string_view format, size_t from) {
    for (size_t i = format.find('%', from); i != std::string_view::npos; i = format.find('%', i)) {
        if (i + 1 >= format.size()) return std::string_view::npos;
        const char c = format[i + 1];
        if (c == 'O') {
            i += 3;
            continue;
        }
        if (is_split(c)) return i;
        i += 2;
    }
    return std::string_view::npos;
}

// ---- the segment matcher ------------------------------------------------------------------------

struct DateFields {
    std::optional<int32_t> year, month, day, yday, iso_year, iso_week, week_u, week_w, weekday, hour, minute;
    std::optional<int32_t> hour12;
    std::optional<bool> pm;
};

// Reads 1..`max` digits as the longest value within [lo, hi]: `max` digits when they form one,
// else fewer, as the alternatives of a pattern are tried longest first.
std::optional<std::pair<int32_t, size_t>> digits_in(std::string_view t, size_t max, int32_t lo, int32_t hi) {
    for (size_t n = max; n >= 1; --n) {
        if (t.size() < n) continue;
        bool ok = true;
        int32_t v = 0;
        for (size_t k = 0; k < n; ++k) {
            ok &= is_decimal_digit(t[k]);
            v = v * 10 + (t[k] - '0');
        }
        if (ok && v >= lo && v <= hi) return std::pair{v, n};
    }
    return std::nullopt;
}

std::optional<std::pair<int32_t, size_t>> exact_digits(std::string_view t, size_t n) {
    if (t.size() < n) return std::nullopt;
    int32_t v = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!is_decimal_digit(t[k])) return std::nullopt;
        v = v * 10 + (t[k] - '0');
    }
    return std::pair{v, n};
}

// The name of `names` (full, or their first three letters) that the text starts with.
std::optional<std::pair<int32_t, size_t>> name_in(std::string_view t, const std::string_view (&names)[7], bool full) {
    for (int32_t k = 0; k < 7; ++k) {
        const std::string_view n = full ? names[k] : names[k].substr(0, 3);
        if (starts_with_nocase(t, n)) return std::pair{k, n.size()};
    }
    return std::nullopt;
}
std::optional<std::pair<int32_t, size_t>> month_in(std::string_view t, bool full) {
    for (int32_t k = 0; k < 12; ++k) {
        const std::string_view n = full ? kLowerMonths[k] : kLowerMonths[k].substr(0, 3);
        if (starts_with_nocase(t, n)) return std::pair{k + 1, n.size()};
    }
    return std::nullopt;
}

// Matches the whole of `format` against the start of `text`; the bytes consumed, or none.
std::optional<size_t> match_segment(std::string_view format, std::string_view text, DateFields* fields) {
    size_t t = 0;
    DateFields scratch;
    DateFields& f = fields ? *fields : scratch;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (is_space(c)) {
            while (i < format.size() && is_space(format[i])) ++i;
            while (t < text.size() && is_space(text[t])) ++t;
            continue;
        }
        if (c != '%') {
            if (t >= text.size() || text[t] != c) return std::nullopt;
            ++i;
            ++t;
            continue;
        }
        const char d = format[i + 1];
        i += 2;
        const std::string_view rest = text.substr(t);
        std::optional<std::pair<int32_t, size_t>> got;
        switch (d) {
            case '%':
                if (rest.empty() || rest[0] != '%') return std::nullopt;
                ++t;
                continue;
            case 'O': return std::nullopt;  // no directive of the "O" modifier matches
            case 'Y': {
                size_t sign = (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) ? 1 : 0;
                got = exact_digits(rest.substr(sign), 4);
                if (!got) return std::nullopt;
                f.year = sign && rest[0] == '-' ? -got->first : got->first;
                t += sign + got->second;
                continue;
            }
            case 'G':
                got = exact_digits(rest, 4);
                if (!got) return std::nullopt;
                f.iso_year = got->first;
                t += got->second;
                continue;
            case 'y':
                got = exact_digits(rest, 2);
                if (!got) return std::nullopt;
                f.year = got->first + (got->first <= 68 ? 2000 : 1900);
                t += 2;
                continue;
            case 'm': got = digits_in(rest, 2, 1, 12); if (got) f.month = got->first; break;
            case 'd': case 'e': {
                size_t lead = !rest.empty() && rest[0] == ' ' ? 1 : 0;
                got = lead ? digits_in(rest.substr(1), 1, 1, 9) : digits_in(rest, 2, 1, 31);
                if (!got) return std::nullopt;
                f.day = got->first;
                t += lead + got->second;
                continue;
            }
            case 'j': got = digits_in(rest, 3, 1, 366); if (got) f.yday = got->first; break;
            case 'V': got = digits_in(rest, 2, 1, 53); if (got) f.iso_week = got->first; break;
            case 'U': got = digits_in(rest, 2, 0, 53); if (got) f.week_u = got->first; break;
            case 'W': got = digits_in(rest, 2, 0, 53); if (got) f.week_w = got->first; break;
            case 'u': got = digits_in(rest, 1, 1, 7); if (got) f.weekday = got->first - 1; break;
            case 'w': got = digits_in(rest, 1, 0, 6); if (got) f.weekday = (got->first + 6) % 7; break;
            case 'M': got = digits_in(rest, 2, 0, 59); if (got) f.minute = got->first; break;
            case 'a': got = name_in(rest, kLowerWeekdays, false); if (got) f.weekday = got->first; break;
            case 'A': got = name_in(rest, kLowerWeekdays, true); if (got) f.weekday = got->first; break;
            case 'b': got = month_in(rest, false); if (got) f.month = got->first; break;
            case 'B': got = month_in(rest, true); if (got) f.month = got->first; break;
            case 'k': case 'l': {
                size_t lead = !rest.empty() && rest[0] == ' ' ? 1 : 0;
                got = d == 'k' ? digits_in(rest.substr(lead), lead ? 1 : 2, 0, 23)
                               : digits_in(rest.substr(lead), lead ? 1 : 2, 1, 12);
                if (!got) return std::nullopt;
                if (d == 'k') {
                    f.hour = got->first;
                    f.hour12.reset();
                } else {
                    f.hour12 = got->first;
                }
                t += lead + got->second;
                continue;
            }
            case 'P':
                if (rest.size() < 2 || (lower(rest[0]) != 'a' && lower(rest[0]) != 'p') || lower(rest[1]) != 'm')
                    return std::nullopt;
                f.pm = lower(rest[0]) == 'p';
                t += 2;
                continue;
            default: return std::nullopt;
        }
        if (!got) return std::nullopt;
        t += got->second;
    }
    return t;
}

// ---- D. the field readers --------------------------------------------------------------------------

struct Field {
    size_t length = 0;
    std::optional<size_t> alternative;
};

std::optional<Field> read_field(char d, std::string_view t, const std::vector<std::string>& zone_names) {
    if (t.empty()) return std::nullopt;
    const auto two = [&](size_t at) -> std::optional<int> {
        if (t.size() < at + 2 || !is_decimal_digit(t[at]) || !is_decimal_digit(t[at + 1])) return std::nullopt;
        return (t[at] - '0') * 10 + (t[at + 1] - '0');
    };
    switch (d) {
        case 'H': case 'I': {
            const int lo = d == 'H' ? 0 : 1, hi = d == 'H' ? 23 : 12;
            if (t[0] == ' ') {
                if (t.size() < 2 || !is_decimal_digit(t[1]) || (d == 'I' && t[1] == '0')) return std::nullopt;
                return Field{2, std::nullopt};
            }
            if (std::optional<int> v = two(0); v && *v >= lo && *v <= hi) {
                std::optional<size_t> alt;
                if (d == 'H' || t[0] != '0') alt = 1;
                return Field{2, alt};
            }
            if (!is_decimal_digit(t[0]) || (d == 'I' && t[0] == '0')) return std::nullopt;
            return Field{1, std::nullopt};
        }
        case 'S':
            if (std::optional<int> v = two(0); v && *v <= 61) return Field{2, 1};
            if (!is_decimal_digit(t[0])) return std::nullopt;
            return Field{1, std::nullopt};
        case 'f': {
            size_t n = 0;
            while (n < t.size() && n < 6 && is_decimal_digit(t[n])) ++n;
            if (n == 0) return std::nullopt;
            return Field{n, n > 1 ? std::optional<size_t>(n - 1) : std::nullopt};
        }
        case 'p':
            if (t.size() < 2 || (lower(t[0]) != 'a' && lower(t[0]) != 'p') || lower(t[1]) != 'm') return std::nullopt;
            return Field{2, std::nullopt};
        case 'Z': {
            size_t best = 0;
            for (std::string_view n : {std::string_view("UTC"), std::string_view("GMT")})
                if (starts_with_nocase(t, n)) best = std::max(best, n.size());
            for (const std::string& n : zone_names)
                if (!n.empty() && starts_with_nocase(t, n)) best = std::max(best, n.size());
            if (best == 0) return std::nullopt;
            return Field{best, std::nullopt};
        }
        case 'z': {
            std::optional<OffsetField> o = parse_utc_offset_field(t);
            if (!o) return std::nullopt;
            if (o->has_seconds) return Field{o->length, o->length_without_seconds};
            return Field{o->length, std::nullopt};
        }
        default: ORVIK_UNREACHABLE("split directive {}", d);
    }
}

// ---- C. the search --------------------------------------------------------------------------------

struct Choice {
    size_t segment_start = 0, segment_length = 0;
    size_t format_after = 0;
    size_t text_at_segment = 0;
    size_t field_start = 0;
    size_t field_length = 0;
    std::optional<size_t> alternative;
    char directive = 0;
};

// The states that failed: (format length remaining << 32 | text position), open addressing,
// grown under the memory limit.
class FailedStates {
public:
    explicit FailedStates(ResourceTracker& tracker) : tracker_(tracker) {}
    bool contains(uint64_t key) const {
        if (slots_.empty()) return false;
        for (size_t i = hash(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == kEmpty) return false;
            if (slots_[i] == key) return true;
        }
    }
    std::optional<ResourceError> insert(uint64_t key) {
        if ((count_ + 1) * 2 > slots_.size()) {
            const size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
            if (auto e = tracker_.check_memory(capacity * sizeof(uint64_t))) return e;
            std::vector<uint64_t> old = std::exchange(slots_, std::vector<uint64_t>(capacity, kEmpty));
            count_ = 0;
            for (uint64_t k : old)
                if (k != kEmpty) place(k);
        }
        place(key);
        return std::nullopt;
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t{0};
    static size_t hash(uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
    void place(uint64_t key) {
        for (size_t i = hash(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == key) return;
            if (slots_[i] == kEmpty) {
                slots_[i] = key;
                ++count_;
                return;
            }
        }
    }
    ResourceTracker& tracker_;
    std::vector<uint64_t> slots_;
    size_t count_ = 0;
};

uint64_t state_key(size_t format_remaining, size_t text_position) {
    return (static_cast<uint64_t>(format_remaining) << 32) | static_cast<uint64_t>(text_position);
}

// ---- 31.125: the resolution ----------------------------------------------------------------------------

int64_t days_of(int64_t y, uint32_t m, uint32_t d) { return civil::days_from_civil(y, m, d); }

constexpr int64_t kFirstDay = civil::days_from_civil(-9999, 1, 1);
constexpr int64_t kLastDay = civil::days_from_civil(9999, 12, 31);

std::expected<StrptimeResult, RunError> resolve(std::string_view text, std::string_view caller_format,
                                                std::string_view format, const std::vector<Choice>& stack,
                                                size_t final_start, size_t final_text_start, size_t final_consumed) {
    const auto mismatch = [&] {
        return value_error(fmt::format("time data {} does not match format {}", types::str_repr_string(text),
                                       types::str_repr_string(caller_format)));
    };
    const size_t end = final_text_start + final_consumed;
    if (end < text.size()) return std::unexpected(value_error(fmt::format("unconverted data remains: {}", text.substr(end))));
    // Rebuild with every split field as "@" on both sides, reading the fields.
    std::string rebuilt_format, rebuilt_text;
    enum class Clock : uint8_t { None, H24, H12 } clock = Clock::None;
    int32_t clock_hour = 0;
    bool pm = false;
    std::optional<int32_t> second;
    std::optional<uint32_t> fraction;
    std::optional<int32_t> offset;
    std::optional<std::string> inconsistent;
    for (const Choice& c : stack) {
        rebuilt_format += format.substr(c.segment_start, c.segment_length);
        rebuilt_text += text.substr(c.text_at_segment, c.field_start - c.text_at_segment);
        const std::string_view field = text.substr(c.field_start, c.field_length);
        const auto number = [](std::string_view s) {
            int32_t v = 0;
            for (char ch : s)
                if (is_decimal_digit(ch)) v = v * 10 + (ch - '0');
            return v;
        };
        switch (c.directive) {
            case 'H': clock = Clock::H24; clock_hour = number(field); break;
            case 'I': clock = Clock::H12; clock_hour = number(field); break;
            case 'S': second = number(field); break;
            case 'f': {
                uint32_t v = static_cast<uint32_t>(number(field));
                for (size_t k = field.size(); k < 9; ++k) v *= 10;
                fraction = v;
                break;
            }
            case 'p': pm = lower(field[0]) == 'p'; break;
            case 'Z': break;
            case 'z': {
                std::optional<OffsetField> o = parse_utc_offset_field(field);
                ORVIK_ASSERT(o);
                offset = o->offset_seconds;
                if (c.field_length == o->length && o->has_seconds && !o->colons_consistent) inconsistent = std::string(field);
                break;
            }
            default: break;
        }
        rebuilt_format += '@';
        rebuilt_text += '@';
    }
    rebuilt_format += format.substr(final_start);
    rebuilt_text += text.substr(final_text_start, final_consumed);
    if (inconsistent) return std::unexpected(value_error(fmt::format("Inconsistent use of : in {}", *inconsistent)));
    DateFields f;
    std::optional<size_t> consumed = match_segment(rebuilt_format, rebuilt_text, &f);
    if (!consumed || *consumed != rebuilt_text.size()) return std::unexpected(mismatch());

    StrptimeResult r;
    int32_t hour = 0;
    if (clock == Clock::H24) hour = clock_hour;
    else if (clock == Clock::H12) hour = (pm ? 12 : 0) + clock_hour % 12;
    else if (f.hour12) hour = (f.pm.value_or(false) ? 12 : 0) + *f.hour12 % 12;
    else if (f.hour) hour = *f.hour;
    const int32_t minute = f.minute.value_or(0);
    if (hour > 23 || minute > 59) platform::panic("parser validates clock components");
    r.hour = static_cast<uint8_t>(hour);
    r.minute = static_cast<uint8_t>(minute);
    r.second_as_parsed = static_cast<uint8_t>(second.value_or(0));
    r.second = static_cast<uint8_t>(std::min(second.value_or(0), 59));
    r.nanosecond = fraction.value_or(0);
    r.utc_offset = offset;

    // The date.
    const int32_t year = f.year.value_or(1900);
    enum class Path : uint8_t { A, B, C, Default } path;
    if (f.iso_year) path = Path::A;
    else if (f.weekday) path = f.week_u ? Path::A : f.yday ? Path::B : f.week_w ? Path::C : Path::Default;
    else path = f.yday ? Path::B : Path::Default;
    if (path == Path::A) path = f.yday ? Path::B : Path::C;
    const auto take_days = [&](int64_t days) -> std::expected<StrptimeResult, RunError> {
        if (days < kFirstDay || days > kLastDay) return std::unexpected(mismatch());
        const civil::Ymd ymd = civil::civil_from_days(days);
        r.year = static_cast<int32_t>(ymd.year);
        r.month = static_cast<uint8_t>(ymd.month);
        r.day = static_cast<uint8_t>(ymd.day);
        return r;
    };
    switch (path) {
        case Path::B:
            if (year < -9999 || year > 9999) return std::unexpected(mismatch());
            return take_days(days_of(year, 1, 1) + *f.yday - 1);
        case Path::C: {
            if (year < -9999 || year > 9999) return std::unexpected(mismatch());
            if (f.month && f.day) {
                if (*f.month < 1 || *f.month > 12 || *f.day < 1 ||
                    *f.day > static_cast<int32_t>(civil::days_in_month(year, static_cast<uint32_t>(*f.month))))
                    return std::unexpected(mismatch());
                const int64_t days = days_of(year, static_cast<uint32_t>(*f.month), static_cast<uint32_t>(*f.day));
                if (f.weekday && static_cast<int32_t>(civil::iso_weekday(days)) - 1 != *f.weekday)
                    return std::unexpected(mismatch());
                return take_days(days);
            }
            if (f.iso_year) {
                if (!f.iso_week || !f.weekday) return std::unexpected(mismatch());
                const int64_t jan4 = days_of(*f.iso_year, 1, 4);
                const int64_t week1 = jan4 - (static_cast<int64_t>(civil::iso_weekday(jan4)) - 1);
                return take_days(week1 + int64_t{*f.iso_week - 1} * 7 + *f.weekday);
            }
            if (!f.weekday || (!f.week_u && !f.week_w)) return std::unexpected(mismatch());
            const bool monday_first = !f.week_u;
            const int32_t week = f.week_u ? *f.week_u : *f.week_w;
            const int64_t jan1 = days_of(year, 1, 1);
            int first_weekday = static_cast<int>(civil::iso_weekday(jan1)) - 1;
            int day_of_week = *f.weekday;
            if (!monday_first) {
                first_weekday = (first_weekday + 1) % 7;
                day_of_week = (day_of_week + 1) % 7;
            }
            const int week0_length = (7 - first_weekday) % 7;
            const int64_t julian = week == 0 ? 1 + day_of_week - first_weekday
                                             : 1 + week0_length + 7 * int64_t{week - 1} + day_of_week;
            return take_days(jan1 + julian - 1);
        }
        default: {
            const int32_t month = f.month.value_or(1), day = f.day.value_or(1);
            if (year < 1 || year > 9999) return std::unexpected(value_error(fmt::format("year must be in 1..9999, not {}", year)));
            if (month < 1 || month > 12) return std::unexpected(value_error(fmt::format("month must be in 1..12, not {}", month)));
            const auto length = static_cast<int32_t>(civil::days_in_month(year, static_cast<uint32_t>(month)));
            if (day < 1 || day > length)
                return std::unexpected(value_error(
                    fmt::format("day {} must be in range 1..{} for month {} in year {}", day, length, month, year)));
            r.year = year;
            r.month = static_cast<uint8_t>(month);
            r.day = static_cast<uint8_t>(day);
            return r;
        }
    }
}

}  // namespace

std::optional<OffsetField> parse_utc_offset_field(std::string_view t) {
    if (t.empty()) return std::nullopt;
    if (t[0] == 'Z') return OffsetField{0, 1, 1, false, true};
    if (t[0] != '+' && t[0] != '-') return std::nullopt;
    const auto two = [&](size_t at) -> std::optional<int> {
        if (t.size() < at + 2 || !is_decimal_digit(t[at]) || !is_decimal_digit(t[at + 1])) return std::nullopt;
        return (t[at] - '0') * 10 + (t[at + 1] - '0');
    };
    std::optional<int> hours = two(1);
    if (!hours) return std::nullopt;
    size_t p = 3;
    const bool first_colon = p < t.size() && t[p] == ':';
    if (first_colon) ++p;
    std::optional<int> minutes = two(p);
    if (!minutes || *minutes >= 60) return std::nullopt;
    p += 2;
    OffsetField o;
    o.length_without_seconds = p;
    o.length = p;
    int seconds = 0;
    if (p < t.size()) {
        size_t q = p;
        const bool second_colon = t[q] == ':';
        if (second_colon) ++q;
        if (std::optional<int> s = two(q); s && *s < 60) {
            seconds = *s;
            o.has_seconds = true;
            o.length = q + 2;
            o.colons_consistent = first_colon == second_colon;
        }
    }
    const int sign = t[0] == '-' ? -1 : 1;
    o.offset_seconds = sign * (*hours * 3600 + *minutes * 60 + seconds);
    return o;
}

bool format_uses_zone_name(std::string_view format) {
    std::expected<std::string, RunError> expanded = expand_format(format);
    if (!expanded) return false;
    for (size_t i = expanded->find('%'); i != std::string::npos && i + 1 < expanded->size(); i = expanded->find('%', i + 2))
        if ((*expanded)[i + 1] == 'Z') return true;
    return false;
}

std::expected<StrptimeResult, RunError> strptime_parse(std::string_view text, std::string_view caller_format,
                                                       const std::vector<std::string>& zone_names,
                                                       ResourceTracker& tracker) {
    if (auto e = tracker.check_memory(caller_format.size() * 2 + 64)) return std::unexpected(resource_error_into_exception(*e));
    std::expected<std::string, RunError> expanded = expand_format(caller_format);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    const std::string_view format = *expanded;
    FailedStates failed(tracker);
    std::vector<Choice> stack;
    size_t fpos = 0, tpos = 0;
    uint64_t steps = 0;
    const auto memory = [](const ResourceError& e) { return std::unexpected(resource_error_into_exception(e)); };
    while (true) {
        if (++steps % 64 == 0)
            if (auto e = tracker.check_time()) return std::unexpected(resource_error_into_exception(*e));
        bool ok = false;
        if (!failed.contains(state_key(format.size() - fpos, tpos))) {
            const size_t split = next_split(format, fpos);
            if (split == std::string_view::npos) {
                if (std::optional<size_t> consumed = match_segment(format.substr(fpos), text.substr(tpos), nullptr))
                    return resolve(text, caller_format, format, stack, fpos, tpos, *consumed);
            } else if (std::optional<size_t> consumed =
                           match_segment(format.substr(fpos, split - fpos), text.substr(tpos), nullptr)) {
                const size_t field_start = tpos + *consumed;
                const char directive = format[split + 1];
                if (std::optional<Field> field = read_field(directive, text.substr(field_start), zone_names)) {
                    if (stack.size() == stack.capacity())
                        if (auto e = tracker.check_memory(std::max<size_t>(8, stack.capacity() * 2) * sizeof(Choice)))
                            return memory(*e);
                    stack.push_back(Choice{fpos, split - fpos, split + 2, tpos, field_start, field->length,
                                           field->alternative, directive});
                    fpos = split + 2;
                    tpos = field_start + field->length;
                    ok = true;
                }
            }
        }
        if (ok) continue;
        // Backtrack.
        if (auto e = failed.insert(state_key(format.size() - fpos, tpos))) return memory(*e);
        while (!stack.empty() && !stack.back().alternative) {
            const Choice& c = stack.back();
            if (auto e = failed.insert(state_key(format.size() - c.segment_start, c.text_at_segment))) return memory(*e);
            stack.pop_back();
        }
        if (stack.empty())
            return std::unexpected(value_error(fmt::format("time data {} does not match format {}", types::str_repr_string(text),
                                                           types::str_repr_string(caller_format))));
        Choice& top = stack.back();
        top.field_length = *top.alternative;
        top.alternative = top.directive == 'f' && top.field_length > 1 ? std::optional<size_t>(top.field_length - 1) : std::nullopt;
        tpos = top.field_start + top.field_length;
        fpos = top.format_after;
    }
}

}  // namespace orvik
