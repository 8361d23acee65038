// The session's limits checked from inside a native loop, as the run's error: room for the items
// a loop is about to build, the time limit, and both.
#pragma once

#include <cstdint>
#include <optional>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"

namespace orvik {

// The memory-limit error when `count` items of `each` bytes (saturating) would not fit.
inline std::optional<RunError> memory_room_error(VM& vm, uint64_t count, uint64_t each = 16) {
    const uint64_t bytes = count > UINT64_MAX / each ? UINT64_MAX : count * each;
    if (auto violation = vm.heap.tracker().check_memory(bytes)) return resource_error_into_exception(*violation);
    return std::nullopt;
}

inline std::optional<RunError> time_limit_error(VM& vm) {
    if (auto violation = vm.heap.tracker().check_time()) return resource_error_into_exception(*violation);
    return std::nullopt;
}

// The memory in use, then the time.
inline std::optional<RunError> limits_error(VM& vm) {
    if (auto error = memory_room_error(vm, 0)) return error;
    return time_limit_error(vm);
}

}  // namespace orvik
