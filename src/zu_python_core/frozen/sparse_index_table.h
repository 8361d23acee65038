// The frozen node table of a decision diagram: the surviving nodes in id order, and, when
// some ids were dropped, the rank index that turns an id into its position. Ids are never
// renumbered, so the ids held by bindings and snapshots stay valid.
#pragma once

#include <optional>
#include <vector>

#include "orvik_platform/panic.h"
#include "zu_python_core/rank/rank_bit_box.h"

namespace zu::core {

template <class T>
class SparseIndexTable {
public:
    SparseIndexTable() = default;
    // All ids kept: served by position.
    static SparseIndexTable dense(std::vector<T> entries) {
        SparseIndexTable t;
        entries.shrink_to_fit();
        t.entries_ = std::move(entries);
        return t;
    }
    // `entries` are the ids whose bit is set in `kept`, in id order.
    static SparseIndexTable sparse(std::vector<T> entries, RankBitBox kept) {
        SparseIndexTable t = dense(std::move(entries));
        t.rank_ = std::move(kept);
        return t;
    }

    // The entry of a surviving id. Asking for a dropped id is a broken invariant: it would
    // silently read another entry, so debug builds stop.
    const T& get(uint32_t id) const {
        if (!rank_) return entries_.at(id);
#ifndef NDEBUG
        if (!rank_->test(id)) orvik::platform::panic("a dropped constraint node was read from a frozen table");
#endif
        return entries_.at(rank_->rank(id));
    }
    // Whether an id survived the freeze.
    bool contains(uint32_t id) const { return rank_ ? id < rank_->size() && rank_->test(id) : id < entries_.size(); }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool has_rank_index() const { return rank_.has_value(); }
    const std::vector<T>& entries() const { return entries_; }
    size_t heap_bytes() const { return entries_.capacity() * sizeof(T) + (rank_ ? rank_->heap_bytes() : 0); }
    bool operator==(const SparseIndexTable& other) const { return entries_ == other.entries_ && rank_ == other.rank_; }

private:
    std::vector<T> entries_;
    std::optional<RankBitBox> rank_;
};

}  // namespace zu::core
