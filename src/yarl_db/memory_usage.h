// Heap figures of shared records for the framework's memory reports: while a report runs, a
// record shared by several memos is counted once.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>

namespace yarl::db {

// Counts shared records once while it lives (one per thread at a time; nesting stops the worker).
class MemoryUsageTracker {
public:
    MemoryUsageTracker();
    ~MemoryUsageTracker();
    MemoryUsageTracker(const MemoryUsageTracker&) = delete;
    MemoryUsageTracker& operator=(const MemoryUsageTracker&) = delete;
};

// `size()` for a record the attached tracker has not seen yet (which it then remembers), 0 for
// one it has; without a tracker always `size()`.
size_t shared_heap_size(const void* record, const std::function<size_t()>& size);

}  // namespace yarl::db
