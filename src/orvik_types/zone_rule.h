#pragma once
// The rule a zone file's footer gives for the instants after its last listed transition: a
// POSIX TZ string such as "EST5EDT,M3.2.0,M11.1.0", with the extension that transition times
// may be negative or exceed 24 hours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::types {

struct ZoneRuleDate {
    enum class Kind : uint8_t { Julian, ZeroBased, MonthWeekDay };
    Kind kind = Kind::MonthWeekDay;
    int day = 0;    // Julian: 1..365 (never Feb 29); ZeroBased: 0..365; MonthWeekDay: 0..6
    int month = 0;  // 1..12, MonthWeekDay only
    int week = 0;   // 1..5 (5 is the last), MonthWeekDay only
    int32_t time = 7200;  // seconds after local midnight, in the time in force before the change
};

struct ZoneRule {
    std::string std_name;
    int32_t std_offset = 0;  // seconds east of UTC
    bool has_dst = false;
    std::string dst_name;
    int32_t dst_offset = 0;
    ZoneRuleDate start, end;
};

struct ZoneRuleReading {
    std::string name;
    int32_t offset = 0;  // seconds east of UTC
    bool is_dst = false;

    bool operator==(const ZoneRuleReading&) const = default;
};

// None for a string that is not a well-formed rule (including an empty one).
std::optional<ZoneRule> parse_zone_rule(std::string_view text);
ZoneRuleReading zone_rule_reading(const ZoneRule& rule, int64_t unix_seconds);
// The footer of a binary zone file's contents, if it has one.
std::optional<std::string_view> zone_file_footer(std::string_view contents);

}  // namespace orvik::types
