#include "orvik/builtins/range.h"

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/items.h"

namespace orvik {

namespace {

// An integer argument: ints, bools and values with __index__; beyond 64 bits OverflowError.
std::expected<int64_t, RunError> range_argument(VM& vm, Value v) {
    if (v.is_int()) return v.as_int();
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                        return std::unexpected(
                            RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
                    });
}

}  // namespace

std::expected<Value, RunError> call_range(VM& vm, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("range", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values;
    extend_values_from_positional(values, std::move(*positional));
    const auto release = [&] {
        for (const Value& v : values) vm.heap.release(v);
    };
    if (values.empty() || values.size() > 3) {
        const size_t given = values.size();
        release();
        if (given == 0) return std::unexpected(type_error_at_least_args("range", 1, 0));
        return std::unexpected(type_error_at_most_args("range", 3, given));
    }
    int64_t parts[3] = {0, 0, 1};
    for (size_t i = 0; i < values.size(); ++i) {
        std::expected<int64_t, RunError> n = range_argument(vm, values[i]);
        if (!n) {
            release();
            return std::unexpected(std::move(n.error()));
        }
        parts[values.size() == 1 ? 1 : i] = *n;
    }
    release();
    if (parts[2] == 0) return std::unexpected(RunError::exc(ExcType::ValueError, "range() arg 3 must not be zero"));
    return vm.heap.allocate_value(Range{parts[0], parts[1], parts[2]});
}

std::expected<Value, RunError> call_slice(VM& vm, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("slice", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values;
    extend_values_from_positional(values, std::move(*positional));
    HeapGuard<std::vector<Value>> held(std::move(values), vm.heap);
    const std::vector<Value>& given = held.get();
    if (given.empty()) return std::unexpected(type_error_at_least_args("slice", 1, 0));
    if (given.size() > 3) return std::unexpected(type_error_at_most_args("slice", 3, given.size()));
    const Value none = Value::none();
    if (given.size() == 1) return slice_from_bounds(vm, none, given[0], none);
    return slice_from_bounds(vm, given[0], given[1], given.size() == 3 ? given[2] : none);
}

uint64_t range_length(const Range& r) {
    const __int128 span = r.step > 0 ? __int128{r.stop} - r.start : __int128{r.start} - r.stop;
    const __int128 step = r.step > 0 ? __int128{r.step} : -__int128{r.step};
    if (span <= 0) return 0;
    return static_cast<uint64_t>((span + step - 1) / step);
}

RangeIterator range_iterator(const Range& r) { return RangeIterator{r.start, r.step, range_length(r)}; }

std::optional<Value> range_iterator_next(RangeIterator& it) {
    if (it.remaining == 0) return std::nullopt;
    const int64_t v = it.next;
    --it.remaining;
    // The last value may be the largest int a step below an overflow: step only when one is left.
    if (it.remaining != 0) it.next = static_cast<int64_t>(static_cast<uint64_t>(it.next) + static_cast<uint64_t>(it.step));
    return Value::integer(v);
}

}  // namespace orvik
