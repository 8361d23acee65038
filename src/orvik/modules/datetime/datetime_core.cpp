#include "orvik/modules/datetime/datetime_core.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/datetime/civil.h"
#include "orvik/run/scheduler.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_types/sandbox_policy.h"
#include "orvik_types/sandbox_time.h"
#include "orvik_types/zone_reading_at.h"

namespace orvik {

RunError datetime_value_error(std::string text) { return RunError::exc(ExcType::ValueError, std::move(text)); }
RunError date_value_out_of_range() { return RunError::exc(ExcType::OverflowError, "date value out of range"); }

std::expected<int32_t, RunError> int_arg_to_i32(VM& vm, const Value& v) {
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, true);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::unexpected(not_an_integer_error(vm, v));
    const IntegerArg& n = **read;
    if (!n.fits_i64) return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C long"));
    if (n.i64 > INT32_MAX) return std::unexpected(RunError::exc(ExcType::OverflowError, "signed integer is greater than maximum"));
    if (n.i64 < INT32_MIN) return std::unexpected(RunError::exc(ExcType::OverflowError, "signed integer is less than minimum"));
    return static_cast<int32_t>(n.i64);
}

// ---- dates and times of day ----------------------------------------------------------------------

std::expected<Date, RunError> date_new(int64_t year, int64_t month, int64_t day) {
    if (year < 1 || year > 9999) return std::unexpected(datetime_value_error(fmt::format("year must be in 1..9999, not {}", year)));
    if (month < 1 || month > 12) return std::unexpected(datetime_value_error(fmt::format("month must be in 1..12, not {}", month)));
    const uint32_t length = civil::days_in_month(year, static_cast<uint32_t>(month));
    if (day < 1 || day > length)
        return std::unexpected(datetime_value_error(
            fmt::format("day {} must be in range 1..{} for month {} in year {}", day, length, month, year)));
    Date d;
    d.year = static_cast<int32_t>(year);
    d.month = static_cast<uint8_t>(month);
    d.day = static_cast<uint8_t>(day);
    return d;
}

