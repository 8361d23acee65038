// Equality, ordering, hashes, truth, the operators, str() and repr() of the date and time kinds.
#include <fmt/format.h>

#include <cstring>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/modules/datetime/civil.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/types/tuple.h"
#include "orvik_hash/siphash.h"
#include "orvik_platform/panic.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

using hash::SipHasher13;

OpOutcome from(std::expected<Value, RunError> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return op_ok(*r);
}

RunError division_by_zero() { return RunError::exc(ExcType::ZeroDivisionError, "division by zero"); }

int64_t hash_of_digest(uint64_t digest) {
    const auto h = static_cast<int64_t>(digest);
    return h == -1 ? -2 : h;
}

void write_i64(SipHasher13& h, int64_t v) { h.write_u64(static_cast<uint64_t>(v)); }

void write_u32(SipHasher13& h, uint32_t v) {
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
    h.write(std::span<const uint8_t>(bytes, 4));
}

std::partial_ordering order_of(int64_t a, int64_t b) { return a <=> b; }

// A date moved by the whole days (floored) of a timedelta's microseconds.
std::expected<Value, RunError> date_plus(Heap& heap, const Date& d, __int128 us, bool subtract) {
    __int128 days = us / kUsPerDay;
    if (us % kUsPerDay != 0 && us < 0) --days;
    if (subtract) days = -days;
    const __int128 target = static_cast<__int128>(date_days(d)) + days;
    if (target < civil::days_from_civil(1, 1, 1) || target > civil::days_from_civil(9999, 12, 31))
        return std::unexpected(date_value_out_of_range());
    return heap.allocate_value(date_of_days(static_cast<int64_t>(target)));
}

std::expected<Value, RunError> datetime_plus(Heap& heap, const DateTime& d, __int128 us) {
    const __int128 wall = static_cast<__int128>(datetime_wall_us(d)) + us;
    if (wall < kFirstWallUs || wall >= kEndWallUs) return std::unexpected(date_value_out_of_range());
    return allocate_datetime_of_wall_us(heap, static_cast<int64_t>(wall), d.tzinfo);
}

__int128 floor_div128(__int128 a, __int128 b) {
    const __int128 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// a / x to the nearest integer, ties to even.
__int128 div_round_even(__int128 a, __int128 x) {
    const bool negative = (a < 0) != (x < 0);
    const unsigned __int128 ua = a < 0 ? -static_cast<unsigned __int128>(a) : static_cast<unsigned __int128>(a);
    const unsigned __int128 ux = x < 0 ? -static_cast<unsigned __int128>(x) : static_cast<unsigned __int128>(x);
    unsigned __int128 q = ua / ux;
    const unsigned __int128 r = ua % ux;
    if (2 * r > ux || (2 * r == ux && (q & 1) != 0)) ++q;
    const auto s = static_cast<__int128>(q);
    return negative ? -s : s;
}

// A bool or small int divisor.
std::optional<int64_t> int_divisor(const Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    return std::nullopt;
}

OpOutcome timedelta_left(VM& vm, BinaryOp op, const TimeDelta& td, const Value& other) {
    const __int128 a = timedelta_total_us(td);
    if (op == BinaryOp::Add) {
        if (const Date* d = record_of<Date>(other)) return from(date_plus(vm.heap, *d, a, false));
        if (const DateTime* d = record_of<DateTime>(other)) return from(datetime_plus(vm.heap, *d, a));
        return op_unsupported();
    }
    if (op != BinaryOp::Div && op != BinaryOp::FloorDiv && op != BinaryOp::Mod) return op_unsupported();
    if (const TimeDelta* right = record_of<TimeDelta>(other)) {
        const __int128 b = timedelta_total_us(*right);
        if (b == 0) return std::unexpected(division_by_zero());
        if (op == BinaryOp::Div) return op_ok(Value::floating(static_cast<double>(a) / static_cast<double>(b)));
        const __int128 q = floor_div128(a, b);
        if (op == BinaryOp::FloorDiv) return op_ok(from_wide_int(q, vm.heap));
        return from(timedelta_value(a - q * b, vm.heap));
    }
    if (op == BinaryOp::Mod) return op_unsupported();
    std::optional<int64_t> x = int_divisor(other);
    if (!x) return op_unsupported();
    if (*x == 0) return std::unexpected(division_by_zero());
    if (op == BinaryOp::Div) return from(timedelta_value(div_round_even(a, *x), vm.heap));
    return from(timedelta_value(floor_div128(a, *x), vm.heap));
}

std::optional<std::partial_ordering> same_kind_order(Heap& heap, HeapEntry* x, HeapEntry* y) {
    switch (x->kind()) {
        case HeapKind::Date: return order_of(date_days(x->data<Date>()), date_days(y->data<Date>()));
        case HeapKind::TimeDelta: {
            const __int128 a = timedelta_total_us(x->data<TimeDelta>()), b = timedelta_total_us(y->data<TimeDelta>());
            return a <=> b;
        }
        case HeapKind::DateTime: {
            const DateTime& a = x->data<DateTime>();
            const DateTime& b = y->data<DateTime>();
            if (a.tzinfo.has_value() != b.tzinfo.has_value()) return std::partial_ordering::unordered;
            return order_of(datetime_compare_us(heap, a), datetime_compare_us(heap, b));
        }
        case HeapKind::Time: {
            const Time& a = x->data<Time>();
            const Time& b = y->data<Time>();
            if (a.tzinfo.has_value() != b.tzinfo.has_value()) return std::partial_ordering::unordered;
            return order_of(time_utc_us(heap, a), time_utc_us(heap, b));
        }
        default: return std::nullopt;
    }
}

std::string zone_part(int32_t offset, const std::optional<RcStr>& name) {
    if (offset == 0 && !name) return ", tzinfo=datetime.timezone.utc";
    std::string out = ", tzinfo=datetime.timezone(";
    TimeDelta td;
    td.days = offset < 0 ? -1 : 0;
    const int64_t rest = offset < 0 ? offset + 86'400 : offset;
    td.seconds = static_cast<int32_t>(rest);
    out += timedelta_repr_text(td);
    if (name) {
        out += ", ";
        types::StringSink sink(out);
        (void)types::repr_str(name->view(), sink);
    }
    return out + ")";
}

std::string seconds_part(uint32_t second, uint32_t microsecond) {
    std::string out;
    if (second != 0 || microsecond != 0) out += fmt::format(", {}", second);
    if (microsecond != 0) out += fmt::format(", {}", microsecond);
    return out;
}

}  // namespace

