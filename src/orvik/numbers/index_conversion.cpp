#include "orvik/numbers/index_conversion.h"

#include <limits>

#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/runtime/runtime_routines.h"

namespace orvik {

namespace {

// The big integer an index value holds, when it holds one.
const types::BigInt* big_of(const Value& v, const Interns& interns) {
    if (v.is(ValueKind::InternLongInt)) return &interns.get_long_int(v.long_int_id()).value;
    if (v.is_ref() && v.entry()->kind() == HeapKind::LongInt) return &v.entry()->data<LongInt>().value;
    return nullptr;
}

bool is_big(const Value& v) { return v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt); }

// The index of `v` as a 64-bit integer, or the big integer it holds; the index value released.
struct Index64 {
    std::optional<int64_t> small;
    std::optional<types::BigInt> big;
};

std::expected<std::optional<Index64>, RunError> index64(const Value& v, Heap& heap, const Interns& interns,
                                                        const IndexHookFn& hook) {
    std::expected<std::optional<Value>, RunError> index = py_index_impl(v, heap, hook);
    if (!index) return std::unexpected(std::move(index.error()));
    if (!*index) return std::optional<Index64>();
    const Value i = **index;
    Index64 out;
    if (i.is(ValueKind::Bool)) {
        out.small = i.as_bool() ? 1 : 0;
    } else if (i.is_int()) {
        out.small = i.as_int();
    } else if (const types::BigInt* b = big_of(i, interns)) {
        if (mpz_fits_slong_p(b->raw()))
            out.small = mpz_get_si(b->raw());
        else
            out.big = *b;
    } else {
        heap.release(i);
        ORVIK_UNREACHABLE("py_index_impl validated the result is an int");
    }
    heap.release(i);
    return std::optional<Index64>(std::move(out));
}

}  // namespace

std::expected<std::optional<Value>, RunError> py_index_impl(const Value& v, Heap& heap, const IndexHookFn& hook) {
    if (v.is_int() || v.is(ValueKind::Bool) || is_big(v)) return std::optional<Value>(clone_value(v, heap));
    if (!hook) return std::optional<Value>();
    std::expected<std::optional<Value>, RunError> r = hook(v);
    if (!r || !*r) return r;
    const Value i = **r;
    if (!(i.is_int() || i.is(ValueKind::Bool) || is_big(i))) {
        heap.release(i);
        ORVIK_UNREACHABLE("py_index_impl validated the result is an int");
    }
    return r;
}

std::expected<int64_t, RunError> py_index(const Value& v, Heap& heap, const Interns& interns, const IndexHookFn& hook,
                                          const IndexOverflowFn& overflow) {
    if (v.is_int()) return v.as_int();
    std::expected<std::optional<Index64>, RunError> i = index64(v, heap, interns, hook);
    if (!i) return std::unexpected(std::move(i.error()));
    if (!*i) return std::unexpected(type_error_not_integer(type_name_text(v, heap, interns)));
    if ((*i)->small) return *(*i)->small;
    return overflow(*(*i)->big);
}

std::expected<int64_t, RunError> py_index_saturating(const Value& v, Heap& heap, const Interns& interns,
                                                     const IndexHookFn& hook) {
    return py_index(v, heap, interns, hook, [](const types::BigInt& big) -> std::expected<int64_t, RunError> {
        return big.is_negative() ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    });
}

std::expected<Value, RunError> py_index_value(const Value& v, Heap& heap, const Interns& interns,
                                              const IndexHookFn& hook) {
    std::expected<std::optional<Value>, RunError> i = py_index_impl(v, heap, hook);
    if (!i) return std::unexpected(std::move(i.error()));
    if (!*i) return std::unexpected(type_error_not_integer(type_name_text(v, heap, interns)));
    return **i;
}

std::expected<int64_t, RunError> py_index_subscript(const Value& v, Type container, Heap& heap, const Interns& interns,
                                                    const IndexHookFn& hook) {
    if (v.is_int()) return v.as_int();
    std::expected<std::optional<Index64>, RunError> i = index64(v, heap, interns, hook);
    if (!i) return std::unexpected(std::move(i.error()));
    if (!*i) return std::unexpected(type_error_indices(container, type_name_text(v, heap, interns)));
    if ((*i)->small) return *(*i)->small;
    return std::unexpected(index_error_cannot_fit(type_name_text(v, heap, interns)));
}

std::expected<std::optional<double>, RunError> py_float_operand(const Value& v, Heap& heap, const Interns& interns,
                                                                const IndexHookFn& hook) {
    auto as_float = [&](const Value& x) -> std::expected<std::optional<double>, RunError> {
        std::expected<std::optional<double>, SimpleException> f = operand_as_float(x, heap, interns);
        if (!f) return std::unexpected(RunError::exc(std::move(f.error())));
        return *f;
    };
    std::expected<std::optional<double>, RunError> direct = as_float(v);
    if (!direct || *direct) return direct;
    std::expected<std::optional<Value>, RunError> i = py_index_impl(v, heap, hook);
    if (!i) return std::unexpected(std::move(i.error()));
    if (!*i) return std::optional<double>();
    std::expected<std::optional<double>, RunError> converted = as_float(**i);
    heap.release(**i);
    return converted;
}

std::expected<int32_t, RunError> value_as_c_int(const Value& v, Heap& heap, const Interns& interns, const IndexHookFn& hook) {
    const auto too_large = [] { return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"); };
    std::expected<int64_t, RunError> i = py_index(v, heap, interns, hook, [&](const types::BigInt&) -> std::expected<int64_t, RunError> {
        return std::unexpected(too_large());
    });
    if (!i) return std::unexpected(std::move(i.error()));
    if (*i < INT32_MIN || *i > INT32_MAX) return std::unexpected(too_large());
    return static_cast<int32_t>(*i);
}

}  // namespace orvik
