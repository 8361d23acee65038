// The recording side of a scope's use-def map. The walkers report every binding,
// declaration, deletion and use of a place, the conditions under which code is reachable or
// bindings narrowed, and take and restore snapshots of the flow at branches and loops;
// finishing (`finish`) turns it into the frozen `UseDefMap`.
//
// Constraints propagate lazily: a reachability constraint is appended to a tree of pending
// nodes and the cursor `current_pending` moves to it; each place remembers up to which node
// it absorbed the pending constraints and catches up only when it is next read or changed.
// Place states are shared with snapshots and copied on write.
//
// The fields are public: the builder's flow merge joins a snapshot directly into them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zu_python_core/definition/definition.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/narrowing_constraints/narrowing_constraints.h"
#include "zu_python_core/predicate/predicate.h"
#include "zu_python_core/reachability_constraints/reachability_constraints.h"
#include "zu_python_core/scope/scope.h"
#include "zu_python_core/symbol/symbol.h"
#include "zu_python_core/use_def/place_state/place_state.h"
#include "zu_python_core/use_def/place_state/small_vec.h"

namespace zu::core {

class UseDefMap;

enum class DefinitionState : uint32_t { DeclarationOnly = 0, Defined = 1, DefinedAndUsed = 2, Unbound = 3, Deleted = 4 };

struct DefinitionSlot {
    DefinitionState state = DefinitionState::Unbound;
    std::optional<Definition> definition;  // for states 0-2
    bool is_defined() const { return uint32_t(state) < 3 && definition.has_value(); }
    bool operator==(const DefinitionSlot&) const = default;
};

// How `record_definition` records: a binding, a declaration, or both.
enum class DefinitionMode : uint8_t { Binding = 0, Declaration = 1, DeclarationAndBinding = 2 };
// What an import binding does to the place's import declarations: nothing; clear them and
// add one; clear them only.
enum class ImportDeclarationMode : uint8_t { None = 0, Replace = 1, Clear = 2 };

struct PendingNode {
    PendingReachabilityId parent;
    ScopedReachabilityConstraintId reachability;  // ALWAYS_TRUE: none
    ScopedNarrowingConstraint narrowing;          // ALWAYS_TRUE: none
};

struct PlaceStateEntry {
    Rc<PlaceState> state;
    PendingReachabilityId reachability_synced_to;
    PendingReachabilityId narrowing_synced_to;
};

// Every binding and declaration ever recorded for a place, never shadowed.
struct ReachableDefinitions {
    PlaceState state;
    ScopedReachabilityConstraintId start_reachability;
};

struct FlowSnapshot {
    std::vector<PlaceStateEntry> symbol_states;
    std::vector<PlaceStateEntry> member_states;
    uint64_t definitions_changed_at = 0;
    uint64_t predicates_changed_at = 0;
    PendingReachabilityId current_pending;
    ScopedReachabilityConstraintId reachability;
    ScopedReachabilityConstraintId derived_reachability;

    FlowSnapshot copy() const { return *this; }
};

// What a nested scope sees of a place when it is closed: the bindings, or (when they are not
// visible) one narrowing constraint.
struct EnclosingSnapshot {
    std::variant<PlaceBindings, ScopedNarrowingConstraint> value;
    bool is_bindings() const { return std::holds_alternative<PlaceBindings>(value); }
};

// A text range with its reachability and whether it lies in a `TYPE_CHECKING` block.
struct StatementRange {
    uint32_t start = 0;
    uint32_t end = 0;
    ScopedReachabilityConstraintId reachability;
    bool in_type_checking_block = false;
    bool operator==(const StatementRange&) const = default;
};

struct LoopHeaderUse {
    ScopedUseId use;
    PlaceBindings bindings;
};

// What a definition's place had just before it was recorded.
struct StateBeforeDefinition {
    PlaceBindings bindings;
    std::optional<PlaceDeclarations> declarations;
};

struct PlaceIdHash {
    size_t operator()(ScopedPlaceId p) const { return std::hash<uint64_t>()(uint64_t(p.kind) << 32 | p.id); }
};
struct DefinitionHash {
    size_t operator()(Definition d) const { return std::hash<uint64_t>()(d.id().as_u64()); }
};

// A set of places; iterated in insertion order.
using PlaceSet = std::vector<ScopedPlaceId>;

// The live bindings that reached a loop back to its header, per place.
using LoopBackBindings = std::map<ScopedPlaceId, std::vector<LiveBinding>>;

class UseDefMapBuilder {
public:
    explicit UseDefMapBuilder(ScopeKind kind);

    // ---- places
    // A new symbol or member: a fresh state at the current reachability.
    void add_place(PlaceKind kind);

    // ---- catch-up
    // Applies the pending reachability between the entry's stamp and `target`; returns the
    // entry's state, exclusive.
    PlaceState& sync_pending_reachability(PlaceStateEntry& entry, PendingReachabilityId target);
    void sync_pending_narrowing(PlaceStateEntry& entry, PendingReachabilityId target);
    // The and of the narrowing constraints pending between an ancestor and a descendant.
    ScopedNarrowingConstraint pending_narrowing_between(PendingReachabilityId ancestor, PendingReachabilityId descendant);
    // The entry synced to `current_pending` in both respects, its state exclusive.
    PlaceState& current_place_state_mut(ScopedPlaceId place);
    PlaceStateEntry& entry(ScopedPlaceId place);
    // The live bindings of a place now.
    const PlaceBindings& live_bindings(ScopedPlaceId place);
    const PlaceDeclarations& live_declarations(ScopedPlaceId place);

