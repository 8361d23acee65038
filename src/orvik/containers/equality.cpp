#include "orvik/types/class.h"
#include "orvik/containers/equality.h"

#include <gmp.h>

#include <cmath>
#include <optional>
#include <span>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/nesting.h"
#include "orvik/containers/probe.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/objects/host_objects.h"
#include "orvik/operators/operators.h"
#include "orvik/types/function.h"
#include "orvik/types/os.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

// A number in one of its forms.
struct Num {
    enum class Kind : uint8_t { Small, Big, Float, Complex } kind;
    int64_t small = 0;
    const types::BigInt* big = nullptr;
    double real = 0.0;
    double imag = 0.0;
};

std::optional<Num> as_num(const Value& v, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::Bool: return Num{Num::Kind::Small, v.as_bool() ? 1 : 0};
        case ValueKind::Int: return Num{Num::Kind::Small, v.as_int()};
        case ValueKind::Float: return Num{Num::Kind::Float, 0, nullptr, v.as_float()};
        case ValueKind::InternLongInt:
            return Num{Num::Kind::Big, 0, &interns.get_long_int(v.long_int_id()).value};
        case ValueKind::Ref: {
            HeapEntry* e = v.entry();
            if (e->kind() == HeapKind::LongInt) return Num{Num::Kind::Big, 0, &e->data<LongInt>().value};
            if (e->kind() == HeapKind::Complex) {
                const Complex& c = e->data<Complex>();
                return Num{Num::Kind::Complex, 0, nullptr, c.real, c.imag};
            }
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

bool small_eq_float(int64_t i, double f) {
    if (!std::isfinite(f) || f != std::trunc(f)) return false;
    if (f < -9223372036854775808.0 || f >= 9223372036854775808.0) return false;
    return static_cast<int64_t>(f) == i;
}

bool big_eq_float(const types::BigInt& b, double f) {
    if (!std::isfinite(f)) return false;
    return mpz_cmp_d(b.raw(), f) == 0;
}

// A real number against the real value `x` (a float).
bool real_eq_float(const Num& a, double x) {
    switch (a.kind) {
        case Num::Kind::Small: return small_eq_float(a.small, x);
        case Num::Kind::Big: return big_eq_float(*a.big, x);
        case Num::Kind::Float: return a.real == x;
        case Num::Kind::Complex: return a.imag == 0.0 && a.real == x;
    }
    return false;
}

bool num_eq(const Num& a, const Num& b) {
    if (a.kind == Num::Kind::Complex || b.kind == Num::Kind::Complex) {
        if (a.kind == b.kind) return a.real == b.real && a.imag == b.imag;
        const Num& c = a.kind == Num::Kind::Complex ? a : b;
        const Num& r = a.kind == Num::Kind::Complex ? b : a;
        return c.imag == 0.0 && real_eq_float(r, c.real);
    }
    if (a.kind == Num::Kind::Float) return real_eq_float(b, a.real);
    if (b.kind == Num::Kind::Float) return real_eq_float(a, b.real);
    if (a.kind == Num::Kind::Small && b.kind == Num::Kind::Small) return a.small == b.small;
    if (a.kind == Num::Kind::Big && b.kind == Num::Kind::Big) return *a.big == *b.big;
    const types::BigInt& big = a.kind == Num::Kind::Big ? *a.big : *b.big;
    const int64_t small = a.kind == Num::Kind::Small ? a.small : b.small;
    return mpz_cmp_si(big.raw(), small) == 0;
}

std::optional<std::string_view> bytes_text(const Value& v, const Interns& interns) {
    if (v.is(ValueKind::InternBytes)) return interns.get_bytes(v.bytes_id()).bytes;
    if (v.is_ref() && v.entry()->kind() == HeapKind::Bytes) return v.entry()->data<Bytes>().bytes;
    return std::nullopt;
}

bool is_str(const Value& v) {
    return v.is(ValueKind::InternString) || v.is_inline_string() ||
           (v.is_ref() && v.entry()->kind() == HeapKind::Str);
}

}  // namespace

bool is_plain_eq_kind(const Value& v) {
    if (!v.is_ref()) return true;
    switch (v.entry()->kind()) {
        case HeapKind::Str:
        case HeapKind::Bytes:
        case HeapKind::Range:
        case HeapKind::LongInt: return true;
        default: return false;
    }
}

FastEq key_eq_fast(const Value& a, const Value& b, Heap& heap, const Interns& interns) {
    if (is_identical(a, b)) return FastEq::Equal;
    if (is_str(a)) {
        if (!is_str(b)) return as_num(b, interns) || bytes_text(b, interns) ? FastEq::Unequal : FastEq::Undecided;
        return str_value_text(a, heap, interns) == str_value_text(b, heap, interns) ? FastEq::Equal : FastEq::Unequal;
    }
    if (auto x = bytes_text(a, interns)) {
        if (auto y = bytes_text(b, interns)) return *x == *y ? FastEq::Equal : FastEq::Unequal;
        return as_num(b, interns) || is_str(b) ? FastEq::Unequal : FastEq::Undecided;
    }
    if (auto x = as_num(a, interns)) {
        if (auto y = as_num(b, interns)) return num_eq(*x, *y) ? FastEq::Equal : FastEq::Unequal;
        return is_str(b) || bytes_text(b, interns) ? FastEq::Unequal : FastEq::Undecided;
    }
    return FastEq::Undecided;
}

namespace {

bool range_equal(const Range& ra, const Range& rb) {
    const auto len = [](const Range& r) -> int64_t {
        if (r.step > 0) return r.start < r.stop ? (r.stop - r.start - 1) / r.step + 1 : 0;
        return r.start > r.stop ? (r.start - r.stop - 1) / (-r.step) + 1 : 0;
    };
    const int64_t n = len(ra);
    if (n != len(rb)) return false;
    if (n == 0) return true;
    if (ra.start != rb.start) return false;
    return n == 1 || ra.step == rb.step;
}

}  // namespace

std::optional<std::expected<bool, RunError>> container_equal(VM& vm, Value a, Value b) {
    if (!a.is_ref() || !b.is_ref()) return std::nullopt;
    const HeapKind ka = a.entry()->kind(), kb = b.entry()->kind();
    if (ka == HeapKind::Dict && kb == HeapKind::Dict) return dict_eq(a, b, vm);
    if (ka == HeapKind::Range && kb == HeapKind::Range) return range_equal(a.entry()->data<Range>(), b.entry()->data<Range>());
    // Slices are equal when their bounds are, an absent bound equal only to an absent one.
    if (ka == HeapKind::Slice && kb == HeapKind::Slice) {
        const Slice& x = a.entry()->data<Slice>();
        const Slice& y = b.entry()->data<Slice>();
        return x.start == y.start && x.stop == y.stop && x.step == y.step;
    }
    if (ka == HeapKind::RePattern)
        if (std::optional<bool> equal = pattern_eq_value(a, b)) return *equal;
    if (ka == HeapKind::Path && kb == HeapKind::Path)
        return a.entry()->data<Path>().text.view() == b.entry()->data<Path>().text.view();
    if (ka == HeapKind::HostClass) return host_instance_eq(vm, a, b);
    // Two function objects of one compiled function are equal, whatever their defaults.
    if (ka == HeapKind::Function && kb == HeapKind::Function)
        return a.entry()->data<Function>().function == b.entry()->data<Function>().function;
    // Two host class types are equal when the host gave them the same identifier.
    if (ka == HeapKind::HostClassType && kb == HeapKind::HostClassType)
        return a.entry()->data<HostClassType>().identity == b.entry()->data<HostClassType>().identity;
    return std::nullopt;
}

}  // namespace orvik
