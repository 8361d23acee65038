#include "orvik/types/table_copy.h"

#include <limits>

#include "orvik/heap/heap.h"

namespace orvik {

uint64_t table_copy_estimate(uint64_t live, uint64_t entry_bytes) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t entries = live > kMax / entry_bytes ? kMax : live * entry_bytes;
    return entries > kMax - 32 ? kMax : entries + 32;
}

namespace {

void release_entries(SetStorage& table, Heap& heap) {
    for (const SetEntry& e : table.take_entries()) heap.release(e.value);
}

void release_entries(DictStorage& table, Heap& heap) {
    for (const DictEntry& e : table.take_entries()) {
        heap.release(e.key);
        heap.release(e.value);
    }
}

void append_clone(SetStorage& out, const SetEntry& e, Heap& heap) {
    out.push_new(SetEntry{clone_value(e.value, heap), e.hash});
}

void append_clone(DictStorage& out, const DictEntry& e, Heap& heap) {
    out.append_new(clone_value(e.key, heap), clone_value(e.value, heap), e.hash);
}

// The one walk of both shapes.
template <class Table>
std::expected<Table, RunError> copy_table(const Table& source, Heap& heap, uint64_t entry_bytes) {
    ResourceTracker& tracker = heap.tracker();
    const uint64_t live = source.live_count();
    if (tracker.limits.max_memory) {
        if (auto violation = tracker.check_memory(table_copy_estimate(live, entry_bytes))) {
            return std::unexpected(resource_error_into_exception(*violation));
        }
    }
    if (live == 0) return Table();
    Table out = Table::with_capacity(live);
    const bool timed = tracker.has_time_limit();
    const bool compact = source.entries.size() == live;
    uint64_t walked = 0;
    for (const auto& e : source.entries) {
        if (!compact && e.removed()) continue;
        if (timed && walked % 64 == 63) {
            if (auto violation = tracker.check_time()) {
                release_entries(out, heap);
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        ++walked;
        append_clone(out, e, heap);
    }
    return out;
}

}  // namespace

std::expected<SetStorage, RunError> clone_checked(const SetStorage& source, Heap& heap) {
    return copy_table(source, heap, 48);
}

std::expected<DictStorage, RunError> clone_checked(const DictStorage& source, Heap& heap) {
    return copy_table(source, heap, 64);
}

}  // namespace orvik