    // ---- recording
    // Returns the new definition's position.
    ScopedDefinitionId record_binding(ScopedPlaceId place, Definition definition, bool keep_previous, bool persistent,
                                      ImportDeclarationMode import_mode);
    ScopedDefinitionId record_definition(ScopedPlaceId place, Definition definition, DefinitionMode mode);
    ScopedDefinitionId record_deletion(ScopedPlaceId place);
    // Records a use of `place`; `use` must be the next use id of the scope (one more than the
    // uses recorded so far), so that the per-use table stays aligned with the ids.
    void record_use(ScopedPlaceId place, ScopedUseId use);
    // Records a use whose bindings the caller made (a keyed use records an empty one).
    ScopedUseId record_bindings_for_use(PlaceBindings bindings);
    ScopedUseId next_use_id() const { return ScopedUseId::from_index(bindings_by_use.size()); }
    // Keeps the bindings of `places` (each synced in reachability) under a keyed use.
    void retain_bindings(uint32_t key, const PlaceSet& places);

    PendingReachabilityId record_reachability_constraint(ScopedReachabilityConstraintId constraint);
    PendingReachabilityId record_predicate_constraint(ScopedReachabilityConstraintId reachability_constraint,
                                                      ScopedNarrowingConstraint narrowing_constraint);
    ScopedPredicateId add_predicate(Predicate predicate);
    void record_predicate_narrowing(ScopedPredicateId predicate, const PlaceSet& places);
    void record_negated_predicate_narrowing(ScopedPredicateId predicate, const PlaceSet& places);
    void apply_narrowing_to_places(ScopedNarrowingConstraint narrowing, const PlaceSet& places);
    // For a nested scope being closed; returns the one-based snapshot id.
    uint32_t snapshot_enclosing_state(ScopedPlaceId place, uint8_t flags, bool bindings_visible);
    // A later binding of the place extends a lazy snapshot with its bindings.
    void extend_enclosing_snapshot(uint32_t snapshot_id, ScopedPlaceId place);

    // A statement range at the current reachability, merged into the last one when both
    // have equal reachability and flag.
    void record_statement_range(uint32_t start, uint32_t end, bool in_type_checking_block);
    // Makes the rest of the flow unreachable.
    void mark_unreachable();

    // ---- flow
    FlowSnapshot snapshot() const;
    void restore(FlowSnapshot snapshot);

    // ---- finishing
    UseDefMap finish() &&;

    // ---- state (public for the flow merge)
    std::vector<DefinitionSlot> all_definitions;
    std::vector<Predicate> predicates;
    std::vector<NarrowingPredicate> narrowing_predicates;
    ReachabilityConstraintsBuilder reachability_constraints;
    NarrowingConstraintsBuilder narrowing_constraints;
    std::vector<PlaceBindings> bindings_by_use;
    std::vector<StatementRange> statement_ranges;
    std::vector<uint32_t> condition_roots;
    std::vector<LoopHeaderUse> loop_header_bindings_by_use;
    std::vector<PlaceStateEntry> symbol_states;
    std::vector<PlaceStateEntry> member_states;
    std::vector<PendingNode> pending_nodes;
    PendingReachabilityId current_pending;
    std::vector<ReachableDefinitions> reachable_symbol_definitions;
    std::vector<ReachableDefinitions> reachable_member_definitions;
    std::vector<EnclosingSnapshot> enclosing_snapshots;
    std::vector<LoopBackBindings> loop_back_bindings;
    std::optional<FlowSnapshot> loop_header_snapshot;
    std::map<uint32_t, std::vector<PlaceBindings>> retained_bindings;
    std::unordered_map<Definition, StateBeforeDefinition, DefinitionHash> state_before_definition;
    uint64_t definitions_changed_at = 0;
    uint64_t predicates_changed_at = 0;
    uint64_t operation_counter = 0;
    uint64_t flow_changed_at = 0;
    ScopedReachabilityConstraintId reachability = ScopedReachabilityConstraintId::ALWAYS_TRUE;
    ScopedReachabilityConstraintId derived_reachability = ScopedReachabilityConstraintId::ALWAYS_TRUE;
    bool is_class_scope = false;
    bool derive_narrowing = true;

private:
    // Steps 1-3 shared by the recording operations: stamps, the new definition slot, the
    // place's state caught up and exclusive.
    std::pair<ScopedDefinitionId, PlaceState*> begin_definition(ScopedPlaceId place, DefinitionSlot slot);
    ReachableDefinitions& reachable(ScopedPlaceId place);
    // The collected constraints on the path from `from` up to `ancestor`, newest first.
    template <class Field>
    SmallVec<uint32_t, 4> collect_pending(PendingReachabilityId from, PendingReachabilityId ancestor, Field field,
                                          const char* message) const;
    ScopedNarrowingConstraint translate_to_narrowing(ScopedReachabilityConstraintId c);
};

}  // namespace zu::core
