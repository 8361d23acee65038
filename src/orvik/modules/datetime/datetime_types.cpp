// The calls of the five types, their class attributes and their class methods.
#include <fmt/format.h>

#include <cmath>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/datetime/civil.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/modules/datetime/datetime_internal.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/datetime/iso_text.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/function.h"
#include "orvik/modules/time/time_module.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_types/sandbox_policy.h"
#include "orvik_types/sandbox_time.h"
#include "orvik_types/zone_probe.h"

namespace orvik {

using P = NativeParam;

BoundArgs::~BoundArgs() {
    for (std::optional<Value>& v : values)
        if (v) heap->release(*v);
}

std::expected<BoundArgs, RunError> bind_args(VM& vm, const NativeSignature& sig, ArgValues&& args) {
    std::expected<NativeArgValues, RunError> bound = bind_native_values(sig, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    return BoundArgs(std::move(*bound), vm.heap);
}

// ---- timestamps ------------------------------------------------------------------------------------

RunError timestamp_range_error() {
    return RunError::exc(ExcType::OverflowError, "timestamp out of range for platform time_t");
}

std::expected<std::optional<UnixParts>, RunError> timestamp_to_parts(VM& vm, const Value& v, bool floor) {
    if (v.is(ValueKind::Float)) {
        const double x = v.as_float();
        if (std::isnan(x)) return std::unexpected(datetime_value_error("Invalid value NaN (not a number)"));
        if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::unexpected(timestamp_range_error());
        if (floor) return UnixParts{static_cast<int64_t>(std::floor(x)), 0};
        const double whole = std::trunc(x);
        int64_t seconds = static_cast<int64_t>(whole);
        int64_t us = static_cast<int64_t>(std::nearbyint((x - whole) * 1e6));
        if (us >= 1'000'000) {
            us -= 1'000'000;
            ++seconds;
        } else if (us < 0) {
            us += 1'000'000;
            --seconds;
        }
        return UnixParts{seconds, us};
    }
    std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, v, true);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::optional<UnixParts>();
    if (!(*read)->fits_i64) return std::unexpected(timestamp_range_error());
    return UnixParts{(*read)->i64, 0};
}

RunError unix_year_error(int64_t seconds) {
    const int64_t year = civil::civil_from_days(civil::floor_div(seconds, 86'400)).year;
    if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX) return timestamp_range_error();
    return datetime_value_error(fmt::format("year must be in 1..9999, not {}", year));
}

// The wall microseconds of an instant shifted by an offset, in years 1 to 9999.
std::expected<int64_t, RunError> civil_of_unix_parts(int64_t seconds, int64_t us, int32_t offset) {
    int64_t total;
    if (__builtin_add_overflow(seconds, int64_t{offset}, &total))
        return std::unexpected(unix_year_error(seconds < 0 ? INT64_MIN : INT64_MAX));
    if (total < kFirstWallUs / kUsPerSecond || total >= kEndWallUs / kUsPerSecond) return std::unexpected(unix_year_error(total));
    return total * kUsPerSecond + us;
}

namespace {

// The current instant under the session's clock, as UTC microseconds.
std::expected<int64_t, RunError> now_us(VM& vm) {
    const types::ClockPolicy clock = types::clock_policy_of(session_policy(vm).datetime);
    std::optional<types::CivilDateTime> now = types::clock_now(clock);
    if (!now) return std::unexpected(date_value_out_of_range());
    const int64_t days = civil::days_from_civil(now->year, now->month, now->day);
    return days * kUsPerDay + (int64_t{now->hour} * 3600 + now->minute * 60 + now->second) * kUsPerSecond +
           now->nanosecond / 1000;
}

std::expected<int64_t, RunError> local_wall_of_utc_us(VM& vm, int64_t utc_us) {
    const int32_t offset = local_zone_at(vm, civil::floor_div(utc_us, kUsPerSecond)).offset_seconds;
    const int64_t wall = utc_us + int64_t{offset} * kUsPerSecond;
    if (wall < kFirstWallUs || wall >= kEndWallUs) return std::unexpected(date_value_out_of_range());
    return wall;
}

Value date_value(Heap& heap, const Date& d) { return heap.allocate_value(Date(d)); }

Value date_of_wall_us(Heap& heap, int64_t wall_us) {
    return date_value(heap, date_of_days(civil::floor_div(wall_us, kUsPerDay)));
}

// ---- constructors ---------------------------------------------------------------------------------------

std::expected<int32_t, RunError> i32_slot(VM& vm, const std::optional<Value>& v, int32_t fallback) {
    if (!v) return fallback;
    return int_arg_to_i32(vm, *v);
}

std::expected<Value, RunError> date_call(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "date", ArgErrorStyle::AnonymousDeferred,
        {P::positional("year", true), P::positional("month", true), P::positional("day", true)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    for (size_t i = 0; i < 3; ++i)
        if (!b.values[i]) return std::unexpected(missing_argument_error(kSig, i));
    DT_TRY(year, int_arg_to_i32(vm, *b.values[0]));
    DT_TRY(month, int_arg_to_i32(vm, *b.values[1]));
    DT_TRY(day, int_arg_to_i32(vm, *b.values[2]));
    DT_TRY(d, date_new(year, month, day));
    return date_value(vm.heap, d);
}

std::expected<Value, RunError> datetime_call(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "datetime", ArgErrorStyle::AnonymousDeferred,
        {P::positional("year", true), P::positional("month", true), P::positional("day", true),
         P::positional("hour", false), P::positional("minute", false), P::positional("second", false),
         P::positional("microsecond", false), P::positional("tzinfo", false), P::keyword_only("fold")});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    for (size_t i = 0; i < 3; ++i)
        if (!b.values[i]) return std::unexpected(missing_argument_error(kSig, i));
    int32_t f[7];
    for (size_t i = 0; i < 7; ++i) {
        DT_TRY(x, i32_slot(vm, b.values[i], 0));
        f[i] = x;
    }
    DT_TRY(fold, i32_slot(vm, b.values[8], 0));
    if (fold != 0 && fold != 1) return std::unexpected(datetime_value_error(fmt::format("fold must be either 0 or 1, not {}", fold)));
    std::optional<HeapId> tz;
    if (b.values[7]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[7]));
        tz = checked;
    }
    return datetime_from_parts(vm.heap, f[0], f[1], f[2], f[3], f[4], f[5], f[6], tz);
}

std::expected<Value, RunError> time_call(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "time", ArgErrorStyle::AnonymousDeferred,
        {P::positional("hour", false), P::positional("minute", false), P::positional("second", false),
         P::positional("microsecond", false), P::positional("tzinfo", false), P::keyword_only("fold")});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    int32_t f[4];
    for (size_t i = 0; i < 4; ++i) {
        DT_TRY(x, i32_slot(vm, b.values[i], 0));
        f[i] = x;
    }
    DT_TRY(fold, i32_slot(vm, b.values[5], 0));
    if (auto ok = validate_time_fields(f[0], f[1], f[2], f[3], fold); !ok) return std::unexpected(std::move(ok.error()));
    std::optional<HeapId> tz;
    if (b.values[4]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[4]));
        tz = checked;
    }
    return allocate_time(vm.heap, static_cast<uint32_t>(f[0]), static_cast<uint32_t>(f[1]), static_cast<uint32_t>(f[2]),
                         static_cast<uint32_t>(f[3]), static_cast<uint8_t>(fold), tz);
}

