// Subscription `container[key]` and the item writes of the kinds that take them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/types/range.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// container[key] (both borrowed), a new reference: str, bytes, list, tuple and named-tuple
// indexes and slices, range indexes and slices, dict lookups (a Counter answers 0 for a missing
// key), an instance's `__getitem__`. Integer keys go through `__index__` where the key is an
// instance. Any other container: TypeError "'{}' object is not subscriptable".
std::expected<Value, RunError> py_getitem(VM& vm, const Value& container, const Value& key);

// One %(key) conversion of percent formatting: `mapping[key]` replaces the conversion's argument
// in `slot` (the previous value released). `mapping` is none when the right operand of % is not a
// mapping: TypeError "format requires a mapping". The lookup's own error (a KeyError) is the
// result. `key` is consumed in every case.
std::expected<void, RunError> percent_mapping_item(VM& vm, Value key, const std::optional<Value>& mapping,
                                                   Value& slot);

// lst[key] = value for a list (key and value consumed; the index through `__index__`), with
// IndexError "list assignment index out of range".
std::expected<void, RunError> list_setitem(VM& vm, const Value& list, Value key, Value value);

// A bound of a slice, from slice() or a subscript's a:b:c (borrowed): absent for None, the
// integer (bools count, big ones clamped to the 64-bit range), or what an instance's `__index__`
// returns, treated the same way; anything else is TypeError "slice indices must be integers or
// None or have an __index__ method".
std::expected<std::optional<int64_t>, RunError> slice_bound_arg(VM& vm, const Value& v);

// A new slice object of three bounds (borrowed), converted in order start, stop, step; the first
// failure is the result. A zero step is accepted: it fails where the slice is used.
std::expected<Value, RunError> slice_from_bounds(VM& vm, const Value& start, const Value& stop, const Value& step);

// The positions a slice selects in a sequence of `length` items: the first, the step, how many,
// and the clamped stop (as slice.indices gives them); ValueError "slice step cannot be zero".
struct SlicePositions {
    int64_t start;
    int64_t stop;
    int64_t step;
    int64_t count;
};
std::expected<SlicePositions, RunError> slice_positions(const Slice& slice, int64_t length);

// The same from the bounds themselves: `start` and `stop` absent when null, `step` not zero.
inline SlicePositions positions_of_bounds(const int64_t* start_bound, const int64_t* stop_bound, int64_t step_bound,
                                          int64_t length) {
    // The step is kept above the lowest 64-bit value so that its negation stays representable.
    const int64_t step = std::max(step_bound, -INT64_MAX);
    auto clamp = [&](const int64_t* v, int64_t absent) {
        if (!v) return absent;
        int64_t x = *v;
        if (x < 0) {
            x += length;
            if (x < 0) x = step < 0 ? -1 : 0;
        } else if (x >= length) {
            x = step < 0 ? length - 1 : length;
        }
        return x;
    };
    const int64_t start = clamp(start_bound, step < 0 ? length - 1 : 0);
    const int64_t stop = clamp(stop_bound, step < 0 ? -1 : length);
    int64_t count = 0;
    if (step == 1 || step == -1) {
        // The commonest steps without a division.
        count = std::max<int64_t>((stop - start) * step, 0);
    } else if (step > 0 && start < stop) {
        count = (stop - start - 1) / step + 1;
    } else if (step < 0 && stop < start) {
        count = (start - stop - 1) / (-step) + 1;
    }
    return SlicePositions{start, stop, step, count};
}

// The same for a slice whose step is not zero (unchecked).
inline SlicePositions nonzero_step_positions(const Slice& s, int64_t length) {
    return positions_of_bounds(s.start ? &*s.start : nullptr, s.stop ? &*s.stop : nullptr, s.step.value_or(1), length);
}

// The positions a subscript's a:b:c (three values) selects when each bound is an int or None
// and the step is not zero; none otherwise.
inline std::optional<SlicePositions> plain_positions(const Value* bounds, int64_t length) {
    int64_t values[3];
    const int64_t* given[3];
    for (int i = 0; i < 3; ++i) {
        if (bounds[i].is_int()) {
            values[i] = bounds[i].as_int();
            given[i] = &values[i];
        } else if (bounds[i].is_none()) {
            given[i] = nullptr;
        } else {
            return std::nullopt;
        }
    }
    const int64_t step = given[2] ? values[2] : 1;
    if (step == 0) return std::nullopt;
    return positions_of_bounds(given[0], given[1], step, length);
}

// The i-th selected position (i below the count): computed from the start, so that a step larger
// than the sequence never steps past the 64-bit range.
inline int64_t slice_position(const SlicePositions& p, int64_t i) { return p.start + i * p.step; }

// container[slice] (borrowed) for the kinds whose slicing runs no code (str, bytes, list, tuple,
// named tuple, range), from the slice's bounds alone, as `py_getitem` gives it with a slice
// object: the slicing instructions reach these kinds without making one. Nothing for any other
// container.
std::optional<std::expected<Value, RunError>> sequence_slice(VM& vm, const Value& container, const Slice& slice);

// lst[slice] = source and del lst[slice] for a list (borrowed), as `py_setitem` and `py_delitem`
// do them with a slice object.
std::expected<void, RunError> list_slice_store(VM& vm, const Value& list, const Slice& slice, const Value& source);

// The bounds of a subscript's a:b:c (three values) as a slice when each is an int or None.
std::optional<Slice> plain_slice(const Value* bounds);

// The short roads of a:b:c subscripts whose bounds are ints or None, taken before the general
// ones: `container[a:b:c]` of a list or tuple selecting fewer than 63 items (the new list or
// tuple), and `list[a:b:c] = source` of another list or a tuple of as many items as the slice
// selects, fewer than 63 (true when done). Nothing is done when they do not apply, or when the
// general road would fail: it then does the work and reports the error. All operands borrowed.
std::optional<Value> few_items_slice(VM& vm, const Value& container, const Value* bounds);
bool few_items_slice_store(VM& vm, const Value& list, const Value* bounds, const Value& source);
std::expected<void, RunError> list_slice_del(VM& vm, const Value& list, const Slice& slice);

// del container[key] (both borrowed): list indexes and slices, dict keys, an instance's
// `__delitem__`; any other container: TypeError "'{}' object doesn't support item deletion".
std::expected<void, RunError> py_delitem(VM& vm, const Value& container, const Value& key);

}  // namespace orvik