std::optional<bool> datetime_eq(Heap& heap, const Value& a, const Value& b) {
    if (!a.is_ref() || !b.is_ref() || a.entry()->kind() != b.entry()->kind()) return std::nullopt;
    HeapEntry* x = a.entry();
    HeapEntry* y = b.entry();
    if (x->kind() == HeapKind::TimeZone) return x->data<TimeZone>().offset_seconds == y->data<TimeZone>().offset_seconds;
    std::optional<std::partial_ordering> o = same_kind_order(heap, x, y);
    if (!o) return std::nullopt;
    return *o == std::partial_ordering::equivalent;
}

std::optional<std::partial_ordering> datetime_order(Heap& heap, const Value& a, const Value& b) {
    if (!a.is_ref() || !b.is_ref() || a.entry()->kind() != b.entry()->kind()) return std::nullopt;
    return same_kind_order(heap, a.entry(), b.entry());
}

int64_t datetime_hash(Heap& heap, HeapEntry* e) {
    SipHasher13 h;
    switch (e->kind()) {
        case HeapKind::Date: write_i64(h, date_days(e->data<Date>())); break;
        case HeapKind::DateTime: {
            const DateTime& d = e->data<DateTime>();
            if (!d.tzinfo) h.write_u64(1);
            write_i64(h, datetime_compare_us(heap, d));
            break;
        }
        case HeapKind::Time: {
            const Time& t = e->data<Time>();
            h.write_u8(t.tzinfo ? 1 : 0);
            write_i64(h, time_utc_us(heap, t));
            break;
        }
        case HeapKind::TimeDelta: {
            const __int128 ns = timedelta_total_us(e->data<TimeDelta>()) * 1000;
            const __int128 s = floor_div128(ns, 1'000'000'000);
            write_i64(h, static_cast<int64_t>(s));
            write_u32(h, static_cast<uint32_t>(ns - s * 1'000'000'000));
            break;
        }
        case HeapKind::TimeZone: write_u32(h, static_cast<uint32_t>(e->data<TimeZone>().offset_seconds)); break;
        default: ORVIK_UNREACHABLE("datetime_hash is reached for the datetime kinds only");
    }
    return hash_of_digest(h.finish());
}

bool datetime_truth(HeapEntry* e) {
    if (e->kind() == HeapKind::TimeDelta) return timedelta_total_us(e->data<TimeDelta>()) != 0;
    return true;
}

OpOutcome datetime_binary(VM& vm, BinaryOp op, Value a, Value b) {
    if (!a.is_ref()) return op_unsupported();
    Heap& heap = vm.heap;
    switch (a.entry()->kind()) {
        case HeapKind::Date: {
            const Date d = a.entry()->data<Date>();
            if (const TimeDelta* td = record_of<TimeDelta>(b)) {
                if (op == BinaryOp::Add) return from(date_plus(heap, d, timedelta_total_us(*td), false));
                if (op == BinaryOp::Sub) return from(date_plus(heap, d, timedelta_total_us(*td), true));
                return op_unsupported();
            }
            if (const Date* other = record_of<Date>(b); other && op == BinaryOp::Sub)
                return from(timedelta_value(static_cast<__int128>(date_days(d) - date_days(*other)) * kUsPerDay, heap));
            return op_unsupported();
        }
        case HeapKind::DateTime: {
            const DateTime& d = a.entry()->data<DateTime>();
            if (const TimeDelta* td = record_of<TimeDelta>(b)) {
                if (op == BinaryOp::Add) return from(datetime_plus(heap, d, timedelta_total_us(*td)));
                if (op == BinaryOp::Sub) return from(datetime_plus(heap, d, -timedelta_total_us(*td)));
                return op_unsupported();
            }
            if (const DateTime* other = record_of<DateTime>(b); other && op == BinaryOp::Sub) {
                if (d.tzinfo.has_value() != other->tzinfo.has_value()) return op_unsupported();
                return from(timedelta_value(
                    static_cast<__int128>(datetime_compare_us(heap, d)) - datetime_compare_us(heap, *other), heap));
            }
            return op_unsupported();
        }
        case HeapKind::TimeDelta: return timedelta_left(vm, op, a.entry()->data<TimeDelta>(), b);
        default: return op_unsupported();
    }
}

OpOutcome timedelta_divmod(VM& vm, Value a, Value b) {
    const TimeDelta* x = record_of<TimeDelta>(a);
    const TimeDelta* y = record_of<TimeDelta>(b);
    if (!x || !y) return op_unsupported();
    const __int128 n = timedelta_total_us(*x), m = timedelta_total_us(*y);
    if (m == 0) return std::unexpected(division_by_zero());
    const __int128 q = floor_div128(n, m);
    std::expected<Value, RunError> r = timedelta_value(n - q * m, vm.heap);
    if (!r) ORVIK_UNREACHABLE("caller guarantees an in-range timedelta");
    // The tuple takes the two counts over.
    const Value items[] = {from_wide_int(q, vm.heap), *r};
    return op_ok(allocate_tuple(items, vm.heap));
}

OpOutcome timedelta_unary(VM& vm, UnaryOp op, Value a) {
    const TimeDelta* x = record_of<TimeDelta>(a);
    if (!x || op != UnaryOp::Pos) return op_unsupported();
    return op_ok(vm.heap.allocate_value(TimeDelta(*x)));
}

OpOutcome timedelta_abs(VM& vm, Value a) {
    const TimeDelta* x = record_of<TimeDelta>(a);
    if (!x) return op_unsupported();
    const __int128 us = timedelta_total_us(*x);
    return from(timedelta_value(us < 0 ? -us : us, vm.heap));
}

std::string datetime_repr_text(Heap& heap, HeapEntry* e) {
    switch (e->kind()) {
        case HeapKind::Date: {
            const Date& d = e->data<Date>();
            return fmt::format("datetime.date({}, {}, {})", d.year, d.month, d.day);
        }
        case HeapKind::DateTime: {
            const DateTime& d = e->data<DateTime>();
            if (d.year < 1 || d.year > 9999) return "datetime.datetime(<out of range>)";
            std::string out = fmt::format("datetime.datetime({}, {}, {}, {}, {}", d.year, d.month, d.day, d.hour, d.minute);
            out += seconds_part(d.second, d.microsecond);
            if (d.tzinfo) {
                const TimeZone& z = timezone_record(heap, *d.tzinfo);
                out += zone_part(z.offset_seconds, z.name);
            }
            return out + ")";
        }
        case HeapKind::Time: {
            const Time& t = e->data<Time>();
            std::string out = fmt::format("datetime.time({}, {}", t.hour, t.minute);
            out += seconds_part(t.second, t.microsecond);
            if (t.tzinfo) {
                const TimeZone& z = timezone_record(heap, *t.tzinfo);
                out += zone_part(z.offset_seconds, z.name);
            }
            if (t.fold != 0) out += fmt::format(", fold={}", t.fold);
            return out + ")";
        }
        case HeapKind::TimeDelta: return timedelta_repr_text(e->data<TimeDelta>());
        case HeapKind::TimeZone: {
            const TimeZone& z = e->data<TimeZone>();
            if (z.offset_seconds == 0 && !z.name) return "datetime.timezone.utc";
            std::string part = zone_part(z.offset_seconds, z.name);
            return "datetime.timezone(" + part.substr(std::strlen(", tzinfo=datetime.timezone("));
        }
        default: ORVIK_UNREACHABLE("datetime_repr_text is reached for the datetime kinds only");
    }
}

std::string datetime_str_text(Heap& heap, HeapEntry* e) {
    switch (e->kind()) {
        case HeapKind::Date: return date_iso_text(e->data<Date>());
        case HeapKind::DateTime: return datetime_iso_text(heap, e->data<DateTime>(), " ", 0);
        case HeapKind::Time: return time_iso_text(heap, e->data<Time>(), 0);
        case HeapKind::TimeDelta: return timedelta_str_text(e->data<TimeDelta>());
        case HeapKind::TimeZone: {
            const TimeZone& z = e->data<TimeZone>();
            return tzname_text(z.offset_seconds, z.name);
        }
        default: ORVIK_UNREACHABLE("datetime_str_text is reached for the datetime kinds only");
    }
}

}  // namespace orvik
