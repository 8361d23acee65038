// Flow snapshots of the current scope and the join of two flow states.
//
// The join is cheap for what neither path touched: place states are shared between the flow
// and its snapshots, so a place whose state is the same shared record with the same pending
// stamps on both sides only receives the constraints of the two paths since its stamp,
// computed once per stamp. Places with one binding that also declares them (the same on both
// sides) merge their first entries in place; the rest go through the general place-state merge.
#include <unordered_map>

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace detail_flow {

using Id = ScopedReachabilityConstraintId;

// The conjunction of the reachability constraints of the pending nodes from `from` up to
// (not including) `ancestor`.
Id path_reachability(UseDefMapBuilder& map, PendingReachabilityId from, PendingReachabilityId ancestor) {
    Id result = Id::ALWAYS_TRUE;
    PendingReachabilityId node = from;
    while (node != ancestor) {
        const PendingNode& n = map.pending_nodes.at(node.index());
        if (n.parent == node) orvik::platform::panic("pending reachability must be an ancestor");
        result = map.reachability_constraints.add_and_constraint(result, n.reachability);
        node = n.parent;
    }
    return result;
}

PendingReachabilityId common_ancestor(const UseDefMapBuilder& map, PendingReachabilityId a, PendingReachabilityId b) {
    while (a != b) {
        if (a > b) {
            a = map.pending_nodes.at(a.index()).parent;
        } else {
            b = map.pending_nodes.at(b.index()).parent;
        }
    }
    return a;
}

bool single_entry_shape(const PlaceState& s) {
    return !s.bindings.unbound_narrowing.has_value() && s.bindings.live_bindings.size() == 1 &&
           s.declarations.live_declarations.size() == 1 &&
           s.bindings.live_bindings[0].reachability_constraint == s.declarations.live_declarations[0].reachability_constraint;
}

}  // namespace detail_flow

FlowSnapshot SemanticIndexBuilder::flow_snapshot() { return current_use_def_map().snapshot(); }

void SemanticIndexBuilder::flow_restore(FlowSnapshot snapshot) { current_use_def_map().restore(std::move(snapshot)); }

void SemanticIndexBuilder::flow_merge(FlowSnapshot snapshot) {
    using namespace detail_flow;
    UseDefMapBuilder& map = current_use_def_map();
    if (snapshot.reachability == Id::ALWAYS_FALSE) return;
    if (map.reachability == Id::ALWAYS_FALSE) {
        map.restore(std::move(snapshot));
        return;
    }

    const uint64_t c = ++map.operation_counter;
    map.flow_changed_at = c;
    if (map.definitions_changed_at != snapshot.definitions_changed_at ||
        map.predicates_changed_at != snapshot.predicates_changed_at) {
        map.definitions_changed_at = c;
        if (map.predicates_changed_at != snapshot.predicates_changed_at) map.predicates_changed_at = c;
    }

    const PendingReachabilityId current_node = map.current_pending;
    const PendingReachabilityId snapshot_node = snapshot.current_pending;
    const PendingReachabilityId ancestor = common_ancestor(map, current_node, snapshot_node);
    const ScopedNarrowingConstraint merged_narrowing = map.narrowing_constraints.add_or_constraint(
        map.pending_narrowing_between(ancestor, current_node), map.pending_narrowing_between(ancestor, snapshot_node));

    // The joined path constraint since a shared stamp, computed once per stamp node.
    std::unordered_map<uint32_t, Id> joined_by_stamp;
    auto joined_since = [&](PendingReachabilityId stamp) {
        auto [it, inserted] = joined_by_stamp.try_emplace(stamp.raw(), Id::ALWAYS_TRUE);
        if (inserted)
            it->second = map.reachability_constraints.add_or_constraint(path_reachability(map, current_node, stamp),
                                                                         path_reachability(map, snapshot_node, stamp));
        return it->second;
    };

    auto join = [&](std::vector<PlaceStateEntry>& current, std::vector<PlaceStateEntry>& other) {
        for (size_t i = 0; i < current.size(); ++i) {
            PlaceStateEntry& entry = current[i];
            if (i >= other.size()) {
                // Created after the snapshot: unbound and undeclared on the snapshot's path.
                PlaceState& state = map.sync_pending_reachability(entry, current_node);
                map.sync_pending_narrowing(entry, current_node);
                state.merge(PlaceState::fresh(snapshot.reachability), map.narrowing_constraints, map.reachability_constraints);
                continue;
            }
            PlaceStateEntry& theirs = other[i];
            if (entry.state.same_as(theirs.state) && entry.reachability_synced_to == theirs.reachability_synced_to &&
                entry.narrowing_synced_to == theirs.narrowing_synced_to) {
                if (current_node == snapshot_node) continue;
                const PendingReachabilityId stamp = entry.reachability_synced_to;
                map.sync_pending_narrowing(entry, ancestor);
                PlaceState& state = entry.state.make_mut();
                if (merged_narrowing != ScopedNarrowingConstraint::ALWAYS_TRUE) state.add_narrowing(merged_narrowing, map.narrowing_constraints);
                const Id joined = joined_since(stamp);
                if (joined != Id::ALWAYS_TRUE) state.add_reachability(joined, map.reachability_constraints);
                entry.reachability_synced_to = current_node;
                entry.narrowing_synced_to = current_node;
                continue;
            }
            PlaceState& mine = map.sync_pending_reachability(entry, current_node);
            map.sync_pending_narrowing(entry, current_node);
            map.sync_pending_reachability(theirs, snapshot_node);
            map.sync_pending_narrowing(theirs, snapshot_node);
            PlaceState& mine_state = entry.state.make_mut();
            (void)mine;
            const PlaceState& their_state = *theirs.state;
            if (single_entry_shape(mine_state) && single_entry_shape(their_state) &&
                mine_state.bindings.live_bindings[0].binding == their_state.bindings.live_bindings[0].binding &&
                mine_state.declarations.live_declarations[0].declaration ==
                    their_state.declarations.live_declarations[0].declaration) {
                mine_state.merge_first_entries(their_state.bindings, map.narrowing_constraints, map.reachability_constraints);
            } else {
                mine_state.merge(their_state, map.narrowing_constraints, map.reachability_constraints);
            }
            entry.reachability_synced_to = current_node;
            entry.narrowing_synced_to = current_node;
        }
    };
    join(map.symbol_states, snapshot.symbol_states);
    join(map.member_states, snapshot.member_states);

    map.reachability = map.reachability_constraints.add_or_constraint(map.reachability, snapshot.reachability);
    map.derived_reachability =
        map.reachability_constraints.add_or_constraint(map.derived_reachability, snapshot.derived_reachability);
}

}  // namespace zu::core
