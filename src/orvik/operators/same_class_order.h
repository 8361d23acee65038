// Orderings between two instances of one class whose method for the operator is a plain compiled
// function: the road that skips the general layers of `compare_ordering` and `ordering_value`.
#pragma once

#include <cstdint>
#include <optional>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/operators/operators.h"
#include "orvik/types/class.h"
#include "orvik/value/value.h"

namespace orvik {

// Starts bringing the first attribute entry of `inst` toward the cache (both its ends: it may lie
// across two cache lines): an ordering method is about to read it, and the load of the attribute
// block would otherwise wait on memory inside the method's first attribute read.
// A table without a block (no attributes) gives its null address, which is prefetched harmlessly:
// a prefetch never faults, and the test it spares would run on every comparison.
inline void prefetch_attributes(const Instance& inst) {
    const auto first = reinterpret_cast<uintptr_t>(inst.attrs.entries().data());
    __builtin_prefetch(reinterpret_cast<const void*>(first));
    __builtin_prefetch(reinterpret_cast<const void*>(first + sizeof(DictEntry) - 1));
}

// How `same_class_truth` answered; the first three in the order of the merge sort's answers
// (`sorting::Lt`: Less, NotLess, Abort), so that a sort's comparer passes them on as they are.
enum class OrderTruth : uint8_t { True, False, Failed, NotTaken };
// The truth of an ordering (`<`, `<=`, `>`, `>=`) between two instances of one class whose
// method for it is a plain compiled function: called at once on the short road of native calls,
// a NotImplemented going on with the reflected method, the error of a failure left in `error`.
// NotTaken, with nothing done, for any other pair or method.
OrderTruth same_class_truth(VM& vm, CmpOp op, Value lhs, Value rhs, std::optional<RunError>& error);

// `same_class_truth` for a native loop that orders many pairs (a sort): the method of the last
// pair's class is kept from one pair to the next while the class generation holds (no namespace
// written, no class freed), with its call shape and the record its frames start from, so a pair
// of that class goes to it at once.
class SameClassOrdering {
public:
    explicit SameClassOrdering(CmpOp op) : op_(op) {}
    // `lhs` and `rhs` are instances (the caller has checked their kinds).
    OrderTruth truth(VM& vm, Value lhs, Value rhs, std::optional<RunError>& error);

private:
    CmpOp op_;
    uint64_t generation_ = 0;  // 0: nothing kept (the generation starts at 1)
    uint32_t cls_ = 0;
    bool compiled_ = false;  // the kept class's method is a compiled function the short road takes
                             // with two values
    FunctionId function_;
    FastCallShape shape_;  // the kept compiled method's
    CallFrame record_;     // its frames' record (`pair_frame_record`)
};

}  // namespace orvik
