// The time module's eighteen functions (`dispatch_time`), broken-down time and the host's
// answers to clock readings.
#include "orvik/modules/time/time_module.h"

#include <fmt/format.h>

#include <cmath>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/binascii/integer_arg.h"
#include "orvik/modules/datetime/civil.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/modules/datetime/datetime_internal.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/time/strptime.h"
#include "orvik/run/scheduler.h"
#include "orvik/runtime/limited_text.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"
#include "orvik_types/sandbox_policy.h"
#include "orvik_types/zone_probe.h"
#include "orvik_types/zone_reading_at.h"

namespace orvik {

using P = NativeParam;
using TimeFn = TimeFunction;
using Kind = effect::ClockReading::Kind;

namespace {

RunError overflow(std::string text) { return RunError::exc(ExcType::OverflowError, std::move(text)); }
RunError out_of_range(std::string_view what) { return value_error(fmt::format("{} out of range", what)); }
RunError mktime_range() { return overflow("mktime argument out of range"); }

constexpr std::string_view kFieldNames[] = {"tm_year", "tm_mon",  "tm_mday", "tm_hour",   "tm_min", "tm_sec",
                                            "tm_wday", "tm_yday", "tm_isdst", "tm_gmtoff", "tm_zone"};

int64_t floor_mod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

CivilFields fields_of(const types::CivilDateTime& c) {
    return CivilFields{c.year, c.month, c.day, c.hour, c.minute, c.second, static_cast<int32_t>(c.nanosecond)};
}

// Seconds since the epoch of a civil reading taken as UTC.
int64_t unix_seconds_of(const CivilFields& c) {
    return civil::days_from_civil(c.year, c.month, c.day) * 86'400 + c.hour * 3600 + c.minute * 60 + c.second;
}

Value text(VM& vm, std::string&& s) { return str_value_from_string(std::move(s), vm.heap); }

// ---- the clock ---------------------------------------------------------------------------------------

types::TimeCaller caller_of(TimeFn f) {
    switch (f) {
        case TimeFn::Time: return types::TimeCaller::Time;
        case TimeFn::TimeNs: return types::TimeCaller::TimeNs;
        case TimeFn::Monotonic: return types::TimeCaller::Monotonic;
        case TimeFn::MonotonicNs: return types::TimeCaller::MonotonicNs;
        case TimeFn::PerfCounter: return types::TimeCaller::PerfCounter;
        case TimeFn::PerfCounterNs: return types::TimeCaller::PerfCounterNs;
        case TimeFn::Gmtime: return types::TimeCaller::Gmtime;
        case TimeFn::Localtime: return types::TimeCaller::Localtime;
        case TimeFn::Asctime: return types::TimeCaller::Asctime;
        case TimeFn::Ctime: return types::TimeCaller::Ctime;
        case TimeFn::Strftime: return types::TimeCaller::Strftime;
        default: ORVIK_UNREACHABLE("the time function {} reads no clock", static_cast<int>(f));
    }
}

std::expected<Value, RunError> finish_reading(VM& vm, Kind kind, const types::CivilDateTime& utc, std::string_view format);

// "now" for `function`: the host's request under CallHost, else the policy's reading finished
// at once.
CallOutcome read_clock(VM& vm, TimeFn function, Kind kind, std::string format = {}) {
    (void)kind;
    const types::ClockPolicy clock = types::clock_policy_of(session_policy(vm).datetime);
    if (clock.kind == types::ClockPolicy::Kind::Unavailable) {
        // The reading is finished when the host answers (`clock_reading_of`); strftime's format
        // waits in the scheduler.
        if (vm.scheduler) vm.scheduler->clock_format = std::move(format);
        return CallResult(call_result::OsCall{types::os::Time{caller_of(function)}});
    }
    std::optional<types::CivilDateTime> now = types::clock_now(clock);
    if (!now) return std::unexpected(date_value_out_of_range());
    return outcome(finish_reading(vm, kind, *now, format));
}

std::expected<Value, RunError> finish_reading(VM& vm, Kind kind, const types::CivilDateTime& utc, std::string_view format) {
    const CivilFields c = fields_of(utc);
    const int64_t seconds = unix_seconds_of(c);
    switch (kind) {
        case Kind::Seconds: {
            // Seconds and nanoseconds of the same sign, then one division.
            int64_t s = seconds;
            int64_t ns = utc.nanosecond;
            if (s < 0 && ns > 0) {
                ++s;
                ns -= 1'000'000'000;
            }
            return Value::floating(static_cast<double>(s) + static_cast<double>(ns) / 1e9);
        }
        case Kind::Nanoseconds: {
            const __int128 total = static_cast<__int128>(seconds) * 1'000'000'000 + utc.nanosecond;
            if (total < INT64_MIN || total > INT64_MAX) return std::unexpected(overflow("timestamp out of range for platform time_t"));
            return Value::integer(static_cast<int64_t>(total));
        }
        case Kind::Gmtime:
            return make_struct_time(vm, broken_down_of_civil(c, ZoneText{0, std::string("UTC")}, 0));
        case Kind::Localtime: {
            std::expected<BrokenDownTime, RunError> local = local_broken_down(vm, utc);
            if (!local) return std::unexpected(std::move(local.error()));
            return make_struct_time(vm, *local);
        }
        case Kind::Ctime: {
            std::expected<BrokenDownTime, RunError> local = local_broken_down(vm, utc);
            if (!local) return std::unexpected(std::move(local.error()));
            return text(vm, asctime_text(*local));
        }
        case Kind::Strftime: {
            std::expected<BrokenDownTime, RunError> local = local_broken_down(vm, utc);
            if (!local) return std::unexpected(std::move(local.error()));
            std::expected<std::string, RunError> out = module_strftime(vm, *local, format);
            if (!out) return std::unexpected(std::move(out.error()));
            return text(vm, std::move(*out));
        }
    }
    ORVIK_UNREACHABLE("clock reading kind");
}

// ---- time tuples -----------------------------------------------------------------------------------------

struct RawTuple {
    int64_t fields[9] = {};
    std::optional<ZoneText> zone;
};

std::expected<RawTuple, RunError> parse_time_tuple(VM& vm, const Value& v, std::string_view name) {
    std::span<const Value> items;
    if (v.is_ref() && v.entry()->kind() == HeapKind::Tuple) items = v.entry()->data<Tuple>().items();
    else if (v.is_ref() && v.entry()->kind() == HeapKind::NamedTuple) items = v.entry()->data<NamedTuple>().items;
    else return std::unexpected(type_error("Tuple or struct_time argument required"));
    if (items.size() != 9 && items.size() != 11)
        return std::unexpected(type_error(fmt::format("{}(): illegal time tuple argument", name)));
    RawTuple raw;
    for (size_t i = 0; i < 9; ++i) {
        const Value& item = items[i];
        if (item.is(ValueKind::Bool)) raw.fields[i] = item.as_bool() ? 1 : 0;
        else if (item.is(ValueKind::Int)) raw.fields[i] = item.as_int();
        else return std::unexpected(type_error(fmt::format("'{}' object cannot be interpreted as an integer", value_type_name(vm, item))));
    }
    if (items.size() == 11 && items[9].is(ValueKind::Int) && items[9].as_int() >= INT32_MIN && items[9].as_int() <= INT32_MAX) {
        ZoneText zone{static_cast<int32_t>(items[9].as_int()), std::nullopt};
        if (std::optional<std::string_view> n = str_value_text(items[10], vm.heap, vm.interns)) zone.name = std::string(*n);
        raw.zone = std::move(zone);
    }
    return raw;
}

// The civil part of a tuple: the field checks in order, then the leap seconds added.
std::expected<CivilFields, RunError> civil_of_time_tuple(const RawTuple& raw, int64_t second) {
    const int64_t year = raw.fields[0], month = raw.fields[1], day = raw.fields[2];
    const int64_t hour = raw.fields[3], minute = raw.fields[4];
    if (month < 1 || month > 12) return std::unexpected(out_of_range("month"));
    if (day < 1 || day > 31) return std::unexpected(out_of_range("day of month"));
    if (hour < 0 || hour > 23) return std::unexpected(out_of_range("hour"));
    if (minute < 0 || minute > 59) return std::unexpected(out_of_range("minute"));
    if (second < 0 || second > 61) return std::unexpected(out_of_range("seconds"));
    if (year > INT32_MAX) return std::unexpected(overflow("signed integer is greater than maximum"));
    if (year < INT32_MIN) return std::unexpected(overflow("signed integer is less than minimum"));
    if (year < -9999 || year > 9999) return std::unexpected(mktime_range());
    if (day > static_cast<int64_t>(civil::days_in_month(year, static_cast<uint32_t>(month))))
        return std::unexpected(out_of_range("day of month"));
    CivilFields c{static_cast<int32_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                  static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(std::min<int64_t>(second, 59)), 0};
    if (second > 59) {
        const int64_t s = unix_seconds_of(c) + (second - 59);
        const int64_t days = civil::floor_div(s, 86'400);
        const civil::Ymd ymd = civil::civil_from_days(days);
        if (ymd.year > 9999) return std::unexpected(mktime_range());
        const int64_t rest = s - days * 86'400;
        c = CivilFields{static_cast<int32_t>(ymd.year), static_cast<uint8_t>(ymd.month), static_cast<uint8_t>(ymd.day),
                        static_cast<uint8_t>(rest / 3600), static_cast<uint8_t>(rest % 3600 / 60),
                        static_cast<uint8_t>(rest % 60), 0};
    }
    return c;
}

// The checks of asctime and strftime.
std::expected<BrokenDownTime, RunError> check_time_tuple(VM& vm, const Value& v, std::string_view name) {
    std::expected<RawTuple, RunError> raw = parse_time_tuple(vm, v, name);
    if (!raw) return std::unexpected(std::move(raw.error()));
    const int64_t year = raw->fields[0];
    if (year >= INT32_MIN && year <= INT32_MAX && (year < -9999 || year > 9999)) return std::unexpected(out_of_range("year"));
    const int64_t second = raw->fields[5];
    std::expected<CivilFields, RunError> civil = civil_of_time_tuple(*raw, second == 60 || second == 61 ? 59 : second);
    if (!civil) return std::unexpected(std::move(civil.error()));
    const int64_t weekday = raw->fields[6], year_day = raw->fields[7], is_dst = raw->fields[8];
    if (weekday < -1) return std::unexpected(out_of_range("day of week"));
    if (year_day < 0 || year_day > 366) return std::unexpected(out_of_range("day of year"));
    BrokenDownTime t;
    t.zone = std::move(raw->zone);
    t.second = second;
    t.weekday = weekday;
    t.year_day = year_day == 0 ? 1 : year_day;
    t.is_dst = is_dst > 0 ? 1 : is_dst < 0 ? -1 : 0;
    t.civil = *civil;
    return t;
}

// ---- the functions -------------------------------------------------------------------------------------------

std::string_view python_name(TimeFn f) { return module_function_python_name(FunctionModule::Time, static_cast<uint8_t>(f)); }

std::expected<void, RunError> no_args(VM& vm, TimeFn f, ArgValues&& args) {
    return std::move(args).check_no_args(fmt::format("time.{}", python_name(f)), vm.heap);
}

CallOutcome process_time(VM& vm, TimeFn f, ArgValues&& args) {
    if (auto ok = no_args(vm, f, std::move(args)); !ok) return std::unexpected(std::move(ok.error()));
    uint64_t secs = 0, nanos = 0;
    if (std::holds_alternative<types::policy::Elapsed>(session_policy(vm).process_time)) {
        const Duration d = vm.heap.tracker().total_elapsed();
        secs = d.secs;
        nanos = d.nanos;
    }
    if (f == TimeFn::ProcessTimeNs || f == TimeFn::ThreadTimeNs) {
        const unsigned __int128 total = static_cast<unsigned __int128>(secs) * 1'000'000'000 + nanos;
        return CallResult(Value::integer(total > INT64_MAX ? INT64_MAX : static_cast<int64_t>(total)));
    }
    return CallResult(Value::floating(static_cast<double>(nanos) / 1e9 + static_cast<double>(secs)));
}

CallOutcome sleep(VM& vm, ArgValues&& args) {
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "time.sleep"));
    HeapGuard<Value> held(arg, vm.heap);
    double x;
    if (arg.is(ValueKind::Float)) {
        x = arg.as_float();
    } else {
        std::expected<std::optional<IntegerArg>, RunError> read = read_integer(vm, arg, true);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read)
            return std::unexpected(type_error(
                fmt::format("'{}' object cannot be interpreted as an integer or float", value_type_name(vm, arg))));
        x = (*read)->fits_i64 ? static_cast<double>((*read)->i64) : ((*read)->negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (std::isnan(x)) return std::unexpected(value_error("Invalid value NaN (not a number)"));
    if (std::fabs(x) > 9'223'372'036.854774) return std::unexpected(overflow("timestamp out of range for C PyTime_t"));
    if (x < 0) return std::unexpected(value_error("sleep length must be non-negative"));
    std::expected<types::Duration, types::DurationError> d = types::duration_from_secs_f64(x == 0 ? 0.0 : x);
    if (!d) return std::unexpected(overflow("timestamp out of range for C PyTime_t"));
    const types::SleepPolicy& policy = session_policy(vm).sleep;
    if (const auto* system = std::get_if<types::policy::SystemSleep>(&policy)) {
        const types::Duration capped =
            (d->secs > system->max.secs || (d->secs == system->max.secs && d->nanos > system->max.nanos)) ? system->max : *d;
        return CallResult(call_result::OsCall{types::os::SystemSleep{capped}});
    }
    if (std::holds_alternative<types::policy::CallHost>(policy)) return CallResult(call_result::OsCall{types::os::Sleep{*d}});
    return CallResult(Value::none());
}

// gmtime, localtime, ctime: now, or whole seconds of the argument.
CallOutcome seconds_reading(VM& vm, TimeFn f, ArgValues&& args) {
    static const NativeSignature kGmtime = NativeSignature::make("gmtime", ArgErrorStyle::Builtin, {P::positional("seconds", false)});
    static const NativeSignature kLocaltime =
        NativeSignature::make("localtime", ArgErrorStyle::Builtin, {P::positional("seconds", false)});
    static const NativeSignature kCtime = NativeSignature::make("ctime", ArgErrorStyle::Builtin, {P::positional("seconds", false)});
    const NativeSignature& sig = f == TimeFn::Gmtime ? kGmtime : f == TimeFn::Localtime ? kLocaltime : kCtime;
    const Kind kind = f == TimeFn::Gmtime ? Kind::Gmtime : f == TimeFn::Localtime ? Kind::Localtime : Kind::Ctime;
    DT_TRY(b, bind_args(vm, sig, std::move(args)));
    if (!b.values[0] || b.values[0]->is(ValueKind::None)) return read_clock(vm, f, kind);
    DT_TRY(parts, timestamp_to_parts(vm, *b.values[0], true));
    if (!parts) return std::unexpected(not_an_integer_error(vm, *b.values[0]));
    if (parts->seconds < -62'135'596'800 || parts->seconds >= 253'402'300'800)
        return std::unexpected(overflow("timestamp out of range for platform time_t"));
    std::optional<types::CivilDateTime> utc = types::civil_from_instant({parts->seconds, 0});
    if (!utc) return std::unexpected(overflow("timestamp out of range for platform time_t"));
    return outcome(finish_reading(vm, kind, *utc, {}));
}

CallOutcome mktime(VM& vm, ArgValues&& args) {
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "time.mktime"));
    HeapGuard<Value> held(arg, vm.heap);
    DT_TRY(raw, parse_time_tuple(vm, arg, "mktime"));
    DT_TRY(civil, civil_of_time_tuple(raw, raw.fields[5]));
    const int64_t wall = unix_seconds_of(civil);
    const int64_t instant = wall - local_offset_for_wall(vm, wall);
    if (instant < -62'135'596'800 || instant >= 253'402'300'800) return std::unexpected(mktime_range());
    return CallResult(Value::floating(static_cast<double>(instant)));
}

CallOutcome asctime(VM& vm, ArgValues&& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error("asctime() takes no keyword arguments"));
    }
    const size_t given = args.positional_count();
    if (given > 1) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("asctime expected at most 1 argument, got {}", given)));
    }
    if (given == 0) return read_clock(vm, TimeFn::Asctime, Kind::Ctime);
    DT_TRY(arg, exactly_one_arg(vm, std::move(args), "asctime"));
    HeapGuard<Value> held(arg, vm.heap);
    DT_TRY(t, check_time_tuple(vm, arg, "asctime"));
    return CallResult(text(vm, asctime_text(t)));
}

