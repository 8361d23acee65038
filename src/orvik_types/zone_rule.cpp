#include "orvik_types/zone_rule.h"

#include <date/date.h>

#include <chrono>

namespace orvik::types {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    bool done() const { return pos_ == s_.size(); }
    char peek() const { return done() ? '\0' : s_[pos_]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    // An abbreviation: three or more letters, or "<...>" holding letters, digits, '+' and '-'.
    std::optional<std::string> name() {
        size_t start = pos_;
        if (eat('<')) {
            while (!done() && (is_alpha(peek()) || is_digit(peek()) || peek() == '+' ||
                               peek() == '-')) {
                ++pos_;
            }
            std::string out(s_.substr(start + 1, pos_ - start - 1));
            if (!eat('>') || out.size() < 3) return std::nullopt;
            return out;
        }
        while (is_alpha(peek())) ++pos_;
        if (pos_ - start < 3) return std::nullopt;
        return std::string(s_.substr(start, pos_ - start));
    }

    std::optional<int> number(int max_digits, int max) {
        int value = 0;
        int digits = 0;
        while (is_digit(peek()) && digits < max_digits) {
            value = value * 10 + (s_[pos_++] - '0');
            ++digits;
        }
        if (digits == 0 || value > max) return std::nullopt;
        return value;
    }

    // [+-]h[h..][:mm[:ss]] in seconds; hours up to max_hours.
    std::optional<int32_t> clock(int max_hours) {
        int sign = 1;
        if (eat('-')) {
            sign = -1;
        } else {
            eat('+');
        }
        auto h = number(3, max_hours);
        if (!h) return std::nullopt;
        int32_t total = *h * 3600;
        if (eat(':')) {
            auto m = number(2, 59);
            if (!m) return std::nullopt;
            total += *m * 60;
            if (eat(':')) {
                auto sec = number(2, 59);
                if (!sec) return std::nullopt;
                total += *sec;
            }
        }
        return sign * total;
    }

    std::optional<ZoneRuleDate> date() {
        ZoneRuleDate d;
        if (eat('M')) {
            d.kind = ZoneRuleDate::Kind::MonthWeekDay;
            auto m = number(2, 12);
            if (!m || *m < 1 || !eat('.')) return std::nullopt;
            auto w = number(1, 5);
            if (!w || *w < 1 || !eat('.')) return std::nullopt;
            auto wd = number(1, 6);
            if (!wd) return std::nullopt;
            d.month = *m;
            d.week = *w;
            d.day = *wd;
        } else if (eat('J')) {
            d.kind = ZoneRuleDate::Kind::Julian;
            auto n = number(3, 365);
            if (!n || *n < 1) return std::nullopt;
            d.day = *n;
        } else {
            d.kind = ZoneRuleDate::Kind::ZeroBased;
            auto n = number(3, 365);
            if (!n) return std::nullopt;
            d.day = *n;
        }
        if (eat('/')) {
            auto t = clock(167);
            if (!t) return std::nullopt;
            d.time = *t;
        }
        return d;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

// Seconds from the epoch to local midnight of the rule's day in that year.
int64_t day_start(const ZoneRuleDate& d, int year) {
    using namespace date;
    sys_days day;
    switch (d.kind) {
        case ZoneRuleDate::Kind::Julian: {
            day = sys_days{date::year{year} / 1 / 1} + days{d.day - 1};
            if (date::year{year}.is_leap() && d.day >= 60) day += days{1};
            break;
        }
        case ZoneRuleDate::Kind::ZeroBased:
            day = sys_days{date::year{year} / 1 / 1} + days{d.day};
            break;
        case ZoneRuleDate::Kind::MonthWeekDay: {
            auto ym = date::year{year} / static_cast<unsigned>(d.month);
            weekday wd{static_cast<unsigned>(d.day)};
            if (d.week == 5) {
                day = sys_days{ym / wd[last]};
            } else {
                day = sys_days{ym / wd[static_cast<unsigned>(d.week)]};
            }
            break;
        }
    }
    return static_cast<int64_t>(day.time_since_epoch().count()) * 86400;
}

}  // namespace

std::optional<ZoneRule> parse_zone_rule(std::string_view text) {
    Cursor c(text);
    ZoneRule rule;
    auto std_name = c.name();
    if (!std_name) return std::nullopt;
    rule.std_name = std::move(*std_name);
    auto std_west = c.clock(24);
    if (!std_west) return std::nullopt;
    rule.std_offset = -*std_west;
    if (c.done()) return rule;
    auto dst_name = c.name();
    if (!dst_name) return std::nullopt;
    rule.has_dst = true;
    rule.dst_name = std::move(*dst_name);
    rule.dst_offset = rule.std_offset + 3600;
    if (c.peek() != ',') {
        auto dst_west = c.clock(24);
        if (!dst_west) return std::nullopt;
        rule.dst_offset = -*dst_west;
    }
    // A zone file always spells out its rule; a footer without one is not trusted.
    if (!c.eat(',')) return std::nullopt;
    auto start = c.date();
    if (!start || !c.eat(',')) return std::nullopt;
    auto end = c.date();
    if (!end || !c.done()) return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

ZoneRuleReading zone_rule_reading(const ZoneRule& rule, int64_t unix_seconds) {
    ZoneRuleReading standard{rule.std_name, rule.std_offset, false};
    if (!rule.has_dst) return standard;
    ZoneRuleReading daylight{rule.dst_name, rule.dst_offset, true};
    // Each year's daylight time runs from its start to its end, or to the next year's end
    // when the end comes first in the year (the southern hemisphere). A change near New Year,
    // or one whose time runs past midnight, can fall in another UTC year, so the neighbouring
    // years count too; spans that meet or overlap make daylight time all year.
    int year = static_cast<int>(date::year_month_day{date::floor<date::days>(
                                                         date::sys_seconds{std::chrono::seconds{
                                                             unix_seconds + rule.std_offset}})}
                                    .year());
    auto start_of = [&](int y) {
        return day_start(rule.start, y) + rule.start.time - rule.std_offset;
    };
    auto end_of = [&](int y) { return day_start(rule.end, y) + rule.end.time - rule.dst_offset; };
    for (int y = year - 2; y <= year + 1; ++y) {
        int64_t start = start_of(y);
        int64_t end = end_of(y);
        if (end <= start) end = end_of(y + 1);
        if (start <= unix_seconds && unix_seconds < end) return daylight;
    }
    return standard;
}

std::optional<std::string_view> zone_file_footer(std::string_view contents) {
    if (contents.size() < 6 || contents.substr(0, 4) != "TZif" || contents[4] < '2') {
        return std::nullopt;
    }
    if (contents.back() != '\n') return std::nullopt;
    std::string_view body = contents.substr(0, contents.size() - 1);
    size_t nl = body.rfind('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    return body.substr(nl + 1);
}

}  // namespace orvik::types
