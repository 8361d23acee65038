// The reading of a session zone at an instant, for the datetime module's conversions of instants
// and wall times (defined with the other zone readings, in sandbox_time.cpp).
#pragma once

#include <cstdint>

#include "orvik_types/sandbox_time.h"

namespace orvik::types {

// The reading at an instant (seconds since the epoch), clamped to the years -9999 to 9999.
ZoneReading zone_reading_at(const SandboxTimeZone& zone, int64_t unix_seconds);

}  // namespace orvik::types