std::expected<std::string, RunError> str_arg(VM& vm, const Value& v, std::string_view name, int position) {
    std::optional<std::string_view> s = str_value_text(v, vm.heap, vm.interns);
    if (!s) return std::unexpected(type_error(fmt::format("{}() argument {} must be str, not {}", name, position, arg_type_name(vm, v))));
    return std::string(*s);
}

CallOutcome strftime(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "strftime", ArgErrorStyle::Builtin, {P::positional_only("format", true), P::positional_only("t", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (!b.values[0]) return std::unexpected(type_error("strftime() missing required argument 'format' (pos 1)"));
    DT_TRY(format, str_arg(vm, *b.values[0], "strftime", 1));
    if (!b.values[1] || b.values[1]->is(ValueKind::None)) return read_clock(vm, TimeFn::Strftime, Kind::Strftime, std::move(format));
    DT_TRY(t, check_time_tuple(vm, *b.values[1], "strftime"));
    DT_TRY(out, module_strftime(vm, t, format));
    return CallResult(text(vm, std::move(out)));
}

// The local names %Z accepts: the zone's names in the year of "now" (none when the host answers
// the clock) for a zone with rules, its one name for a fixed zone.
std::vector<std::string> local_zone_names(VM& vm) {
    const types::SandboxPolicy& policy = session_policy(vm);
    std::vector<std::string> names;
    if (const auto* fixed = std::get_if<types::ExplicitZone>(&policy.timezone)) {
        names.push_back(types::zone_display_name(fixed->offset_seconds, fixed->name));
        return names;
    }
    std::optional<types::CivilDateTime> now = types::clock_now(types::clock_policy_of(policy.datetime));
    if (!now) return names;
    if (std::optional<types::ZoneYearProbe> probe = types::zone_year_probe(policy.timezone, now->year)) {
        names.push_back(types::zone_display_name(probe->standard.offset_seconds, probe->standard.name));
        names.push_back(types::zone_display_name(probe->daylight.offset_seconds, probe->daylight.name));
    }
    return names;
}

CallOutcome strptime(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "_strptime_time", ArgErrorStyle::Builtin, {P::positional("data_string", true), P::positional("format", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (!b.values[0]) return std::unexpected(type_error("_strptime_time() missing required argument 'data_string' (pos 1)"));
    DT_TRY(data, str_arg(vm, *b.values[0], "strptime", 1));
    std::string format = "%a %b %d %H:%M:%S %Y";
    if (b.values[1] && !b.values[1]->is(ValueKind::None)) {
        DT_TRY(given, str_arg(vm, *b.values[1], "strptime", 2));
        format = std::move(given);
    }
    DT_TRY(r, parse_strptime(vm, data, format));
    BrokenDownTime t;
    t.civil = CivilFields{r.year, r.month, r.day, r.hour, r.minute, r.second, static_cast<int32_t>(r.nanosecond)};
    t.second = r.second_as_parsed;
    const int64_t days = civil::days_from_civil(r.year, r.month, r.day);
    t.weekday = static_cast<int64_t>(civil::iso_weekday(days)) - 1;
    t.year_day = days - civil::days_from_civil(r.year, 1, 1) + 1;
    t.is_dst = -1;
    return CallResult(make_struct_time(vm, t));
}

}  // namespace

effect::ClockReading clock_reading_of(types::TimeCaller caller, std::string format) {
    using C = types::TimeCaller;
    Kind kind = Kind::Seconds;
    switch (caller) {
        case C::Time: case C::Monotonic: case C::PerfCounter: kind = Kind::Seconds; break;
        case C::TimeNs: case C::MonotonicNs: case C::PerfCounterNs: kind = Kind::Nanoseconds; break;
        case C::Gmtime: kind = Kind::Gmtime; break;
        case C::Localtime: kind = Kind::Localtime; break;
        case C::Asctime: case C::Ctime: kind = Kind::Ctime; break;
        case C::Strftime: kind = Kind::Strftime; break;
    }
    return effect::ClockReading{caller, kind, std::move(format)};
}

std::expected<StrptimeResult, RunError> parse_strptime(VM& vm, std::string_view text, std::string_view format) {
    std::vector<std::string> names;
    if (format_uses_zone_name(format)) names = local_zone_names(vm);
    return strptime_parse(text, format, names, vm.heap.tracker());
}

BrokenDownTime broken_down_of_civil(const CivilFields& civil, std::optional<ZoneText> zone, int64_t is_dst) {
    BrokenDownTime t;
    const int64_t days = civil::days_from_civil(civil.year, civil.month, civil.day);
    t.civil = civil;
    t.second = civil.second;
    t.weekday = static_cast<int64_t>(civil::iso_weekday(days)) - 1;
    t.year_day = days - civil::days_from_civil(civil.year, 1, 1) + 1;
    t.is_dst = is_dst;
    t.zone = std::move(zone);
    return t;
}

std::expected<BrokenDownTime, RunError> local_broken_down(VM& vm, const types::CivilDateTime& utc) {
    const types::SandboxTimeZone& zone = session_policy(vm).timezone;
    const CivilFields c = fields_of(utc);
    const int64_t seconds = unix_seconds_of(c);
    types::ZoneReading reading = types::zone_reading_at(zone, seconds);
    int64_t is_dst = 0;
    if (std::optional<types::ZoneYearProbe> probe = types::zone_year_probe(zone, utc.year))
        is_dst = probe->has_daylight && reading.offset_seconds == probe->daylight.offset_seconds ? 1 : 0;
    const int64_t wall = seconds + reading.offset_seconds;
    if (wall < -62'135'596'800 || wall >= 253'402'300'800) return std::unexpected(date_value_out_of_range());
    const int64_t days = civil::floor_div(wall, 86'400);
    const civil::Ymd ymd = civil::civil_from_days(days);
    const int64_t rest = wall - days * 86'400;
    const CivilFields local{static_cast<int32_t>(ymd.year), static_cast<uint8_t>(ymd.month), static_cast<uint8_t>(ymd.day),
                            static_cast<uint8_t>(rest / 3600), static_cast<uint8_t>(rest % 3600 / 60),
                            static_cast<uint8_t>(rest % 60), c.nanosecond};
    return broken_down_of_civil(local, ZoneText{reading.offset_seconds, std::move(reading.name)}, is_dst);
}

Value make_struct_time(VM& vm, const BrokenDownTime& t) {
    std::vector<StringId> names;
    names.reserve(11);
    for (std::string_view n : kFieldNames) names.push_back(vm.interns.intern(n));
    std::vector<Value> items{Value::integer(t.civil.year),   Value::integer(t.civil.month),  Value::integer(t.civil.day),
                             Value::integer(t.civil.hour),   Value::integer(t.civil.minute), Value::integer(t.second),
                             Value::integer(t.weekday),      Value::integer(t.year_day),     Value::integer(t.is_dst)};
    if (t.zone) {
        items.push_back(Value::integer(t.zone->offset_seconds));
        items.push_back(str_value_from_string(types::zone_display_name(t.zone->offset_seconds, t.zone->name), vm.heap));
    } else {
        items.push_back(Value::none());
        items.push_back(Value::none());
    }
    return vm.heap.allocate_value(NamedTuple::from_parts(RcStr("time.struct_time"), std::move(names), std::move(items), vm.heap));
}

std::string asctime_text(const BrokenDownTime& t) {
    return fmt::format("{} {} {:>2} {:02}:{:02}:{:02} {}", weekday_abbreviation(static_cast<int>(floor_mod(t.weekday, 7))),
                       month_abbreviation(t.civil.month), t.civil.day, t.civil.hour, t.civil.minute, t.second, t.civil.year);
}

std::expected<std::string, RunError> module_strftime(VM& vm, const BrokenDownTime& t, std::string_view format) {
    constexpr std::string_view kFlags = "#-0^_";
    const bool leap = t.second >= 60;
    std::string_view expands = leap ? "ASTUWXacjruw#-0^_s" : "ASTUWXacjruw";
    bool rewrite = false;
    if (format.size() > 1)
        for (size_t i = format.find('%'); i != std::string_view::npos && i + 1 < format.size(); i = format.find('%', i + 1))
            if (expands.find(format[i + 1]) != std::string_view::npos) {
                rewrite = true;
                break;
            }
    std::string rewritten;
    if (rewrite) {
        std::expected<LimitedTextBuffer, ResourceError> out =
            LimitedTextBuffer::with_capacity(format.size() + 16, vm.heap.tracker());
        if (!out) return std::unexpected(resource_error_into_exception(out.error()));
        const int64_t m = floor_mod(t.weekday, 7), n = t.year_day;
        const std::string sec = fmt::format("{:02}", t.second);
        constexpr std::string_view kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        size_t i = 0;
        while (i < format.size()) {
            const size_t pct = format.find('%', i);
            if (pct == std::string_view::npos || pct + 1 >= format.size()) {
                out->write_str(format.substr(i));
                break;
            }
            out->write_str(format.substr(i, pct - i));
            char c = format[pct + 1];
            size_t next = pct + 2;
            if (kFlags.find(c) != std::string_view::npos) {
                size_t j = pct + 1;
                while (j < format.size() && kFlags.find(format[j]) != std::string_view::npos) ++j;
                if (leap && j < format.size() && (format[j] == 'S' || format[j] == 's')) {
                    c = format[j];
                    next = j + 1;
                }
            }
            switch (c) {
                case 'a': out->write_str(weekday_abbreviation(static_cast<int>(m))); break;
                case 'A': out->write_str(kWeekdays[m]); break;
                case 'w': out->write_str(fmt::format("{}", (m + 1) % 7)); break;
                case 'u': out->write_str(fmt::format("{}", m + 1)); break;
                case 'j': out->write_str(fmt::format("{:03}", n)); break;
                case 'U': out->write_str(fmt::format("{:02}", (n - ((m + 1) % 7) + 6) / 7)); break;
                case 'W': out->write_str(fmt::format("{:02}", (n - m + 6) / 7)); break;
                case 'S': out->write_str(sec); break;
                case 'T': case 'X': out->write_str("%H:%M:" + sec); break;
                case 'r': out->write_str("%I:%M:" + sec + " %p"); break;
                case 'c':
                    out->write_str(weekday_abbreviation(static_cast<int>(m)));
                    out->write_str(" %b %e %H:%M:" + sec + " %Y");
                    break;
                case 's':
                    if (leap) {
                        out->write_str(fmt::format("{}", unix_seconds_of(t.civil) + t.second - 59));
                        break;
                    }
                    [[fallthrough]];
                default:
                    out->write_str(format.substr(pct, 2));
                    next = pct + 2;
                    break;
            }
            i = next;
        }
        std::expected<std::string, RunError> done = std::move(*out).finish();
        if (!done) return std::unexpected(std::move(done.error()));
        rewritten = std::move(*done);
        format = rewritten;
    }
    return strftime_text(t.civil, t.zone, format, vm.heap.tracker());
}

std::expected<Value, RunError> finish_clock_answer(VM& vm, const effect::ClockReading& reading, const types::GraphValue& reply) {
    const types::OrvikNode& node = reply.graph[reply.root];
    types::CivilDateTime utc;
    if (const auto* dt = std::get_if<types::node::DateTime>(&node)) {
        // A host date-time, taken as UTC.
        if (dt->year < 1 || dt->year > 9999 || dt->month < 1 || dt->month > 12 || dt->day < 1 ||
            dt->day > civil::days_in_month(dt->year, dt->month) || dt->hour > 23 || dt->minute > 59 || dt->second > 59 ||
            dt->microsecond > 999'999)
            return std::unexpected(overflow("timestamp out of range for platform time_t"));
        utc = types::CivilDateTime{dt->year, dt->month, dt->day, dt->hour, dt->minute, dt->second, dt->microsecond * 1000};
    } else {
        double x;
        if (const auto* f = std::get_if<types::node::Float>(&node)) x = f->value;
        else if (const auto* i = std::get_if<types::node::Int>(&node)) x = static_cast<double>(i->value);
        else
            return std::unexpected(type_error(fmt::format("'time.time' must be answered with a float, not {}",
                                                          reply.graph.type_name(reply.root))));
        if (std::isnan(x)) return std::unexpected(value_error("Invalid value NaN (not a number)"));
        const double whole = std::floor(x);
        // Whole seconds at or beyond 2^63 either way do not fit the instant.
        if (!(std::fabs(whole) < 9223372036854775808.0)) return std::unexpected(overflow("timestamp out of range for platform time_t"));
        const auto seconds = static_cast<int64_t>(whole);
        double frac = std::nearbyint((x - whole) * 1e9);
        frac = std::clamp(frac, 0.0, 999'999'999.0);
        std::optional<types::CivilDateTime> civil = types::civil_from_instant({seconds, static_cast<uint32_t>(frac)});
        if (!civil) return std::unexpected(overflow("timestamp out of range for platform time_t"));
        if (reading.kind == Kind::Seconds) return Value::floating(x);
        utc = *civil;
    }
    return finish_reading(vm, reading.kind, utc, reading.format);
}

CallOutcome dispatch_time(VM& vm, uint32_t function, ArgValues&& args) {
    const auto f = static_cast<TimeFn>(function);
    switch (f) {
        case TimeFn::Time: case TimeFn::Monotonic: case TimeFn::PerfCounter:
        case TimeFn::TimeNs: case TimeFn::MonotonicNs: case TimeFn::PerfCounterNs: {
            if (auto ok = no_args(vm, f, std::move(args)); !ok) return std::unexpected(std::move(ok.error()));
            const bool ns = f == TimeFn::TimeNs || f == TimeFn::MonotonicNs || f == TimeFn::PerfCounterNs;
            return read_clock(vm, f, ns ? Kind::Nanoseconds : Kind::Seconds);
        }
        case TimeFn::ProcessTime: case TimeFn::ProcessTimeNs: case TimeFn::ThreadTime: case TimeFn::ThreadTimeNs:
            return process_time(vm, f, std::move(args));
        case TimeFn::Sleep: return sleep(vm, std::move(args));
        case TimeFn::Gmtime: case TimeFn::Localtime: case TimeFn::Ctime: return seconds_reading(vm, f, std::move(args));
        case TimeFn::Mktime: return mktime(vm, std::move(args));
        case TimeFn::Asctime: return asctime(vm, std::move(args));
        case TimeFn::Strftime: return strftime(vm, std::move(args));
        case TimeFn::Strptime: return strptime(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(RunError::internal(fmt::format("time function {} out of range", function)));
}

}  // namespace orvik
