// What the time module reports of the session's local zone: the standard and daylight readings
// of the zone in the year of the clock's current reading, and the display name of a zone
// reading (its abbreviation, else its offset from UTC).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvik_types/sandbox_policy.h"
#include "orvik_types/sandbox_time.h"

namespace orvik::types {

// The clock a date-time policy reads at once: the machine's clock, a fixed instant, or none when
// the host answers each reading (nothing is known before it does).
ClockPolicy clock_policy_of(const DateTimePolicy& policy);

// The standard and daylight readings of `zone` in the year of the clock's current reading (a
// fixed-offset zone reads the same whatever the year); none when the clock gives no reading or
// its year lies outside -9999 to 9999.
std::optional<ZoneYearProbe> time_zone_probe(const SandboxTimeZone& zone, const ClockPolicy& clock);

// The abbreviation when there is one; otherwise "UTC" for offset 0, else "UTC" with the sign,
// two-digit hours and minutes, and two-digit seconds when the offset has any ("UTC+05:30",
// "UTC-00:00:15").
std::string zone_display_name(int32_t offset_seconds, const std::optional<std::string>& abbreviation);

}  // namespace orvik::types
