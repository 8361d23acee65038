// Sorting Python values: the entry behind `sorted` and `list.sort`, its fast paths for uniform
// numbers and short strings, and the comparers that turn Python ordering (user `__lt__`, errors,
// the run's time limit) into the answers of the merge sort (`timsort.h`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/operators/same_class_order.h"
#include "orvik/sorting/timsort.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// What the fast paths compare: numbers (bools, ints and floats that are not NaN) or strings
// (plain strs of at most 256 bytes, in any of their forms).
enum class FastSortMode : uint8_t { Numbers = 0, Strings = 1 };

// The fast path the keys admit, chosen by the first key; none when any key does not fit it (a
// NaN, a big integer, a longer str, a mixture).
std::optional<FastSortMode> fast_sort_mode(std::span<const Value> keys, const Interns& interns);

// Whether a sorts strictly before b in the mode (false when either does not fit it). Never fails.
bool fast_lt(FastSortMode mode, const Value& a, const Value& b, const Interns& interns);

// Exact order of two numbers (bools count as 0 and 1), the integer never rounded: less, equal,
// greater, or unordered when a float is NaN. None when either is not a Bool, Int or Float.
std::optional<std::partial_ordering> small_number_order(const Value& a, const Value& b);

// The comparison context of one sort: the machine, a count of comparisons (the time limit is
// checked on every 64th) and the stash that keeps the error of an aborted comparison.
class Comparer {
public:
    explicit Comparer(VM& vm) : vm_(vm) {}

    // Whether a sorts strictly before b: numbers and strs natively, tuples of them item by
    // item, anything else through the rich comparison `<`.
    sorting::Lt lt(const Value& a, const Value& b);
    // A value the next comparison may read: its heap entry and, for an instance, its attributes
    // are brought toward the cache (the entry itself should be there by now: `soon`).
    void coming(const Value& v) const {
        if (!v.is_ref()) return;
        if (const Instance* inst = v.entry()->data_if<Instance>()) prefetch_attributes(*inst);
    }
    // A value the comparison after the next one may read: its heap entry.
    void soon(const Value& v) const {
        if (v.is_ref()) __builtin_prefetch(v.entry());
    }

    // The error that stopped the sort (a broken invariant when there is none).
    RunError take_error();

private:
    // The rich comparison `<`, its error stashed.
    sorting::Lt rich_lt(const Value& a, const Value& b);
    // `lt` once the time is checked (on every 64th comparison), and `lt` of any pair that is not
    // two instances: out of line, so that the pair of instances keeps a short road.
    sorting::Lt timed_lt(const Value& a, const Value& b);
    sorting::Lt other_lt(const Value& a, const Value& b);
    // Two instances.
    sorting::Lt instances_lt(const Value& a, const Value& b);

    VM& vm_;
    SameClassOrdering instances_{CmpOp::Lt};
    uint64_t count_ = 0;
    std::optional<RunError> stash_;
};

// Sorts `items` (detached from any Python object; borrowed) by `key` (a callable, borrowed; none
// for no key) and `reverse`. On an error of a comparison the items are a partly sorted
// rearrangement of themselves; on an error of the key function they are untouched.
std::optional<RunError> sort_values(VM& vm, std::vector<Value>& items, std::optional<Value> key, bool reverse);

// Sorts the indices `order` (0 .. n - 1 on entry) by the keys they name, stably, descending with
// `reverse` (equal keys keep their order): the fast path when the keys admit it, else the merge
// sort with a `Comparer`. On an error the indices are a partly sorted permutation.
std::optional<RunError> sort_indices(VM& vm, std::span<uint64_t> order, std::span<const Value> keys, bool reverse);

// Rearranges `items` so that item i becomes the one that stood at `order[i]`, cycle by cycle;
// `order` (a permutation of 0 .. n - 1) ends as the identity.
void apply_permutation(std::span<Value> items, std::span<uint64_t> order);

}  // namespace orvik
