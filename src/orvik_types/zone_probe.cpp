#include "orvik_types/zone_probe.h"

#include <cstdlib>

#include <fmt/format.h>

namespace orvik::types {

ClockPolicy clock_policy_of(const DateTimePolicy& policy) {
    if (const auto* fixed = std::get_if<policy::FixedDateTime>(&policy))
        return ClockPolicy{ClockPolicy::Kind::Fixed, fixed->unix_seconds, fixed->microsecond};
    if (std::holds_alternative<policy::CallHost>(policy)) return ClockPolicy{ClockPolicy::Kind::Unavailable};
    return ClockPolicy{ClockPolicy::Kind::Real};
}

std::optional<ZoneYearProbe> time_zone_probe(const SandboxTimeZone& zone, const ClockPolicy& clock) {
    const std::optional<CivilDateTime> now = clock_now(clock);
    if (!now || now->year < -9999 || now->year > 9999) return std::nullopt;
    return zone_year_probe(zone, now->year);
}

std::string zone_display_name(int32_t offset_seconds, const std::optional<std::string>& abbreviation) {
    if (abbreviation) return *abbreviation;
    if (offset_seconds == 0) return "UTC";
    const char sign = offset_seconds < 0 ? '-' : '+';
    const int64_t magnitude = std::llabs(static_cast<int64_t>(offset_seconds));
    const int64_t hours = magnitude / 3600;
    const int64_t minutes = magnitude / 60 % 60;
    const int64_t seconds = magnitude % 60;
    if (seconds != 0) return fmt::format("UTC{}{:02}:{:02}:{:02}", sign, hours, minutes, seconds);
    return fmt::format("UTC{}{:02}:{:02}", sign, hours, minutes);
}

}  // namespace orvik::types