std::expected<void, RunError> validate_time_fields(int64_t hour, int64_t minute, int64_t second, int64_t microsecond,
                                                   int64_t fold) {
    if (hour < 0 || hour > 23) return std::unexpected(datetime_value_error(fmt::format("hour must be in 0..23, not {}", hour)));
    if (minute < 0 || minute > 59)
        return std::unexpected(datetime_value_error(fmt::format("minute must be in 0..59, not {}", minute)));
    if (second < 0 || second > 59)
        return std::unexpected(datetime_value_error(fmt::format("second must be in 0..59, not {}", second)));
    if (microsecond < 0 || microsecond > 999'999)
        return std::unexpected(datetime_value_error(fmt::format("microsecond must be in 0..999999, not {}", microsecond)));
    if (fold < 0 || fold > 1) return std::unexpected(datetime_value_error(fmt::format("fold must be either 0 or 1, not {}", fold)));
    return {};
}

std::expected<Date, RunError> date_from_ordinal(int64_t ordinal) {
    if (ordinal < 1) return std::unexpected(datetime_value_error("ordinal must be >= 1"));
    const civil::Ymd ymd = civil::civil_from_ordinal(ordinal);
    if (ordinal > civil::kMaxOrdinal)
        return std::unexpected(datetime_value_error(fmt::format("year must be in 1..9999, not {}", ymd.year)));
    return date_of_days(ordinal - civil::kEpochOrdinal);
}

int64_t date_days(const Date& d) { return civil::days_from_civil(d.year, d.month, d.day); }

Date date_of_days(int64_t days) {
    const civil::Ymd ymd = civil::civil_from_days(days);
    Date d;
    d.year = static_cast<int32_t>(ymd.year);
    d.month = static_cast<uint8_t>(ymd.month);
    d.day = static_cast<uint8_t>(ymd.day);
    return d;
}

std::string date_iso_text(const Date& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }

namespace {

std::string offset_digits(int32_t s) {
    const int64_t a = s < 0 ? -int64_t{s} : s;
    std::string out = fmt::format("{:02}:{:02}", a / 3600, (a % 3600) / 60);
    if (a % 60 != 0) out += fmt::format(":{:02}", a % 60);
    return out;
}

}  // namespace

std::string offset_suffix(int32_t offset_seconds) { return (offset_seconds < 0 ? "-" : "+") + offset_digits(offset_seconds); }

std::string format_offset(int32_t offset_seconds) { return offset_suffix(offset_seconds); }

std::string tzname_text(int32_t offset_seconds, const std::optional<RcStr>& name) {
    if (name) return std::string(name->view());
    if (offset_seconds == 0) return "UTC";
    return "UTC" + format_offset(offset_seconds);
}

std::expected<int, RunError> parse_timespec(std::string_view text) {
    static constexpr std::string_view kNames[] = {"auto", "hours", "minutes", "seconds", "milliseconds", "microseconds"};
    for (int i = 0; i < 6; ++i)
        if (text == kNames[i]) return i;
    return std::unexpected(datetime_value_error("Unknown timespec value"));
}

void write_time_of_day(int precision, uint32_t hour, uint32_t minute, uint32_t second, uint32_t microsecond,
                       std::string& out) {
    if (precision == 0) precision = microsecond != 0 ? 5 : 3;
    out += fmt::format("{:02}", hour);
    if (precision == 1) return;
    out += fmt::format(":{:02}", minute);
    if (precision == 2) return;
    out += fmt::format(":{:02}", second);
    if (precision == 4) out += fmt::format(".{:03}", microsecond / 1000);
    if (precision == 5) out += fmt::format(".{:06}", microsecond);
}

// ---- timezones -------------------------------------------------------------------------------------

const TimeZone& timezone_record(Heap& heap, HeapId id) {
    HeapEntry& e = heap.read_ptr(id);
    if (e.kind() != HeapKind::TimeZone) ORVIK_UNREACHABLE("a tzinfo reference always points at a timezone");
    return e.data<TimeZone>();
}

Value timezone_value_for(Heap& heap, int32_t offset_seconds, std::optional<std::string_view> name) {
    if (offset_seconds == 0 && !name) return heap.timezone_utc();
    TimeZone z;
    z.offset_seconds = offset_seconds;
    if (name) z.name = RcStr(*name);
    return heap.allocate_value(std::move(z));
}

std::expected<std::optional<HeapId>, RunError> check_tzinfo_arg(VM& vm, const Value& v) {
    if (v.is(ValueKind::None)) return std::optional<HeapId>();
    if (record_of<TimeZone>(v)) return std::optional<HeapId>(v.heap_id());
    return std::unexpected(RunError::exc(
        ExcType::TypeError,
        fmt::format("tzinfo argument must be None or of a tzinfo subclass, not type '{}'", value_type_name(vm, v))));
}

Value offset_to_timedelta(Heap& heap, std::optional<int32_t> offset_seconds) {
    if (!offset_seconds) return Value::none();
    std::expected<Value, RunError> v = timedelta_value(static_cast<__int128>(*offset_seconds) * kUsPerSecond, heap);
    if (!v) ORVIK_UNREACHABLE("timezone offset range is always representable as timedelta");
    return *v;
}

std::optional<int32_t> tz_offset(Heap& heap, std::optional<HeapId> tz) {
    if (!tz) return std::nullopt;
    return timezone_record(heap, *tz).offset_seconds;
}

// ---- timedeltas -------------------------------------------------------------------------------------

__int128 timedelta_total_us(const TimeDelta& t) {
    return static_cast<__int128>(t.days) * kUsPerDay + static_cast<__int128>(t.seconds) * kUsPerSecond + t.microseconds;
}

std::expected<TimeDelta, RunError> timedelta_normalised(__int128 us) {
    __int128 days = us / kUsPerDay;
    __int128 rest = us % kUsPerDay;
    if (rest < 0) {
        rest += kUsPerDay;
        --days;
    }
    if (days > kMaxTimedeltaDays || days < -kMaxTimedeltaDays)
        return std::unexpected(RunError::exc(ExcType::OverflowError,
                                             fmt::format("days={}; must have magnitude <= {}", days, kMaxTimedeltaDays)));
    TimeDelta t;
    t.days = static_cast<int64_t>(days);
    t.seconds = static_cast<int32_t>(rest / kUsPerSecond);
    t.microseconds = static_cast<int32_t>(rest % kUsPerSecond);
    return t;
}

std::expected<Value, RunError> timedelta_value(__int128 us, Heap& heap) {
    std::expected<TimeDelta, RunError> t = timedelta_normalised(us);
    if (!t) return std::unexpected(std::move(t.error()));
    return heap.allocate_value(std::move(*t));
}

std::string timedelta_repr_text(const TimeDelta& t) {
    if (t.days == 0 && t.seconds == 0 && t.microseconds == 0) return "datetime.timedelta(0)";
    std::string out = "datetime.timedelta(";
    const char* sep = "";
    if (t.days != 0) {
        out += fmt::format("days={}", t.days);
        sep = ", ";
    }
    if (t.seconds != 0) {
        out += fmt::format("{}seconds={}", sep, t.seconds);
        sep = ", ";
    }
    if (t.microseconds != 0) out += fmt::format("{}microseconds={}", sep, t.microseconds);
    return out + ")";
}

std::string timedelta_str_text(const TimeDelta& t) {
    std::string out;
    if (t.days != 0) out = fmt::format("{} day{}, ", t.days, t.days == 1 || t.days == -1 ? "" : "s");
    out += fmt::format("{}:{:02}:{:02}", t.seconds / 3600, (t.seconds % 3600) / 60, t.seconds % 60);
    if (t.microseconds != 0) out += fmt::format(".{:06}", t.microseconds);
    return out;
}

// ---- datetimes ----------------------------------------------------------------------------------------

int64_t datetime_wall_us(const DateTime& d) {
    const int64_t days = civil::days_from_civil(d.year, d.month, d.day);
    return days * kUsPerDay + (int64_t{d.hour} * 3600 + int64_t{d.minute} * 60 + d.second) * kUsPerSecond + d.microsecond;
}

std::optional<int32_t> datetime_offset(Heap& heap, const DateTime& d) { return tz_offset(heap, d.tzinfo); }

int64_t datetime_compare_us(Heap& heap, const DateTime& d) {
    return datetime_wall_us(d) - int64_t{datetime_offset(heap, d).value_or(0)} * kUsPerSecond;
}

Value allocate_datetime_of_wall_us(Heap& heap, int64_t wall_us, std::optional<HeapId> tz) {
    const int64_t days = civil::floor_div(wall_us, kUsPerDay);
    const int64_t rest = wall_us - days * kUsPerDay;
    const Date date = date_of_days(days);
    DateTime d;
    d.year = date.year;
    d.month = date.month;
    d.day = date.day;
    const int64_t secs = rest / kUsPerSecond;
    d.hour = static_cast<uint8_t>(secs / 3600);
    d.minute = static_cast<uint8_t>((secs % 3600) / 60);
    d.second = static_cast<uint8_t>(secs % 60);
    d.microsecond = static_cast<uint32_t>(rest % kUsPerSecond);
    if (tz) heap.inc_ref(*tz);
    d.tzinfo = tz;
    return heap.allocate_value(std::move(d));
}

std::expected<Value, RunError> datetime_from_parts(Heap& heap, int64_t year, int64_t month, int64_t day, int64_t hour,
                                                   int64_t minute, int64_t second, int64_t microsecond,
                                                   std::optional<HeapId> tz) {
    if (std::expected<void, RunError> ok = validate_time_fields(hour, minute, second, microsecond, 0); !ok)
        return std::unexpected(std::move(ok.error()));
    std::expected<Date, RunError> date = date_new(year, month, day);
    if (!date) return std::unexpected(std::move(date.error()));
    DateTime d;
    d.year = date->year;
    d.month = date->month;
    d.day = date->day;
    d.hour = static_cast<uint8_t>(hour);
    d.minute = static_cast<uint8_t>(minute);
    d.second = static_cast<uint8_t>(second);
    d.microsecond = static_cast<uint32_t>(microsecond);
    if (tz) heap.inc_ref(*tz);
    d.tzinfo = tz;
    return heap.allocate_value(std::move(d));
}

std::string datetime_iso_text(Heap& heap, const DateTime& d, std::string_view sep, int precision) {
    if (d.year < 1 || d.year > 9999) return "<out of range>";
    std::string out = fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
    out += sep;
    write_time_of_day(precision, d.hour, d.minute, d.second, d.microsecond, out);
    if (std::optional<int32_t> offset = datetime_offset(heap, d)) out += offset_suffix(*offset);
    return out;
}

Value allocate_time(Heap& heap, uint32_t hour, uint32_t minute, uint32_t second, uint32_t microsecond, uint8_t fold,
                    std::optional<HeapId> tz) {
    Time t;
    t.hour = static_cast<uint8_t>(hour);
    t.minute = static_cast<uint8_t>(minute);
    t.second = static_cast<uint8_t>(second);
    t.microsecond = microsecond;
    t.fold = fold;
    if (tz) heap.inc_ref(*tz);
    t.tzinfo = tz;
    return heap.allocate_value(std::move(t));
}

std::string time_iso_text(Heap& heap, const Time& t, int precision) {
    std::string out;
    write_time_of_day(precision, t.hour, t.minute, t.second, t.microsecond, out);
    if (std::optional<int32_t> offset = tz_offset(heap, t.tzinfo)) out += offset_suffix(*offset);
    return out;
}

int64_t time_utc_us(Heap& heap, const Time& t) {
    return (int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second - tz_offset(heap, t.tzinfo).value_or(0)) *
               kUsPerSecond +
           t.microsecond;
}

// ---- the session's zone -------------------------------------------------------------------------------

const types::SandboxPolicy& session_policy(VM& vm) {
    static const types::SandboxPolicy fallback;
    return vm.scheduler && vm.scheduler->os_policy ? *vm.scheduler->os_policy : fallback;
}

LocalReading local_zone_at(VM& vm, int64_t unix_seconds) {
    types::ZoneReading r = types::zone_reading_at(session_policy(vm).timezone, unix_seconds);
    return {std::move(r.name), r.offset_seconds};
}

int32_t local_offset_for_wall(VM& vm, int64_t wall_seconds) {
    const types::SandboxTimeZone& zone = session_policy(vm).timezone;
    if (const auto* fixed = std::get_if<types::ExplicitZone>(&zone)) return fixed->offset_seconds;
    const auto at = [&](int64_t s) { return types::zone_reading_at(zone, s).offset_seconds; };
    // The offsets in force a day before and a day after the wall time read as UTC bracket every
    // offset the wall time can have.
    const int32_t before = at(wall_seconds - 2 * 86'400), after = at(wall_seconds + 2 * 86'400), here = at(wall_seconds);
    std::optional<int64_t> earliest;
    int32_t chosen = 0;
    for (int32_t o : {before, here, after}) {
        const int64_t u = wall_seconds - o;
        if (at(u) != o) continue;
        if (!earliest || u < *earliest) {
            earliest = u;
            chosen = o;
        }
    }
    if (earliest) return chosen;
    // A skipped wall time: the offset before the change.
    return at(wall_seconds - std::max({before, here, after}));
}

// ---- arguments -----------------------------------------------------------------------------------------

std::string arg_type_name(VM& vm, const Value& v) {
    if (v.is(ValueKind::None)) return "None";
    return value_type_name(vm, v);
}

std::expected<std::string, RunError> text_of_str_arg(VM& vm, const Value& v, std::string_view name) {
    if (std::optional<std::string_view> text = str_value_text(v, vm.heap, vm.interns)) return std::string(*text);
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{}: argument must be str", name)));
}

std::expected<Value, RunError> exactly_one_arg(VM& vm, ArgValues&& args, std::string_view name) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{}() takes no keyword arguments", name)));
    }
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(name, vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values;
    extend_values_from_positional(values, std::move(*positional));
    if (values.size() != 1) {
        const size_t given = values.size();
        drop_with_heap(std::move(values), vm.heap);
        return std::unexpected(type_error_arg_count(name, 1, given));
    }
    return values[0];
}

}  // namespace orvik