std::expected<Value, RunError> timedelta_call(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "timedelta", ArgErrorStyle::Builtin,
        {P::positional("days", false), P::positional("seconds", false), P::positional("microseconds", false),
         P::keyword_only("milliseconds"), P::keyword_only("minutes"), P::keyword_only("hours"), P::keyword_only("weeks")});
    static constexpr int64_t kWeights[] = {kUsPerDay, kUsPerSecond, 1, 1000, 60 * kUsPerSecond, 3600 * kUsPerSecond,
                                           7 * kUsPerDay};
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    __int128 total = 0;
    for (size_t i = 0; i < 7; ++i) {
        if (!b.values[i]) continue;
        std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, *b.values[i], false);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) return std::unexpected(not_an_integer_error(vm, *b.values[i]));
        if (!(*read)->fits_i64)
            return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"));
        total += static_cast<__int128>((*read)->i64) * kWeights[i];
    }
    return timedelta_value(total, vm.heap);
}

std::expected<Value, RunError> timezone_call(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "timezone", ArgErrorStyle::Builtin, {P::positional("offset", true), P::positional("name", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (!b.values[0]) return std::unexpected(missing_argument_error(kSig, 0));
    const TimeDelta* delta = record_of<TimeDelta>(*b.values[0]);
    if (!delta)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("timezone() argument 1 must be datetime.timedelta, not {}",
                                            arg_type_name(vm, *b.values[0]))));
    const __int128 us = timedelta_total_us(*delta);
    __int128 days = us / kUsPerDay, rest = us % kUsPerDay;
    if (rest < 0) {
        rest += kUsPerDay;
        --days;
    }
    if (rest % kUsPerSecond != 0)
        return std::unexpected(datetime_value_error("offset must be a timedelta representing a whole number of seconds"));
    const __int128 seconds = days * 86'400 + rest / kUsPerSecond;
    if (seconds < -86'399 || seconds > 86'399)
        return std::unexpected(datetime_value_error(fmt::format(
            "offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24), not {}",
            timedelta_repr_text(*delta))));
    std::optional<std::string> name;
    if (b.values[1]) {
        std::optional<std::string_view> text = str_value_text(*b.values[1], vm.heap, vm.interns);
        if (!text)
            return std::unexpected(RunError::exc(
                ExcType::TypeError,
                fmt::format("timezone() argument 2 must be str, not {}", arg_type_name(vm, *b.values[1]))));
        name = std::string(*text);
    }
    return timezone_value_for(vm.heap, static_cast<int32_t>(seconds),
                              name ? std::optional<std::string_view>(*name) : std::nullopt);
}

