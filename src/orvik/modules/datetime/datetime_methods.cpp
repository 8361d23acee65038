// Instance attributes and methods of dates, datetimes, times, timedeltas and timezones.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/modules/datetime/civil.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/modules/datetime/datetime_internal.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/time/strftime.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik {

using P = NativeParam;

namespace {

Value str_of(Heap& heap, std::string_view text) { return str_value_from_slice(text, heap); }

Value tz_value(Heap& heap, std::optional<HeapId> tz) { return tz ? heap.new_ref(*tz) : Value::none(); }

// The one required `format` of the strftime methods.
std::expected<std::string, RunError> strftime_format_arg(VM& vm, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("strftime", ArgErrorStyle::NamedDeferred, {P::positional("format", true)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (!b.values[0]) return std::unexpected(missing_argument_error(kSig, 0));
    std::optional<std::string_view> text = str_value_text(*b.values[0], vm.heap, vm.interns);
    if (!text)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("strftime() argument 1 must be str, not {}", arg_type_name(vm, *b.values[0]))));
    return std::string(*text);
}

std::optional<ZoneText> zone_text_of(Heap& heap, std::optional<HeapId> tz) {
    if (!tz) return std::nullopt;
    const TimeZone& z = timezone_record(heap, *tz);
    ZoneText t{z.offset_seconds, std::nullopt};
    if (z.name) t.name = std::string(z.name->view());
    return t;
}

CivilFields civil_of(const Date& d) { return CivilFields{d.year, d.month, d.day, 0, 0, 0, 0}; }
CivilFields civil_of(const DateTime& d) {
    return CivilFields{d.year, d.month, d.day, d.hour, d.minute, d.second, static_cast<int32_t>(d.microsecond * 1000)};
}
CivilFields civil_of(const Time& t) {
    return CivilFields{1900, 1, 1, t.hour, t.minute, t.second, static_cast<int32_t>(t.microsecond * 1000)};
}

std::expected<Value, RunError> strftime_value(VM& vm, const CivilFields& civil, const std::optional<ZoneText>& zone,
                                              std::string_view format) {
    std::expected<std::string, RunError> text = strftime_text(civil, zone, format, vm.heap.tracker());
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_string(std::move(*text), vm.heap);
}

std::string kind_type_name(HeapKind kind) {
    switch (kind) {
        case HeapKind::Date: return "datetime.date";
        case HeapKind::DateTime: return "datetime.datetime";
        case HeapKind::Time: return "datetime.time";
        case HeapKind::TimeDelta: return "datetime.timedelta";
        default: return "datetime.timezone";
    }
}

CallOutcome no_such_method(VM& vm, HeapKind kind, std::string_view name, ArgValues&& args) {
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute(kind_type_name(kind), name));
}

// A method without arguments: its result once the arguments are checked.
template <class F>
CallOutcome no_args(VM& vm, ArgValues&& args, std::string_view qualified, F&& result) {
    if (auto ok = std::move(args).check_no_args(qualified, vm.heap); !ok) return std::unexpected(std::move(ok.error()));
    return outcome(result());
}

std::optional<std::string_view> str_arg(VM& vm, const Value& v) { return str_value_text(v, vm.heap, vm.interns); }

RunError arg_must_be(std::string_view callable, int position, std::string_view what, std::string_view got) {
    return RunError::exc(ExcType::TypeError, fmt::format("{}() argument {} must be {}, not {}", callable, position, what, got));
}

// The timespec argument of isoformat: 0 (auto) when absent.
std::expected<int, RunError> timespec_of(VM& vm, const std::optional<Value>& v, int position) {
    if (!v) return 0;
    std::optional<std::string_view> text = str_arg(vm, *v);
    if (!text) return std::unexpected(arg_must_be("isoformat", position, "str", arg_type_name(vm, *v)));
    return parse_timespec(*text);
}

