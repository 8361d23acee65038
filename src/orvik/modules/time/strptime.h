// The interpreter's own strptime: the format is checked and expanded, the clock and zone fields
// (%H %I %S %f %p %Z %z) are read by readers that may take several lengths, everything between
// them is matched by the segment matcher, and a depth-first search over the readers' choices,
// with a set of the states known to fail, finds the match; the date is then resolved from the
// fields that were given (default year 1900). Serves datetime.strptime and time.strptime.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/runtime/resource.h"

namespace orvik {

struct StrptimeResult {
    int32_t year = 1900;  // -9999..9999 when it came from a day of the year or a week date
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;            // a parsed 60 or 61 becomes 59
    uint32_t nanosecond = 0;
    uint8_t second_as_parsed = 0;  // the %S value as read (0 without %S)
    std::optional<int32_t> utc_offset;
};

// `zone_names`: the local zone names %Z accepts besides "UTC" and "GMT" (the caller works them
// out from the session's clock and zone, and only when `format_uses_zone_name` says so).
std::expected<StrptimeResult, RunError> strptime_parse(std::string_view text, std::string_view format,
                                                       const std::vector<std::string>& zone_names,
                                                       ResourceTracker& tracker);

// Whether the format, once expanded, holds "%Z" (so the caller need not read the clock otherwise).
bool format_uses_zone_name(std::string_view format);

// The %z reader: "Z", or a sign, two digits of hours, an optional ":", two digits of minutes,
// and optionally (":" and) two digits of seconds.
struct OffsetField {
    int32_t offset_seconds = 0;
    size_t length = 0;                 // with the seconds, when read
    size_t length_without_seconds = 0;
    bool has_seconds = false;
    bool colons_consistent = true;
};
std::optional<OffsetField> parse_utc_offset_field(std::string_view text);

}  // namespace orvik