// ---- class methods -------------------------------------------------------------------------------------

// Whether the host answers "now": the call then ends with its operating-system call.
bool host_answers_clock(VM& vm) {
    return types::clock_policy_of(session_policy(vm).datetime).kind == types::ClockPolicy::Kind::Unavailable;
}

CallOutcome date_today(VM& vm, ArgValues&& args) {
    if (auto ok = std::move(args).check_no_args("date.today", vm.heap); !ok) return std::unexpected(std::move(ok.error()));
    if (host_answers_clock(vm))
        return CallResult(call_result::OsCall{types::os::DateToday{}});
    DT_TRY(utc, now_us(vm));
    DT_TRY(wall, local_wall_of_utc_us(vm, utc));
    return CallResult(date_of_wall_us(vm.heap, wall));
}

std::expected<Value, RunError> date_fromtimestamp(VM& vm, ArgValues&& args) {
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "date.fromtimestamp"));
    HeapGuard<Value> held(arg, vm.heap);
    DT_TRY(parts, timestamp_to_parts(vm, held.get(), true));
    if (!parts) return std::unexpected(not_an_integer_error(vm, held.get()));
    const int32_t offset = local_zone_at(vm, parts->seconds).offset_seconds;
    DT_TRY(wall, civil_of_unix_parts(parts->seconds, 0, offset));
    return date_of_wall_us(vm.heap, wall);
}

std::expected<int32_t, RunError> ordinal_arg(VM& vm, ArgValues&& args, std::string_view name) {
    static const NativeSignature kSig =
        NativeSignature::make("fromordinal", ArgErrorStyle::Builtin, {P::positional_only("ordinal", true)});
    (void)name;
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (!b.values[0]) return std::unexpected(missing_argument_error(kSig, 0));
    return int_arg_to_i32(vm, *b.values[0]);
}

std::expected<Value, RunError> date_fromordinal(VM& vm, ArgValues&& args) {
    DT_TRY(n, ordinal_arg(vm, std::move(args), "date.fromordinal"));
    DT_TRY(d, date_from_ordinal(n));
    return date_value(vm.heap, d);
}

RunError invalid_isoformat(std::string_view text) {
    return datetime_value_error(fmt::format("Invalid isoformat string: '{}'", text));
}

// The date of a date text: the ISO form of exactly ten bytes, or the integer fallback.
std::expected<IsoDate, IsoError> date_of_text(std::string_view text) {
    if (text.size() == 10)
        if (std::expected<IsoDate, IsoError> d = parse_iso_date(text)) return *d;
    std::optional<int64_t> n = parse_decimal_i64(text);
    if (!n) return std::unexpected(IsoError::NotAnInteger);
    return date_from_unix_text_value(*n);
}

