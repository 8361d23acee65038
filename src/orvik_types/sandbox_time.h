// The sandbox's view of time: what "now" is under the configured clock policy, civil times at a
// zone, zone names and offsets (the time module's tzname, timezone, altzone and daylight), zones
// by name, exact durations from float seconds, and civil steps by whole seconds. Zone rules come
// from the system's time-zone database (`zone_file.h`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvik::types {

class ZoneFile;

// A civil date and time without a zone; results of this file lie in the years 1 to 9999.
struct CivilDateTime {
    int32_t year = 1;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint32_t nanosecond = 0;
    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// An instant: seconds since 1970-01-01 UTC and a nanosecond part.
struct Instant {
    int64_t unix_seconds = 0;
    uint32_t nanos = 0;
};

struct ClockPolicy {
    enum class Kind : uint8_t { Real, Unavailable, Fixed };
    Kind kind = Kind::Real;
    int64_t unix_seconds = 0;  // for `Fixed`
    uint32_t microsecond = 0;  // for `Fixed`; must be below 1,000,000
};

// A zone of the time-zone database, with its canonical name.
struct DatabaseZone {
    const ZoneFile* zone = nullptr;
    std::string name;
};
// A zone with a fixed offset (east of UTC) and an optional name.
struct ExplicitZone {
    int32_t offset_seconds = 0;
    std::optional<std::string> name;
};
using SandboxTimeZone = std::variant<DatabaseZone, ExplicitZone>;

struct ZoneReading {
    std::optional<std::string> name;  // the zone's abbreviation at the instant
    int32_t offset_seconds = 0;
    bool is_dst = false;
    friend bool operator==(const ZoneReading&, const ZoneReading&) = default;
};

struct ZoneYearProbe {
    ZoneReading standard;
    ZoneReading daylight;
    bool has_daylight = false;
};

std::optional<CivilDateTime> clock_now(const ClockPolicy& policy);
std::optional<CivilDateTime> civil_at_zone(Instant instant, const SandboxTimeZone& zone);
// The reading at the civil date-time taken as the zone's wall time.
ZoneReading zone_reading(const SandboxTimeZone& zone, const CivilDateTime& civil);
std::optional<ZoneYearProbe> zone_year_probe(const SandboxTimeZone& zone,
                                             std::optional<int64_t> year);
// The zone of that name, or the name handed back when it is refused. Names are matched only
// against the database's own list of zones, never used as a path.
std::expected<DatabaseZone, std::string> zone_from_name(std::string_view name);
std::expected<DatabaseZone, std::string> timezone_from_owned_name(std::string name);

// The civil time of an instant in UTC, or nothing outside the years 1 to 9999.
std::optional<CivilDateTime> civil_from_instant(Instant instant);

struct Duration {
    uint64_t secs = 0;
    uint32_t nanos = 0;  // below 1,000,000,000
    friend bool operator==(const Duration&, const Duration&) = default;
};

enum class DurationError : uint8_t { NotANumber, Negative, TooLarge };

// Exact: the fraction is rounded to the nearest nanosecond (ties to even) from the float's binary
// value; at most 9223372036.854774 seconds.
std::expected<Duration, DurationError> duration_from_secs_f64(double seconds);

std::optional<CivilDateTime> datetime_add_seconds(const CivilDateTime& civil, int32_t seconds);

}  // namespace orvik::types
