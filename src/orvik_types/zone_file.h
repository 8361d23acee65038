#pragma once
// Zones of the system's time-zone database, read from their binary zone files (the TZif format
// of /usr/share/zoneinfo): the listed transitions with the local time type each one starts, and
// the footer's rule for the instants after the last of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik_types/zone_rule.h"

namespace orvik::types {

// Offsets beyond a day and two hours are not local times (the largest in use is 14 hours).
inline constexpr int32_t kMaxLocalOffset = 93'599;

struct ZoneTimeType {
    int32_t offset = 0;  // seconds east of UTC
    bool is_dst = false;
    std::string abbreviation;
};

// One period of a zone's table: from `begin` (none: since ever) to the next period's begin.
struct ZonePeriod {
    std::optional<int64_t> begin;
    const ZoneTimeType* type = nullptr;
    bool last = false;  // open-ended: the footer's rule, if any, governs it
};

class ZoneFile {
public:
    // None for contents that are not a well-formed zone file of version 2 or later.
    static std::optional<ZoneFile> parse(std::string_view contents);

    // The period in force at an instant (seconds since the epoch).
    ZonePeriod period_at(int64_t unix_seconds) const;
    // The instant of a wall time under the table: the earlier of two when the clock was set
    // back; the instant of the change when the clock skipped it.
    int64_t wall_to_instant(int64_t wall_seconds) const;
    const ZoneRule* footer() const { return footer_ ? &*footer_ : nullptr; }

private:
    std::vector<int64_t> transitions_;     // ascending
    std::vector<uint8_t> transition_type_;  // the type each transition starts
    std::vector<ZoneTimeType> types_;
    size_t initial_type_ = 0;  // in force before the first transition
    std::optional<ZoneRule> footer_;
};

// A zone of the database by name, with its canonical name (the file a link leads to, relative
// to the database's folder). Each zone is read once and kept for the life of the process; none
// for a name that leads to no zone file inside the database.
struct LocatedZone {
    const ZoneFile* file = nullptr;
    std::string canonical_name;
};
std::optional<LocatedZone> locate_zone_file(std::string_view name);

}  // namespace orvik::types