std::expected<Value, RunError> date_fromisoformat(VM& vm, ArgValues&& args) {
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "date.fromisoformat"));
    HeapGuard<Value> held(arg, vm.heap);
    DT_TRY(text, text_of_str_arg(vm, held.get(), "fromisoformat"));
    std::expected<IsoDate, IsoError> d = date_of_text(text);
    if (!d) return std::unexpected(invalid_isoformat(text));
    std::expected<Date, RunError> made = date_new(d->year, d->month, d->day);
    if (!made) return std::unexpected(invalid_isoformat(text));
    return date_value(vm.heap, *made);
}

CallOutcome datetime_now(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make("now", ArgErrorStyle::Builtin, {P::positional("tz", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    std::optional<HeapId> tz;
    if (b.values[0]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[0]));
        tz = checked;
    }
    if (host_answers_clock(vm)) {
        // The host is handed the checked zone; its answer is a datetime of the graph.
        std::optional<types::node::TimeZone> zone;
        if (tz) {
            const TimeZone& z = timezone_record(vm.heap, *tz);
            zone = types::node::TimeZone{z.offset_seconds, z.name ? std::optional<std::string>(std::string(z.name->view())) : std::nullopt};
        }
        return CallResult(call_result::OsCall{types::os::DateTimeNow{std::move(zone)}});
    }
    DT_TRY(utc, now_us(vm));
    if (!tz) {
        DT_TRY(wall, local_wall_of_utc_us(vm, utc));
        return CallResult(allocate_datetime_of_wall_us(vm.heap, wall, std::nullopt));
    }
    const int64_t wall = utc + int64_t{timezone_record(vm.heap, *tz).offset_seconds} * kUsPerSecond;
    if (wall < kFirstWallUs || wall >= kEndWallUs) return std::unexpected(date_value_out_of_range());
    return CallResult(allocate_datetime_of_wall_us(vm.heap, wall, tz));
}

std::expected<Value, RunError> datetime_fromordinal(VM& vm, ArgValues&& args) {
    DT_TRY(n, ordinal_arg(vm, std::move(args), "datetime.fromordinal"));
    DT_TRY(d, date_from_ordinal(n));
    return allocate_datetime_of_wall_us(vm.heap, date_days(d) * kUsPerDay, std::nullopt);
}

std::expected<Value, RunError> datetime_fromisoformat(VM& vm, ArgValues&& args) {
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "datetime.fromisoformat"));
    HeapGuard<Value> held(arg, vm.heap);
    DT_TRY(text, text_of_str_arg(vm, held.get(), "fromisoformat"));
    std::optional<IsoDate> date;
    std::optional<IsoTime> time;
    if (std::expected<IsoDate, IsoError> d = parse_iso_date(text)) {
        if (text.size() == 10) {
            date = *d;
        } else {
            const char sep = text[10];
            if (text.size() >= 11 && (sep == 'T' || sep == 't' || sep == ' ' || sep == '_')) {
                if (std::expected<IsoTime, IsoError> t = parse_iso_time(text, 11)) {
                    date = *d;
                    time = *t;
                }
            }
        }
    }
    if (!date) {
        std::optional<int64_t> n = parse_decimal_i64(text);
        if (!n) return std::unexpected(invalid_isoformat(text));
        std::expected<IsoDate, IsoError> d = date_from_unix_text_value(*n);
        if (!d) return std::unexpected(invalid_isoformat(text));
        date = *d;
    }
    const IsoTime t = time.value_or(IsoTime{});
    std::optional<HeapGuard<Value>> zone;
    if (t.offset_seconds) zone.emplace(timezone_value_for(vm.heap, *t.offset_seconds, std::nullopt), vm.heap);
    std::expected<Value, RunError> made =
        datetime_from_parts(vm.heap, date->year, date->month, date->day, t.hour, t.minute, t.second, t.microsecond,
                            zone ? std::optional<HeapId>(zone->get().heap_id()) : std::nullopt);
    if (!made) return std::unexpected(invalid_isoformat(text));
    return *made;
}

