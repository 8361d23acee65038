// Reachability constraints: boolean formulas over a scope's predicates, kept as a hash-consed,
// ordered ternary decision diagram (a predicate is true, ambiguous or false; an interior node
// has one child per outcome). Atoms strictly decrease from a node to its interior children;
// no node has equal true and false children; equal ids are equal formulas.
//
// Past 0x7FFFF nodes every not/and/or that no terminal rule or memo answers gives
// `AMBIGUOUS`: reachability degrades instead of growing without bound.
#pragma once

#include <cstdint>
#include <vector>

#include "zu_python_core/frozen/sparse_index_table.h"
#include "zu_python_core/interned_nodes/flat_maps.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/rank/rank_bit_box.h"

namespace zu::core {

struct ReachabilityNode {
    ScopedPredicateId atom;
    ScopedReachabilityConstraintId if_true;
    ScopedReachabilityConstraintId if_ambiguous;
    ScopedReachabilityConstraintId if_false;
    bool operator==(const ReachabilityNode&) const = default;
};
static_assert(sizeof(ReachabilityNode) == 16);

// The frozen diagram of one scope.
class ReachabilityConstraints {
public:
    ReachabilityConstraints() = default;
    explicit ReachabilityConstraints(SparseIndexTable<ReachabilityNode> table) : table_(std::move(table)) {}
    const ReachabilityNode& get(ScopedReachabilityConstraintId id) const { return table_.get(id.raw); }
    bool contains(ScopedReachabilityConstraintId id) const { return table_.contains(id.raw); }
    const SparseIndexTable<ReachabilityNode>& table() const { return table_; }
    bool empty() const { return table_.empty(); }
    bool operator==(const ReachabilityConstraints&) const = default;

private:
    SparseIndexTable<ReachabilityNode> table_;
};

class ReachabilityConstraintsBuilder {
public:
    using Id = ScopedReachabilityConstraintId;
    static constexpr size_t kMaxNodes = 0x7FFFF;

    Id add_atom(ScopedPredicateId predicate);
    Id add_interior_node(ScopedPredicateId atom, Id if_true, Id if_ambiguous, Id if_false);
    Id add_not_constraint(Id a);
    Id add_and_constraint(Id a, Id b);
    Id add_or_constraint(Id a, Id b);

    // Marks every node reachable from `id` as used (they survive the freeze).
    void mark_used(Id id);
    // The frozen diagram of the used nodes; ids keep their meaning.
    ReachabilityConstraints build() &&;

    size_t node_count() const { return nodes_.size(); }
    ReachabilityNode node(Id id) const;
    bool is_used(Id id) const { return used_.test(id.raw); }

private:
    Id combine(Id a, Id b, bool is_or);

    std::vector<DiagramNode> nodes_;
    NodeInternIndex interned_;
    BitVec used_;
    U64Map not_memo_;
    U64Map and_memo_;
    U64Map or_memo_;
};

void debug(yarl::ast::DebugWriter& w, const ReachabilityNode& node);

}  // namespace zu::core