size_t char_count(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// ---- dates ----------------------------------------------------------------------------------------

std::expected<Value, RunError> date_replace(VM& vm, const Date& d, ArgValues&& args) {
    if (args.is_empty()) return vm.heap.allocate_value(Date(d));
    static const NativeSignature kSig = NativeSignature::make(
        "replace", ArgErrorStyle::Builtin, {P::keyword_only("year"), P::keyword_only("month"), P::keyword_only("day")});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    int64_t f[3] = {d.year, d.month, d.day};
    for (size_t i = 0; i < 3; ++i) {
        if (!b.values[i]) continue;
        DT_TRY(x, int_arg_to_i32(vm, *b.values[i]));
        f[i] = x;
    }
    DT_TRY(made, date_new(f[0], f[1], f[2]));
    return vm.heap.allocate_value(std::move(made));
}

CallOutcome date_method(VM& vm, const Date& d, std::string_view name, ArgValues&& args) {
    const int64_t days = date_days(d);
    if (name == "isoformat") return no_args(vm, std::move(args), "date.isoformat", [&] { return std::expected<Value, RunError>(str_of(vm.heap, date_iso_text(d))); });
    if (name == "isoweekday")
        return no_args(vm, std::move(args), "date.isoweekday", [&] { return std::expected<Value, RunError>(Value::integer(civil::iso_weekday(days))); });
    if (name == "weekday")
        return no_args(vm, std::move(args), "date.weekday", [&] { return std::expected<Value, RunError>(Value::integer(civil::iso_weekday(days) - 1)); });
    if (name == "toordinal")
        return no_args(vm, std::move(args), "date.toordinal", [&] { return std::expected<Value, RunError>(Value::integer(days + civil::kEpochOrdinal)); });
    if (name == "replace") return outcome(date_replace(vm, d, std::move(args)));
    if (name == "strftime") {
        DT_TRY(format, strftime_format_arg(vm, std::move(args)));
        return outcome(strftime_value(vm, civil_of(d), std::nullopt, format));
    }
    bool handled = false;
    std::expected<Value, RunError> shared = shared_class_method_on_instance(vm, HeapKind::Date, name, std::move(args), handled);
    if (handled) return outcome(std::move(shared));
    return no_such_method(vm, HeapKind::Date, name, std::move(args));
}

// ---- datetimes ---------------------------------------------------------------------------------------

double timestamp_of(int64_t wall_us, int32_t offset) {
    const int64_t t = civil::floor_div(wall_us, kUsPerSecond);
    const int64_t us = wall_us - t * kUsPerSecond;
    return static_cast<double>(us) / 1e6 + static_cast<double>(t - offset);
}

RunError year_error(int64_t year) { return datetime_value_error(fmt::format("year must be in 1..9999, not {}", year)); }

bool is_first_day(const DateTime& d) { return d.year == 1 && d.month == 1 && d.day == 1; }
bool is_last_day(const DateTime& d) { return d.year == 9999 && d.month == 12 && d.day == 31; }

std::expected<Value, RunError> datetime_timestamp(VM& vm, const DateTime& d) {
    const int64_t wall = datetime_wall_us(d);
    if (std::optional<int32_t> offset = datetime_offset(vm.heap, d)) return Value::floating(timestamp_of(wall, *offset));
    const int64_t wall_seconds = civil::floor_div(wall, kUsPerSecond);
    const int64_t shifted = wall + int64_t{local_zone_at(vm, wall_seconds).offset_seconds} * kUsPerSecond;
    if (shifted < kFirstWallUs || shifted >= kEndWallUs)
        return std::unexpected(year_error(civil::civil_from_days(civil::floor_div(shifted, kUsPerDay)).year));
    if (is_first_day(d)) return std::unexpected(year_error(0));
    return Value::floating(timestamp_of(wall, local_offset_for_wall(vm, wall_seconds)));
}

std::expected<Value, RunError> datetime_astimezone(VM& vm, const DateTime& d, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make("astimezone", ArgErrorStyle::Builtin, {P::positional("tz", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    std::optional<HeapId> target;
    if (b.values[0]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[0]));
        target = checked;
    }
    const int64_t wall = datetime_wall_us(d);
    int64_t utc;
    if (std::optional<int32_t> offset = datetime_offset(vm.heap, d)) {
        utc = wall - int64_t{*offset} * kUsPerSecond;
    } else {
        if (is_first_day(d)) return std::unexpected(year_error(0));
        if (is_last_day(d)) return std::unexpected(year_error(10000));
        utc = wall - int64_t{local_offset_for_wall(vm, civil::floor_div(wall, kUsPerSecond))} * kUsPerSecond;
    }
    if (utc < kFirstWallUs || utc >= kEndWallUs) return std::unexpected(date_value_out_of_range());
    if (target) {
        const int64_t shifted = utc + int64_t{timezone_record(vm.heap, *target).offset_seconds} * kUsPerSecond;
        if (shifted < kFirstWallUs || shifted >= kEndWallUs) return std::unexpected(date_value_out_of_range());
        return allocate_datetime_of_wall_us(vm.heap, shifted, target);
    }
    LocalReading local = local_zone_at(vm, civil::floor_div(utc, kUsPerSecond));
    const int64_t shifted = utc + int64_t{local.offset_seconds} * kUsPerSecond;
    if (shifted < kFirstWallUs || shifted >= kEndWallUs) return std::unexpected(date_value_out_of_range());
    HeapGuard<Value> zone(timezone_value_for(vm.heap, local.offset_seconds,
                                             local.name ? std::optional<std::string_view>(*local.name) : std::nullopt),
                          vm.heap);
    return allocate_datetime_of_wall_us(vm.heap, shifted, zone.get().heap_id());
}

std::expected<Value, RunError> datetime_isoformat(VM& vm, const DateTime& d, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "isoformat", ArgErrorStyle::Builtin, {P::positional("sep", false), P::positional("timespec", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    if (b.values[1] && !str_arg(vm, *b.values[1]))
        return std::unexpected(arg_must_be("isoformat", 2, "str", arg_type_name(vm, *b.values[1])));
    std::string sep = "T";
    if (b.values[0]) {
        std::optional<std::string_view> text = str_arg(vm, *b.values[0]);
        if (!text) return std::unexpected(arg_must_be("isoformat", 1, "a unicode character", arg_type_name(vm, *b.values[0])));
        if (char_count(*text) != 1)
            return std::unexpected(arg_must_be("isoformat", 1, "a unicode character",
                                               fmt::format("a string of length {}", char_count(*text))));
        sep = std::string(*text);
    }
    DT_TRY(precision, timespec_of(vm, b.values[1], 2));
    return str_of(vm.heap, datetime_iso_text(vm.heap, d, sep, precision));
}

std::expected<Value, RunError> datetime_replace(VM& vm, const DateTime& d, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "replace", ArgErrorStyle::Builtin,
        {P::keyword_only("year"), P::keyword_only("month"), P::keyword_only("day"), P::keyword_only("hour"),
         P::keyword_only("minute"), P::keyword_only("second"), P::keyword_only("microsecond"), P::keyword_only("tzinfo")});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    int64_t f[7] = {d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond};
    for (size_t i = 0; i < 7; ++i) {
        if (!b.values[i]) continue;
        DT_TRY(x, int_arg_to_i32(vm, *b.values[i]));
        f[i] = x;
    }
    std::optional<HeapId> tz = d.tzinfo;
    if (b.values[7]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[7]));
        tz = checked;
    }
    return datetime_from_parts(vm.heap, f[0], f[1], f[2], f[3], f[4], f[5], f[6], tz);
}

CallOutcome datetime_method(VM& vm, const DateTime& d, std::string_view name, ArgValues&& args) {
    using R = std::expected<Value, RunError>;
    Heap& heap = vm.heap;
    const int64_t days = civil::days_from_civil(d.year, d.month, d.day);
    if (name == "date")
        return no_args(vm, std::move(args), "datetime.date", [&] { return R(heap.allocate_value(Date{d.year, d.month, d.day})); });
    if (name == "time")
        return no_args(vm, std::move(args), "datetime.time",
                       [&] { return R(allocate_time(heap, d.hour, d.minute, d.second, d.microsecond, 0, std::nullopt)); });
    if (name == "timetz")
        return no_args(vm, std::move(args), "datetime.timetz",
                       [&] { return R(allocate_time(heap, d.hour, d.minute, d.second, d.microsecond, 0, d.tzinfo)); });
    if (name == "tzname")
        return no_args(vm, std::move(args), "datetime.tzname", [&] {
            if (!d.tzinfo) return R(Value::none());
            const TimeZone& z = timezone_record(heap, *d.tzinfo);
            return R(str_of(heap, tzname_text(z.offset_seconds, z.name)));
        });
    if (name == "utcoffset")
        return no_args(vm, std::move(args), "datetime.utcoffset", [&] { return R(offset_to_timedelta(heap, datetime_offset(heap, d))); });
    if (name == "dst") return no_args(vm, std::move(args), "datetime.dst", [&] { return R(Value::none()); });
    if (name == "weekday")
        return no_args(vm, std::move(args), "datetime.weekday", [&] { return R(Value::integer(civil::iso_weekday(days) - 1)); });
    if (name == "isoweekday")
        return no_args(vm, std::move(args), "datetime.isoweekday", [&] { return R(Value::integer(civil::iso_weekday(days))); });
    if (name == "toordinal")
        return no_args(vm, std::move(args), "date.toordinal", [&] { return R(Value::integer(days + civil::kEpochOrdinal)); });
    if (name == "timestamp") return no_args(vm, std::move(args), "datetime.timestamp", [&] { return datetime_timestamp(vm, d); });
    if (name == "isoformat") return outcome(datetime_isoformat(vm, d, std::move(args)));
    if (name == "astimezone") return outcome(datetime_astimezone(vm, d, std::move(args)));
    if (name == "replace") return outcome(datetime_replace(vm, d, std::move(args)));
    if (name == "strftime") {
        DT_TRY(format, strftime_format_arg(vm, std::move(args)));
        return outcome(strftime_value(vm, civil_of(d), zone_text_of(heap, d.tzinfo), format));
    }
    bool handled = false;
    R shared = shared_class_method_on_instance(vm, HeapKind::DateTime, name, std::move(args), handled);
    if (handled) return outcome(std::move(shared));
    return no_such_method(vm, HeapKind::DateTime, name, std::move(args));
}

// ---- times of day ---------------------------------------------------------------------------------------

std::expected<Value, RunError> time_isoformat(VM& vm, const Time& t, ArgValues&& args) {
    static const NativeSignature kSig =
        NativeSignature::make("isoformat", ArgErrorStyle::Builtin, {P::positional("timespec", false)});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    DT_TRY(precision, timespec_of(vm, b.values[0], 1));
    return str_of(vm.heap, time_iso_text(vm.heap, t, precision));
}

std::expected<Value, RunError> time_replace(VM& vm, const Time& t, ArgValues&& args) {
    static const NativeSignature kSig = NativeSignature::make(
        "replace", ArgErrorStyle::Builtin,
        {P::keyword_only("hour"), P::keyword_only("minute"), P::keyword_only("second"), P::keyword_only("microsecond"),
         P::keyword_only("tzinfo"), P::keyword_only("fold")});
    DT_TRY(b, bind_args(vm, kSig, std::move(args)));
    int64_t f[5] = {t.hour, t.minute, t.second, t.microsecond, t.fold};
    static constexpr size_t kSlots[] = {0, 1, 2, 3, 5};
    for (size_t i = 0; i < 5; ++i) {
        if (!b.values[kSlots[i]]) continue;
        DT_TRY(x, int_arg_to_i32(vm, *b.values[kSlots[i]]));
        f[i] = x;
    }
    if (auto ok = validate_time_fields(f[0], f[1], f[2], f[3], f[4]); !ok) return std::unexpected(std::move(ok.error()));
    std::optional<HeapId> tz = t.tzinfo;
    if (b.values[4]) {
        DT_TRY(checked, check_tzinfo_arg(vm, *b.values[4]));
        tz = checked;
    }
    return allocate_time(vm.heap, static_cast<uint32_t>(f[0]), static_cast<uint32_t>(f[1]), static_cast<uint32_t>(f[2]),
                         static_cast<uint32_t>(f[3]), static_cast<uint8_t>(f[4]), tz);
}

CallOutcome time_method(VM& vm, const Time& t, std::string_view name, ArgValues&& args) {
    using R = std::expected<Value, RunError>;
    Heap& heap = vm.heap;
    if (name == "isoformat") return outcome(time_isoformat(vm, t, std::move(args)));
    if (name == "replace") return outcome(time_replace(vm, t, std::move(args)));
    if (name == "utcoffset")
        return no_args(vm, std::move(args), "time.utcoffset", [&] { return R(offset_to_timedelta(heap, tz_offset(heap, t.tzinfo))); });
    if (name == "dst") return no_args(vm, std::move(args), "time.dst", [&] { return R(Value::none()); });
    if (name == "tzname")
        return no_args(vm, std::move(args), "time.tzname", [&] {
            if (!t.tzinfo) return R(Value::none());
            const TimeZone& z = timezone_record(heap, *t.tzinfo);
            return R(str_of(heap, tzname_text(z.offset_seconds, z.name)));
        });
    if (name == "strftime") {
        DT_TRY(format, strftime_format_arg(vm, std::move(args)));
        return outcome(strftime_value(vm, civil_of(t), zone_text_of(heap, t.tzinfo), format));
    }
    return no_such_method(vm, HeapKind::Time, name, std::move(args));
}

// ---- timezones ---------------------------------------------------------------------------------------------

CallOutcome timezone_method(VM& vm, const TimeZone& z, std::string_view name, ArgValues&& args) {
    if (name != "utcoffset" && name != "tzname" && name != "dst") return no_such_method(vm, HeapKind::TimeZone, name, std::move(args));
    const std::string qualified = fmt::format("timezone.{}", name);
    DT_TRY(dt, exactly_one_arg(vm, std::move(args), qualified));
    HeapGuard<Value> held(dt, vm.heap);
    if (!held.get().is(ValueKind::None) && !record_of<DateTime>(held.get()))
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("{}(dt) argument must be a datetime instance or None, not {}", name,
                                            value_type_name(vm, held.get()))));
    if (name == "utcoffset") return CallResult(offset_to_timedelta(vm.heap, z.offset_seconds));
    if (name == "tzname") return CallResult(str_of(vm.heap, tzname_text(z.offset_seconds, z.name)));
    return CallResult(Value::none());
}

}  // namespace