std::expected<Value, RunError> datetime_strptime(VM& vm, ArgValues&& args) {
    const size_t given = args.positional_count();
    if (given != 2 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count("datetime.strptime", 2, given));
    }
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("datetime.strptime", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    HeapGuard<Value> text_value(positional->take(), vm.heap);
    HeapGuard<Value> format_value(positional->take(), vm.heap);
    DT_TRY(text, text_of_str_arg(vm, text_value.get(), "strptime"));
    DT_TRY(format, text_of_str_arg(vm, format_value.get(), "strptime"));
    DT_TRY(r, parse_strptime(vm, text, format));
    if (r.year < 1 || r.year > 9999) return std::unexpected(datetime_value_error("year is out of range"));
    if (r.utc_offset && (*r.utc_offset <= -86'400 || *r.utc_offset >= 86'400)) {
        DT_TRY(delta, timedelta_normalised(static_cast<__int128>(*r.utc_offset) * kUsPerSecond));
        return std::unexpected(datetime_value_error(fmt::format(
            "offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24), not {}",
            timedelta_repr_text(delta))));
    }
    if (r.second_as_parsed >= 60)
        return std::unexpected(datetime_value_error(fmt::format("second must be in 0..59, not {}", r.second_as_parsed)));
    std::optional<HeapGuard<Value>> zone;
    if (r.utc_offset) zone.emplace(timezone_value_for(vm.heap, *r.utc_offset, std::nullopt), vm.heap);
    return datetime_from_parts(vm.heap, r.year, r.month, r.day, r.hour, r.minute, r.second, r.nanosecond / 1000,
                               zone ? std::optional<HeapId>(zone->get().heap_id()) : std::nullopt);
}

std::expected<Value, RunError> datetime_fromtimestamp(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "fromtimestamp", ArgErrorStyle::Builtin, {P::positional("timestamp", true), P::positional("tz", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (!b.values[0]) return std::unexpected(missing_argument_error(kSig, 0));
    std::optional<HeapId> tz;
    if (b.values[1]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[1]));
        tz = checked;
    }
    DT_TRY(parts, timestamp_to_parts(vm, *b.values[0], false));
    if (!parts)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("argument must be int or float, not {}", value_type_name(vm, *b.values[0]))));
    if (!tz) {
        const int32_t offset = local_zone_at(vm, parts->seconds).offset_seconds;
        DT_TRY(wall, civil_of_unix_parts(parts->seconds, parts->microseconds, offset));
        // The day before must have a reading too, as the platform's conversion asks.
        if (parts->seconds >= INT64_MIN + 86'400) {
            DT_TRY(probe, civil_of_unix_parts(parts->seconds - 86'400, parts->microseconds, offset));
            (void)probe;
        }
        return allocate_datetime_of_wall_us(vm.heap, wall, std::nullopt);
    }
    DT_TRY(utc, civil_of_unix_parts(parts->seconds, parts->microseconds, 0));
    (void)utc;
    DT_TRY(wall, civil_of_unix_parts(parts->seconds, parts->microseconds, timezone_record(vm.heap, *tz).offset_seconds));
    return allocate_datetime_of_wall_us(vm.heap, wall, tz);
}

std::expected<Value, RunError> datetime_combine(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "combine", ArgErrorStyle::Builtin,
        {P::positional("date", true), P::positional("time", true), P::positional("tzinfo", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    for (size_t i = 0; i < 2; ++i)
        if (!b.values[i]) return std::unexpected(missing_argument_error(kSig, i));
    Date date;
    if (const Date* d = record_of<Date>(*b.values[0])) {
        date = *d;
    } else if (const DateTime* dt = record_of<DateTime>(*b.values[0])) {
        date.year = dt->year;
        date.month = dt->month;
        date.day = dt->day;
    } else {
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("combine() argument 1 must be datetime.date, not {}",
                                                                             arg_type_name(vm, *b.values[0]))));
    }
    const Time* t = record_of<Time>(*b.values[1]);
    if (!t)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("combine() argument 2 must be datetime.time, not {}", arg_type_name(vm, *b.values[1]))));
    std::optional<HeapId> tz = t->tzinfo;
    if (b.values[2]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[2]));
        tz = checked;
    }
    return datetime_from_parts(vm.heap, date.year, date.month, date.day, t->hour, t->minute, t->second, t->microsecond, tz);
}

