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
#include "orvik/containers/value_protocols.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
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

// The items of a tuple or named tuple (which compare with each other), else none.
std::optional<std::span<const Value>> tuple_items(const Value& v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::Tuple) return e->data<Tuple>().items();
    if (e->kind() == HeapKind::NamedTuple) return std::span<const Value>(e->data<NamedTuple>().items);
    return std::nullopt;
}

// Item by item, each compared by identity first; the items are read again at every step (a
// user `__eq__` may change a list), and each pair is held with counts of its own meanwhile.
template <class ItemsA, class ItemsB>
std::expected<FastEq, RunError> sequence_eq(ItemsA items_of_a, ItemsB items_of_b, VM& vm) {
    if (items_of_a().size() != items_of_b().size()) return FastEq::Unequal;
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    for (size_t i = 0;; ++i) {
        std::span<const Value> a = items_of_a(), b = items_of_b();
        if (i >= a.size() || i >= b.size()) return a.size() == b.size() ? FastEq::Equal : FastEq::Unequal;
        if ((i & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time()) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        if (is_identical(a[i], b[i])) continue;
        HeapGuard<Value> x(clone_value(a[i], vm.heap), vm.heap);
        HeapGuard<Value> y(clone_value(b[i], vm.heap), vm.heap);
        std::expected<bool, RunError> equal = py_eq_bool(x.get(), y.get(), vm);
        if (!equal) return std::unexpected(std::move(equal.error()));
        if (!*equal) return FastEq::Unequal;
    }
}

std::expected<FastEq, RunError> set_eq(const SetStorage& a, const SetStorage& b, VM& vm) {
    if (a.live_count() != b.live_count()) return FastEq::Unequal;
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    std::vector<SetEntry> items;
    items.reserve(a.live_count());
    for (const SetEntry& e : a.entries) {
        if (!e.removed()) items.push_back(SetEntry{clone_value(e.value, vm.heap), e.hash});
    }
    HeapGuard<std::vector<Value>> held(std::vector<Value>(), vm.heap);
    for (const SetEntry& e : items) held->push_back(e.value);
    for (const SetEntry& e : items) {
        ProbeResult found = table_probe(b, e.value, e.hash, vm);
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) return FastEq::Unequal;
    }
    return FastEq::Equal;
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

std::expected<FastEq, RunError> eq_direct(const Value& a, const Value& b, VM& vm) {
    FastEq fast = key_eq_fast(a, b, vm.heap, vm.interns);
    if (fast != FastEq::Undecided) return fast;
    if (!a.is_ref() || !b.is_ref()) {
        // Two different immediates of kinds without a value comparison: unequal when both are
        // immediates (None, builtins, functions, markers compare by identity).
        return !a.is_ref() && !b.is_ref() ? FastEq::Unequal : FastEq::Undecided;
    }
    HeapView va = vm.heap.view(a), vb = vm.heap.view(b);
    const HeapKind ka = va.kind(), kb = vb.kind();
    if (auto ta = tuple_items(a)) {
        if (!tuple_items(b)) return FastEq::Undecided;
        // Tuples are immutable: their spans stay valid while the views hold them.
        (void)ta;
        return sequence_eq([&] { return *tuple_items(a); }, [&] { return *tuple_items(b); }, vm);
    }
    if (ka != kb) {
        const bool sets = (ka == HeapKind::Set || ka == HeapKind::FrozenSet) &&
                          (kb == HeapKind::Set || kb == HeapKind::FrozenSet);
        if (!sets) return FastEq::Undecided;
    }
    switch (ka) {
        case HeapKind::List: {
            List& la = va.data<List>();
            List& lb = vb.data<List>();
            return sequence_eq([&] { return std::span<const Value>(la.items); },
                               [&] { return std::span<const Value>(lb.items); }, vm);
        }
        case HeapKind::Dict: {
            std::expected<bool, RunError> equal = dict_eq(a, b, vm);
            if (!equal) return std::unexpected(std::move(equal.error()));
            return *equal ? FastEq::Equal : FastEq::Unequal;
        }
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            const SetStorage& sa = ka == HeapKind::Set ? va.data<Set>().table : va.data<FrozenSet>().table;
            const SetStorage& sb = kb == HeapKind::Set ? vb.data<Set>().table : vb.data<FrozenSet>().table;
            return set_eq(sa, sb, vm);
        }
        case HeapKind::Range: {
            const Range& ra = va.data<Range>();
            const Range& rb = vb.data<Range>();
            const auto len = [](const Range& r) -> int64_t {
                if (r.step > 0) return r.start < r.stop ? (r.stop - r.start - 1) / r.step + 1 : 0;
                return r.start > r.stop ? (r.start - r.stop - 1) / (-r.step) + 1 : 0;
            };
            const int64_t n = len(ra);
            if (n != len(rb)) return FastEq::Unequal;
            if (n == 0) return FastEq::Equal;
            if (ra.start != rb.start) return FastEq::Unequal;
            return n == 1 || ra.step == rb.step ? FastEq::Equal : FastEq::Unequal;
        }
        default: return FastEq::Undecided;
    }
}

namespace {

// One side of the protocol: a value (maybe NotImplemented) or the error.
std::expected<Value, RunError> one_sided_eq(const Value& a, const Value& b, VM& vm) {
    if (a.is_ref() && a.entry()->kind() == HeapKind::Instance) {
        DunderResult r = call_instance_binary_dunder(vm, a, "__eq__", b);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) return **r;
        return is_identical(a, b) ? Value::boolean(true) : Value::not_implemented();
    }
    std::expected<FastEq, RunError> direct = eq_direct(a, b, vm);
    if (!direct) return std::unexpected(std::move(direct.error()));
    switch (*direct) {
        case FastEq::Equal: return Value::boolean(true);
        case FastEq::Unequal: return Value::boolean(false);
        case FastEq::Undecided: break;
    }
    return Value::not_implemented();
}

}  // namespace

std::expected<Value, RunError> py_eq(const Value& a, const Value& b, VM& vm) {
    if ((a.is(ValueKind::Bool) && b.is(ValueKind::Bool)) || (a.is_int() && b.is_int())) {
        return Value::boolean(same_bits(a, b));
    }
    const bool reflected_first = a.is_ref() && b.is_ref() && a.entry()->kind() == HeapKind::Instance &&
                                 b.entry()->kind() == HeapKind::Instance &&
                                 prefers_reflected_dunder(a.entry(), b.entry(), std::nullopt, vm);
    const Value& first_left = reflected_first ? b : a;
    const Value& first_right = reflected_first ? a : b;
    std::expected<Value, RunError> r = one_sided_eq(first_left, first_right, vm);
    if (!r || !r->is(ValueKind::NotImplemented)) return r;
    r = one_sided_eq(first_right, first_left, vm);
    if (!r || !r->is(ValueKind::NotImplemented)) return r;
    return Value::boolean(is_identical(a, b));
}

std::expected<bool, RunError> py_eq_bool(const Value& a, const Value& b, VM& vm) {
    if (is_identical(a, b)) return true;
    std::expected<Value, RunError> r = py_eq(a, b, vm);
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->is(ValueKind::Bool)) return r->as_bool();
    HeapGuard<Value> held(*r, vm.heap);
    return py_bool(held.get(), vm.heap, vm.interns);
}

}  // namespace orvik
