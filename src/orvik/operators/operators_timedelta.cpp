// The timedelta arms of the operators: a timedelta times an int or bool (either side), its
// negation, and the difference and sum of two timedeltas. Each works in whole microseconds held
// in 128 bits and makes a new timedelta through the normalising constructor below.
#include <fmt/format.h>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/datetime/datetime_core.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/types/datetime.h"

namespace orvik {

namespace {

constexpr __int128 kMicrosPerDay = static_cast<__int128>(86'400) * 1'000'000;

const TimeDelta* timedelta_of(Value v) {
    if (!v.is_ref() || v.entry()->kind() != HeapKind::TimeDelta) return nullptr;
    return &v.entry()->data<TimeDelta>();
}

__int128 micros_of(const TimeDelta& t) {
    return static_cast<__int128>(t.days) * kMicrosPerDay + static_cast<__int128>(t.seconds) * 1'000'000 + t.microseconds;
}

}  // namespace

std::expected<Value, RunError> timedelta_from_micros(__int128 micros, Heap& heap) { return timedelta_value(micros, heap); }

OpOutcome timedelta_binary(VM& vm, BinaryOp op, Value a, Value b) {
    const TimeDelta* x = timedelta_of(a);
    const TimeDelta* y = timedelta_of(b);
    if (!x && !y) return op_unsupported();
    const auto make = [&](__int128 micros) -> OpOutcome {
        auto r = timedelta_from_micros(micros, vm.heap);
        if (!r) return std::unexpected(std::move(r.error()));
        return op_ok(*r);
    };
    if ((op == BinaryOp::Add || op == BinaryOp::Sub) && x && y) {
        const __int128 m = micros_of(*x), n = micros_of(*y);
        return make(op == BinaryOp::Add ? m + n : m - n);
    }
    if (op == BinaryOp::Mul && (x != nullptr) != (y != nullptr)) {
        // The factor: an int or bool (floats are not handled here).
        const Value k = x ? b : a;
        int64_t factor;
        if (k.is_int()) factor = k.as_int();
        else if (k.is(ValueKind::Bool)) factor = k.as_bool() ? 1 : 0;
        else return op_unsupported();
        __int128 product;
        if (__builtin_mul_overflow(micros_of(x ? *x : *y), static_cast<__int128>(factor), &product))
            return std::unexpected(RunError::exc(ExcType::OverflowError, "timedelta multiplication overflow"));
        return make(product);
    }
    return op_unsupported();
}

OpOutcome timedelta_neg(VM& vm, Value a) {
    const TimeDelta* x = timedelta_of(a);
    if (!x) return op_unsupported();
    auto r = timedelta_from_micros(-micros_of(*x), vm.heap);
    if (!r) return std::unexpected(std::move(r.error()));
    return op_ok(*r);
}

}  // namespace orvik
