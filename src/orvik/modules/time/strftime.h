// The one strftime engine of the date and time types and the time module. Two passes: the zone
// directives (%z, %:z, %Z) are replaced from the value's offset and zone name, then the rest of
// the format is printed over a broken-down civil value with English names and no locale. Every
// output grows in a buffer counted against the run's memory limit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/runtime/resource.h"

namespace orvik {

// What the printer reads: a proleptic Gregorian civil date and time (the year may lie in
// -9999..9999 for the time module's tuples).
struct CivilFields {
    int32_t year = 1900;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    int32_t nanosecond = 0;
};

// A value's zone for the first pass: its offset east of UTC and its optional name.
struct ZoneText {
    int32_t offset_seconds = 0;
    std::optional<std::string> name;
};

// The format with "%z" replaced by the offset without colons ("+0530", "-000015"), "%:z" by
// the offset with them and "%Z" by the zone's display name (every "%" in it doubled); each by
// nothing when there is no zone. None when the format holds no "%:", "%Z" or "%z" (then it is
// used as it is).
std::expected<std::optional<std::string>, RunError> expand_zone_directives(std::string_view format,
                                                                           const std::optional<ZoneText>& zone,
                                                                           ResourceTracker& tracker);

// The second pass: ValueError "Invalid format string" for "%#z" and for "%z"/"%Z" that reach
// it (with flags or the colon form); unknown directives are copied as they stand.
std::expected<std::string, RunError> format_strftime(const CivilFields& value, std::string_view format,
                                                     ResourceTracker& tracker);

// Both passes.
std::expected<std::string, RunError> strftime_text(const CivilFields& value, const std::optional<ZoneText>& zone,
                                                   std::string_view format, ResourceTracker& tracker);

// Shared calendar names ("Mon" .. "Sun" from Monday 0, "Jan" .. "Dec" from January 1).
std::string_view weekday_abbreviation(int weekday_monday0);
std::string_view month_abbreviation(int month);

}  // namespace orvik
