// The time module: the clocks under the session's policy, sleep, broken-down time (struct_time,
// time tuples, asctime, the module's strftime), mktime and strptime; and the step that turns the
// host's answer to a clock reading into the value the asking function returns.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/modules/time/strftime.h"
#include "orvik/modules/time/strptime.h"
#include "orvik/run/pending_effect.h"
#include "orvik/value/value.h"
#include "orvik_types/graph.h"
#include "orvik_types/sandbox_time.h"

namespace orvik {

class VM;

// One broken-down time: the civil part is always a valid date and time; `second` keeps a leap
// second (60 or 61) where the civil part holds 59.
struct BrokenDownTime {
    std::optional<ZoneText> zone;
    int64_t second = 0;
    int64_t weekday = 0;   // Monday 0
    int64_t year_day = 1;  // 1..366
    int64_t is_dst = -1;
    CivilFields civil;
};

// The broken-down time of a civil reading (weekday and day of the year from the date).
BrokenDownTime broken_down_of_civil(const CivilFields& civil, std::optional<ZoneText> zone, int64_t is_dst);
// A new time.struct_time of the eleven fields.
Value make_struct_time(VM& vm, const BrokenDownTime& t);
// "Mon Jan  1 00:00:00 2024".
std::string asctime_text(const BrokenDownTime& t);
// The module's strftime: the weekday, day-of-year and leap-second directives from the record's
// own fields, the rest through the shared engine.
std::expected<std::string, RunError> module_strftime(VM& vm, const BrokenDownTime& t, std::string_view format);

// The session zone's reading of a UTC civil instant as local broken-down time (offset, name,
// daylight flag): OverflowError "date value out of range" outside the years 1 to 9999.
std::expected<BrokenDownTime, RunError> local_broken_down(VM& vm, const types::CivilDateTime& utc);

// strptime of the session: %Z accepts the local zone's names besides UTC and GMT.
std::expected<StrptimeResult, RunError> parse_strptime(VM& vm, std::string_view text, std::string_view format);

// How the host's answer to the reading of `caller` becomes its value (`format` for strftime).
effect::ClockReading clock_reading_of(types::TimeCaller caller, std::string format);

// The host's answer to a clock reading (a float or int of seconds since the epoch, or a UTC
// datetime) made into the value the asking function returns.
std::expected<Value, RunError> finish_clock_answer(VM& vm, const effect::ClockReading& reading,
                                                   const types::GraphValue& reply);

}  // namespace orvik