std::expected<Value, RunError> time_fromisoformat(VM& vm, ArgValues&& args) {
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "time.fromisoformat"));
    HeapGuard<Value> held(arg, vm.heap);
    DT_TRY(text, text_of_str_arg(vm, held.get(), "fromisoformat"));
    std::expected<IsoTime, IsoError> t = parse_iso_time(text, 0);
    if (!t) return std::unexpected(invalid_isoformat(text));
    std::optional<HeapGuard<Value>> zone;
    if (t->offset_seconds) zone.emplace(timezone_value_for(vm.heap, *t->offset_seconds, std::nullopt), vm.heap);
    return allocate_time(vm.heap, t->hour, t->minute, t->second, t->microsecond, 0,
                         zone ? std::optional<HeapId>(zone->get().heap_id()) : std::nullopt);
}

Value naive_datetime(Heap& heap, int64_t wall_us) { return allocate_datetime_of_wall_us(heap, wall_us, std::nullopt); }

Value timedelta_of_us(Heap& heap, __int128 us) {
    std::expected<Value, RunError> v = timedelta_value(us, heap);
    if (!v) ORVIK_UNREACHABLE("caller guarantees an in-range timedelta");
    return *v;
}

}  // namespace

std::expected<Value, RunError> shared_class_method_on_instance(VM& vm, HeapKind kind, std::string_view name, ArgValues&& args,
                                                               bool& handled) {
    handled = true;
    if (kind == HeapKind::Date) {
        if (name == "fromordinal") return date_fromordinal(vm, std::move(args));
        if (name == "fromtimestamp") return date_fromtimestamp(vm, std::move(args));
    } else if (kind == HeapKind::DateTime) {
        if (name == "fromordinal") return datetime_fromordinal(vm, std::move(args));
        if (name == "fromtimestamp") return datetime_fromtimestamp(vm, std::move(args));
    }
    handled = false;
    return Value::none();
}

bool is_datetime_type(Type type) {
    return type == Type::Date || type == Type::DateTime || type == Type::Time || type == Type::TimeDelta ||
           type == Type::TimeZone;
}

bool is_datetime_kind(HeapKind kind) {
    return kind == HeapKind::Date || kind == HeapKind::DateTime || kind == HeapKind::Time || kind == HeapKind::TimeDelta ||
           kind == HeapKind::TimeZone;
}

CallOutcome datetime_type_call(VM& vm, Type type, ArgValues&& args) {
    switch (type) {
        case Type::Date: return outcome(date_call(vm, std::move(args)));
        case Type::DateTime: return outcome(datetime_call(vm, std::move(args)));
        case Type::Time: return outcome(time_call(vm, std::move(args)));
        case Type::TimeDelta: return outcome(timedelta_call(vm, std::move(args)));
        case Type::TimeZone: return outcome(timezone_call(vm, std::move(args)));
        default: ORVIK_UNREACHABLE("datetime_type_call is reached for the datetime types only");
    }
}

// The class methods of each type, read as values: the type bound to the method's name (a
// marker of its static string), which `call_value` hands to `datetime_bound_class_method`.
constexpr std::pair<Type, std::string_view> kClassMethods[] = {
    {Type::Date, "today"},         {Type::Date, "fromtimestamp"},     {Type::Date, "fromordinal"},
    {Type::Date, "fromisoformat"}, {Type::DateTime, "now"},           {Type::DateTime, "fromtimestamp"},
    {Type::DateTime, "fromordinal"}, {Type::DateTime, "fromisoformat"}, {Type::DateTime, "combine"},
    {Type::DateTime, "strptime"},  {Type::Time, "fromisoformat"},
};

std::optional<Value> class_method_value(VM& vm, Type type, std::string_view name) {
    if (!is_datetime_class_method(type, name)) return std::nullopt;
    BoundMethod m;
    m.instance = builtin_type_value(type);
    m.func = Value::marker(static_string_lookup(name));
    return vm.heap.allocate_value(std::move(m));
}

