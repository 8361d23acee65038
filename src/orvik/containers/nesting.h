// One level of the machine's call depth for a native operation that recurses into nested values
// or user code (comparisons, hashes, membership walks). Python frames count on the same counter,
// so native nesting and Python frames share one budget.
#pragma once

#include <expected>
#include <utility>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"

namespace orvik {

class NestingGuard {
public:
    explicit NestingGuard(VM& vm) : vm_(&vm) { ++vm.depth; }
    NestingGuard(NestingGuard&& o) noexcept : vm_(std::exchange(o.vm_, nullptr)) {}
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    NestingGuard& operator=(NestingGuard&&) = delete;
    ~NestingGuard() {
        if (vm_) --vm_->depth;
    }

private:
    VM* vm_;
};

// Takes one level: at the run's recursion limit the catchable RecursionError "maximum recursion
// depth exceeded", else a guard that gives the level back.
std::expected<NestingGuard, RunError> enter_nesting_level(VM& vm);

}  // namespace orvik
