// The shared measures of the date and time types: validation with its messages, the integer
// arguments, timedelta normalisation and texts, zone texts, wall and UTC microseconds, the
// session's local zone, and the builders every constructor, method and operator goes through.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap_entry.h"
#include "orvik/types/datetime.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;

namespace types {
struct SandboxPolicy;
}

inline constexpr int64_t kUsPerSecond = 1'000'000;
inline constexpr int64_t kUsPerDay = 86'400LL * kUsPerSecond;
inline constexpr int64_t kMaxTimedeltaDays = 999'999'999;
// Wall microseconds of 0001-01-01T00:00:00 and of 10000-01-01T00:00:00 from the epoch.
inline constexpr int64_t kFirstWallUs = -62'135'596'800LL * kUsPerSecond;
inline constexpr int64_t kEndWallUs = 253'402'300'800LL * kUsPerSecond;

RunError datetime_value_error(std::string text);
RunError date_value_out_of_range();

// ---- heap records ------------------------------------------------------------------------------

template <class T>
const T* record_of(const Value& v) {
    if (!v.is_ref() || v.entry()->kind() != T::kKind) return nullptr;
    return &v.entry()->data<T>();
}

// ---- integer arguments ---------------------------------------------------------------------------

// A bool, an int or an object with __index__, as a signed 32-bit integer: OverflowError "signed
// integer is greater than maximum" / "... less than minimum" outside it, "Python int too large to
// convert to C long" beyond 64 bits, TypeError "'{}' object cannot be interpreted as an integer".
std::expected<int32_t, RunError> int_arg_to_i32(VM& vm, const Value& v);

// ---- dates and times of day ----------------------------------------------------------------------

std::expected<Date, RunError> date_new(int64_t year, int64_t month, int64_t day);
std::expected<void, RunError> validate_time_fields(int64_t hour, int64_t minute, int64_t second, int64_t microsecond,
                                                   int64_t fold);
std::expected<Date, RunError> date_from_ordinal(int64_t ordinal);
int64_t date_days(const Date& d);  // days since 1970-01-01
Date date_of_days(int64_t days);   // the caller keeps it in years 1..9999
std::string date_iso_text(const Date& d);

// The offset suffix: "+" or "-" ("+" for 0), HH:MM, and :SS when the offset has seconds.
std::string offset_suffix(int32_t offset_seconds);
// "+HH:MM[:SS]" / "-HH:MM[:SS]" of a non-zero offset.
std::string format_offset(int32_t offset_seconds);
std::string tzname_text(int32_t offset_seconds, const std::optional<RcStr>& name);

// 0 auto, 1 hours, 2 minutes, 3 seconds, 4 milliseconds, 5 microseconds.
std::expected<int, RunError> parse_timespec(std::string_view text);
void write_time_of_day(int precision, uint32_t hour, uint32_t minute, uint32_t second, uint32_t microsecond,
                       std::string& out);

// ---- timezones -------------------------------------------------------------------------------------

const TimeZone& timezone_record(Heap& heap, HeapId id);
// The zone's timezone object: the heap's UTC object for offset 0 without a name, else a new one.
Value timezone_value_for(Heap& heap, int32_t offset_seconds, std::optional<std::string_view> name);
// The tzinfo argument: none for None, the timezone's id, or TypeError "tzinfo argument must be
// None or of a tzinfo subclass, not type '{}'".
std::expected<std::optional<HeapId>, RunError> check_tzinfo_arg(VM& vm, const Value& v);
Value offset_to_timedelta(Heap& heap, std::optional<int32_t> offset_seconds);
std::optional<int32_t> tz_offset(Heap& heap, std::optional<HeapId> tz);

// ---- timedeltas -------------------------------------------------------------------------------------

__int128 timedelta_total_us(const TimeDelta& t);
std::expected<TimeDelta, RunError> timedelta_normalised(__int128 us);
std::expected<Value, RunError> timedelta_value(__int128 us, Heap& heap);
std::string timedelta_repr_text(const TimeDelta& t);
std::string timedelta_str_text(const TimeDelta& t);

// ---- datetimes ----------------------------------------------------------------------------------------

// Wall microseconds: the civil reading taken as UTC, from the epoch.
int64_t datetime_wall_us(const DateTime& d);
std::optional<int32_t> datetime_offset(Heap& heap, const DateTime& d);
// The UTC microseconds of an aware datetime, or the wall microseconds of a naive one.
int64_t datetime_compare_us(Heap& heap, const DateTime& d);
// A datetime of wall microseconds (in range) with a zone (one more count taken on it).
Value allocate_datetime_of_wall_us(Heap& heap, int64_t wall_us, std::optional<HeapId> tz);
std::expected<Value, RunError> datetime_from_parts(Heap& heap, int64_t year, int64_t month, int64_t day, int64_t hour,
                                                   int64_t minute, int64_t second, int64_t microsecond,
                                                   std::optional<HeapId> tz);
std::string datetime_iso_text(Heap& heap, const DateTime& d, std::string_view sep, int precision);

Value allocate_time(Heap& heap, uint32_t hour, uint32_t minute, uint32_t second, uint32_t microsecond, uint8_t fold,
                    std::optional<HeapId> tz);
std::string time_iso_text(Heap& heap, const Time& t, int precision);
int64_t time_utc_us(Heap& heap, const Time& t);

// ---- the session's zone -------------------------------------------------------------------------------

const types::SandboxPolicy& session_policy(VM& vm);
struct LocalReading {
    std::optional<std::string> name;
    int32_t offset_seconds = 0;
};
// The local zone's name and offset at an instant (seconds since the epoch).
LocalReading local_zone_at(VM& vm, int64_t unix_seconds);
// The offset of a wall time (seconds from the epoch read as UTC) under the local zone, as
// Python's fold=0 reads it: the earlier offset of a repeated hour, the offset before the change
// for a skipped one.
int32_t local_offset_for_wall(VM& vm, int64_t wall_seconds);

// ---- timestamps ----------------------------------------------------------------------------------

// OverflowError "timestamp out of range for platform time_t".
RunError timestamp_range_error();
struct UnixParts {
    int64_t seconds = 0;
    int64_t microseconds = 0;
};
// A timestamp argument as whole seconds and microseconds: floored to whole seconds with `floor`,
// else the fraction rounded to microseconds (ties to even). None: the value has no number.
std::expected<std::optional<UnixParts>, RunError> timestamp_to_parts(VM& vm, const Value& v, bool floor);
// The error of a timestamp whose year is out of range: the year message, or the time_t overflow.
RunError unix_year_error(int64_t seconds);
// The wall microseconds of an instant shifted by an offset, in years 1 to 9999.
std::expected<int64_t, RunError> civil_of_unix_parts(int64_t seconds, int64_t us, int32_t offset);

// ---- arguments -----------------------------------------------------------------------------------------

// The type name in "argument N must be X, not Y" texts: "None" for None.
std::string arg_type_name(VM& vm, const Value& v);

// The text of a str argument, or TypeError "{}: argument must be str".
std::expected<std::string, RunError> text_of_str_arg(VM& vm, const Value& v, std::string_view name);
// Exactly one positional argument and no keywords ("{}() takes no keyword arguments",
// "{}() takes exactly one argument ({} given)"); the value is the caller's.
std::expected<Value, RunError> exactly_one_arg(VM& vm, ArgValues&& args, std::string_view name);

}  // namespace orvik