bool is_datetime_class_method(Type type, std::string_view name) {
    for (const auto& [t, n] : kClassMethods)
        if (t == type && n == name) return true;
    return false;
}

CallOutcome datetime_bound_class_method(VM& vm, const BoundMethod& method, ArgValues&& args) {
    const std::optional<Type> type = as_builtin_type(method.instance);
    ORVIK_ASSERT_MSG(type && is_datetime_type(*type) && method.func.is(ValueKind::Marker),
                     "a bound class method is a date or time type and a method name");
    DatetimeClassCall answered = datetime_class_method(vm, *type, static_string_text(method.func.marker_id()), std::move(args));
    ORVIK_ASSERT_MSG(answered.answer.has_value(), "the bound class methods are the types' own");
    return std::move(*answered.answer);
}

std::optional<Value> datetime_class_attr(VM& vm, Type type, std::string_view name) {
    Heap& heap = vm.heap;
    if (std::optional<Value> method = class_method_value(vm, type, name)) return method;
    switch (type) {
        case Type::Date:
            if (name == "min") return date_value(heap, date_of_days(civil::days_from_civil(1, 1, 1)));
            if (name == "max") return date_value(heap, date_of_days(civil::days_from_civil(9999, 12, 31)));
            if (name == "resolution") return timedelta_of_us(heap, kUsPerDay);
            return std::nullopt;
        case Type::DateTime:
            if (name == "min") return naive_datetime(heap, kFirstWallUs);
            if (name == "max") return naive_datetime(heap, kEndWallUs - 1);
            if (name == "resolution") return timedelta_of_us(heap, 1);
            return std::nullopt;
        case Type::Time:
            if (name == "min") return allocate_time(heap, 0, 0, 0, 0, 0, std::nullopt);
            if (name == "max") return allocate_time(heap, 23, 59, 59, 999'999, 0, std::nullopt);
            if (name == "resolution") return timedelta_of_us(heap, 1);
            return std::nullopt;
        case Type::TimeDelta:
            if (name == "min") return timedelta_of_us(heap, -static_cast<__int128>(kMaxTimedeltaDays) * kUsPerDay);
            if (name == "max") return timedelta_of_us(heap, static_cast<__int128>(kMaxTimedeltaDays + 1) * kUsPerDay - 1);
            if (name == "resolution") return timedelta_of_us(heap, 1);
            return std::nullopt;
        case Type::TimeZone:
            if (name == "utc") return heap.timezone_utc();
            if (name == "max") return timezone_value_for(heap, 86'340, std::nullopt);
            if (name == "min") return timezone_value_for(heap, -86'340, std::nullopt);
            return std::nullopt;
        default: return std::nullopt;
    }
}

DatetimeClassCall datetime_class_method(VM& vm, Type type, std::string_view name, ArgValues&& args) {
    const auto answer = [](std::expected<Value, RunError> r) { return DatetimeClassCall{outcome(std::move(r)), ArgValues()}; };
    switch (type) {
        case Type::Date:
            if (name == "today") return DatetimeClassCall{date_today(vm, std::move(args)), ArgValues()};
            if (name == "fromtimestamp") return answer(date_fromtimestamp(vm, std::move(args)));
            if (name == "fromordinal") return answer(date_fromordinal(vm, std::move(args)));
            if (name == "fromisoformat") return answer(date_fromisoformat(vm, std::move(args)));
            break;
        case Type::DateTime:
            if (name == "now") return DatetimeClassCall{datetime_now(vm, std::move(args)), ArgValues()};
            if (name == "fromtimestamp") return answer(datetime_fromtimestamp(vm, std::move(args)));
            if (name == "fromordinal") return answer(datetime_fromordinal(vm, std::move(args)));
            if (name == "fromisoformat") return answer(datetime_fromisoformat(vm, std::move(args)));
            if (name == "combine") return answer(datetime_combine(vm, std::move(args)));
            if (name == "strptime") return answer(datetime_strptime(vm, std::move(args)));
            break;
        case Type::Time:
            if (name == "fromisoformat") return answer(time_fromisoformat(vm, std::move(args)));
            break;
        default: break;
    }
    return DatetimeClassCall{std::nullopt, std::move(args)};
}

}  // namespace orvik