std::expected<std::string, RunError> temporal_strftime(VM& vm, const Value& v, std::string_view format) {
    Heap& heap = vm.heap;
    if (const Date* d = record_of<Date>(v)) return strftime_text(civil_of(*d), std::nullopt, format, heap.tracker());
    if (const DateTime* dt = record_of<DateTime>(v))
        return strftime_text(civil_of(*dt), zone_text_of(heap, dt->tzinfo), format, heap.tracker());
    if (const Time* t = record_of<Time>(v)) return strftime_text(civil_of(*t), zone_text_of(heap, t->tzinfo), format, heap.tracker());
    ORVIK_UNREACHABLE("strftime of a value that is no date, datetime or time");
}

std::optional<Value> datetime_getattr(VM& vm, const Value& object, std::string_view name) {
    HeapEntry* e = object.entry();
    switch (e->kind()) {
        case HeapKind::Date: {
            const Date& d = e->data<Date>();
            if (name == "year") return Value::integer(d.year);
            if (name == "month") return Value::integer(d.month);
            if (name == "day") return Value::integer(d.day);
            return std::nullopt;
        }
        case HeapKind::DateTime: {
            const DateTime& d = e->data<DateTime>();
            if (name == "year") return Value::integer(d.year);
            if (name == "month") return Value::integer(d.month);
            if (name == "day") return Value::integer(d.day);
            if (name == "hour") return Value::integer(d.hour);
            if (name == "minute") return Value::integer(d.minute);
            if (name == "second") return Value::integer(d.second);
            if (name == "microsecond") return Value::integer(d.microsecond);
            if (name == "tzinfo") return tz_value(vm.heap, d.tzinfo);
            return std::nullopt;
        }
        case HeapKind::Time: {
            const Time& t = e->data<Time>();
            if (name == "hour") return Value::integer(t.hour);
            if (name == "minute") return Value::integer(t.minute);
            if (name == "second") return Value::integer(t.second);
            if (name == "microsecond") return Value::integer(t.microsecond);
            if (name == "fold") return Value::integer(t.fold);
            if (name == "tzinfo") return tz_value(vm.heap, t.tzinfo);
            return std::nullopt;
        }
        case HeapKind::TimeDelta: {
            const TimeDelta& t = e->data<TimeDelta>();
            if (name == "days") return Value::integer(t.days);
            if (name == "seconds") return Value::integer(t.seconds);
            if (name == "microseconds") return Value::integer(t.microseconds);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

CallOutcome datetime_method(VM& vm, const Value& receiver, std::string_view name, ArgValues&& args) {
    HeapEntry* e = receiver.entry();
    switch (e->kind()) {
        case HeapKind::Date: return date_method(vm, Date(e->data<Date>()), name, std::move(args));
        case HeapKind::DateTime: {
            HeapGuard<Value> held(clone_value(receiver, vm.heap), vm.heap);
            return datetime_method(vm, e->data<DateTime>(), name, std::move(args));
        }
        case HeapKind::Time: {
            HeapGuard<Value> held(clone_value(receiver, vm.heap), vm.heap);
            return time_method(vm, e->data<Time>(), name, std::move(args));
        }
        case HeapKind::TimeDelta: {
            const TimeDelta t = e->data<TimeDelta>();
            if (name == "total_seconds")
                return no_args(vm, std::move(args), "timedelta.total_seconds", [&] {
                    return std::expected<Value, RunError>(Value::floating(static_cast<double>(timedelta_total_us(t)) / 1e6));
                });
            return no_such_method(vm, HeapKind::TimeDelta, name, std::move(args));
        }
        case HeapKind::TimeZone: {
            HeapGuard<Value> held(clone_value(receiver, vm.heap), vm.heap);
            return timezone_method(vm, e->data<TimeZone>(), name, std::move(args));
        }
        default: ORVIK_UNREACHABLE("datetime_method is reached for the datetime kinds only");
    }
}

}  // namespace orvik
