#include "yarl_db/memory_usage.h"

#include "orvik_platform/panic.h"

namespace yarl::db {

namespace {
thread_local std::unordered_set<const void*>* t_counted = nullptr;
}  // namespace

MemoryUsageTracker::MemoryUsageTracker() {
    ORVIK_ASSERT_MSG(t_counted == nullptr, "one memory usage tracker per thread at a time");
    t_counted = new std::unordered_set<const void*>();
}

MemoryUsageTracker::~MemoryUsageTracker() {
    delete t_counted;
    t_counted = nullptr;
}

size_t shared_heap_size(const void* record, const std::function<size_t()>& size) {
    if (!t_counted) return size();
    if (!t_counted->insert(record).second) return 0;
    return size();
}

}  // namespace yarl::db
