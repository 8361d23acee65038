// The depth guard of nested data traversals (container reprs, comparisons): each level entered
// counts in the machine's `data_depth`, which stays below the recursion limit, and no level is
// entered when the native stack is close to its end, whatever limit the session configured.
#pragma once

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik_platform/stack_guard.h"

namespace orvik {

// Native stack kept free below a traversal level: room for the level itself, the nested native
// calls it may make (bounded by the machine's native call budget) and the error path.
inline constexpr size_t kDataDepthStackMargin = 1024 * 1024;

// One level of a nested data traversal: entered below the recursion limit and with stack to
// spare, left on every way out. A caller that finds `at_limit` reports RecursionError.
class DataDepthScope {
public:
    explicit DataDepthScope(VM& vm) : DataDepthScope(vm, vm.heap.tracker().recursion_limit()) {}
    // Under `recursion_limit`, the tracker's, read by a caller that tests it for another count too.
    DataDepthScope(VM& vm, uint64_t recursion_limit)
        : vm_(vm),
          entered_(vm.data_depth < recursion_limit && !platform::stack_nearly_exhausted(kDataDepthStackMargin)) {
        if (entered_) ++vm_.data_depth;
    }
    ~DataDepthScope() {
        if (entered_) --vm_.data_depth;
    }
    DataDepthScope(const DataDepthScope&) = delete;
    DataDepthScope& operator=(const DataDepthScope&) = delete;
    bool at_limit() const { return !entered_; }

private:
    VM& vm_;
    bool entered_;
};

}  // namespace orvik
