// Narrowing constraints: the condition, over a scope's predicates, under which a binding is
// narrowed at a use. A hash-consed diagram with three children per node whose value is
// (atom and if_true) or if_always or (not atom and if_false), and two terminals.
//
// Canonical forms: if_always is never ALWAYS_TRUE; no node has three equal children; no node
// has (if_true or if_always) equal to (if_false or if_always). Past 0x7FFFF nodes every
// combination no rule or memo answers gives ALWAYS_TRUE: the binding is then not narrowed,
// which is always sound.
#pragma once

#include <cstdint>
#include <vector>

#include "zu_python_core/frozen/sparse_index_table.h"
#include "zu_python_core/interned_nodes/flat_maps.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/rank/rank_bit_box.h"

namespace zu::core {

struct NarrowingNode {
    ScopedPredicateId atom;
    ScopedNarrowingConstraint if_true;
    ScopedNarrowingConstraint if_always;
    ScopedNarrowingConstraint if_false;
    bool operator==(const NarrowingNode&) const = default;
};
static_assert(sizeof(NarrowingNode) == 16);

class NarrowingConstraints {
public:
    NarrowingConstraints() = default;
    explicit NarrowingConstraints(SparseIndexTable<NarrowingNode> table) : table_(std::move(table)) {}
    const NarrowingNode& get(ScopedNarrowingConstraint id) const { return table_.get(id.raw); }
    bool contains(ScopedNarrowingConstraint id) const { return table_.contains(id.raw); }
    const SparseIndexTable<NarrowingNode>& table() const { return table_; }
    bool empty() const { return table_.empty(); }
    bool operator==(const NarrowingConstraints&) const = default;

private:
    SparseIndexTable<NarrowingNode> table_;
};

class NarrowingConstraintsBuilder {
public:
    using Id = ScopedNarrowingConstraint;
    static constexpr size_t kMaxNodes = 0x7FFFF;

    Id add_positive_atom(ScopedPredicateId predicate);
    Id add_negative_atom(ScopedPredicateId predicate);
    // The node {atom, if_true, ALWAYS_FALSE, if_false}: an existing one also past the size
    // limit; else ALWAYS_TRUE past the limit.
    Id add_conditional(ScopedPredicateId atom, Id if_true, Id if_false);
    Id add_interior_node(ScopedPredicateId atom, Id if_true, Id if_always, Id if_false);
    Id add_and_constraint(Id a, Id b);
    Id add_or_constraint(Id a, Id b);

    void mark_used(Id id);
    NarrowingConstraints build() &&;

    size_t node_count() const { return nodes_.size(); }
    NarrowingNode node(Id id) const;
    bool is_used(Id id) const { return used_.test(id.raw); }

private:
    std::vector<DiagramNode> nodes_;
    NodeInternIndex interned_;
    BitVec used_;
    U64Map and_memo_;
    U64Map or_memo_;
};

// Whether `narrowing_predicates` (sorted by place kind, place id, predicate) holds the triple.
struct NarrowingPredicate {
    ScopedPredicateId predicate;
    uint32_t place_kind = 0;  // 0 symbol, 1 member
    uint32_t place_id = 0;
    bool operator==(const NarrowingPredicate&) const = default;
};
bool narrows_place(const std::vector<NarrowingPredicate>& sorted, ScopedPredicateId predicate, ScopedPlaceId place);
// The order of that search: place kind, place id, predicate.
bool narrowing_predicate_less(const NarrowingPredicate& a, const NarrowingPredicate& b);

void debug(yarl::ast::DebugWriter& w, const NarrowingNode& node);

}  // namespace zu::core
