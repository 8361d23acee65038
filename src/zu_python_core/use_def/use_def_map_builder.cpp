#include "zu_python_core/use_def/use_def_map_builder.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace zu::core {

namespace detail_use_def_builder {
using RId = ScopedReachabilityConstraintId;
using NId = ScopedNarrowingConstraint;

[[noreturn]] void not_an_ancestor(const char* message, PendingReachabilityId a, PendingReachabilityId b) {
    std::string left = yarl::ast::debug_string(a);
    std::string right = yarl::ast::debug_string(b);
    orvik::platform::panic(fmt::format("assertion `left != right` failed: {}\n  left: {}\n right: {}", message, left, right));
}
}  // namespace detail_use_def_builder

UseDefMapBuilder::UseDefMapBuilder(ScopeKind kind) {
    all_definitions.push_back(DefinitionSlot{DefinitionState::Unbound, std::nullopt});
    pending_nodes.push_back(PendingNode{PendingReachabilityId::from_index(0), ScopedReachabilityConstraintId::ALWAYS_TRUE,
                                        ScopedNarrowingConstraint::ALWAYS_TRUE});
    current_pending = PendingReachabilityId::from_index(0);
    is_class_scope = kind == ScopeKind::Class;
    derive_narrowing = kind != ScopeKind::Comprehension && kind != ScopeKind::TypeAlias;
}

void UseDefMapBuilder::add_place(PlaceKind kind) {
    auto& states = kind == PlaceKind::Symbol ? symbol_states : member_states;
    auto& reachables = kind == PlaceKind::Symbol ? reachable_symbol_definitions : reachable_member_definitions;
    id_from_size(states.size());
    states.push_back(PlaceStateEntry{Rc<PlaceState>::make(PlaceState::fresh(reachability)), current_pending, current_pending});
    reachables.push_back(ReachableDefinitions{PlaceState{}, reachability});
}

PlaceStateEntry& UseDefMapBuilder::entry(ScopedPlaceId place) {
    auto& states = place.is_symbol() ? symbol_states : member_states;
    return states.at(place.index());
}

ReachableDefinitions& UseDefMapBuilder::reachable(ScopedPlaceId place) {
    auto& r = place.is_symbol() ? reachable_symbol_definitions : reachable_member_definitions;
    return r.at(place.index());
}

template <class Field>
SmallVec<uint32_t, 4> UseDefMapBuilder::collect_pending(PendingReachabilityId from, PendingReachabilityId ancestor, Field field,
                                                        const char* message) const {
    SmallVec<uint32_t, 4> collected;
    PendingReachabilityId n = from;
    while (n != ancestor) {
        const PendingNode& node = pending_nodes.at(n.index());
        if (node.parent == n) detail_use_def_builder::not_an_ancestor(message, ancestor, from);
        const uint32_t value = field(node);
        if (value != 0xFFFFFFFFu) collected.push_back(value);
        n = node.parent;
    }
    return collected;
}

PlaceState& UseDefMapBuilder::sync_pending_reachability(PlaceStateEntry& e, PendingReachabilityId target) {
    if (e.reachability_synced_to != target) {
        const auto collected = collect_pending(
            target, e.reachability_synced_to, [](const PendingNode& n) { return n.reachability.raw; }, "pending reachability must be an ancestor");
        PlaceState& state = e.state.make_mut();
        for (uint32_t i = collected.size(); i-- > 0;) {
            state.add_reachability(ScopedReachabilityConstraintId{collected[i]}, reachability_constraints);
        }
        e.reachability_synced_to = target;
    }
    return e.state.make_mut();
}

void UseDefMapBuilder::sync_pending_narrowing(PlaceStateEntry& e, PendingReachabilityId target) {
    if (e.narrowing_synced_to == target) return;
    const auto collected = collect_pending(
        target, e.narrowing_synced_to, [](const PendingNode& n) { return n.narrowing.raw; }, "pending narrowing must be an ancestor");
    if (!collected.empty()) {
        PlaceState& state = e.state.make_mut();
        for (uint32_t i = collected.size(); i-- > 0;) state.add_narrowing(ScopedNarrowingConstraint{collected[i]}, narrowing_constraints);
    }
    e.narrowing_synced_to = target;
}

ScopedNarrowingConstraint UseDefMapBuilder::pending_narrowing_between(PendingReachabilityId ancestor, PendingReachabilityId descendant) {
    const auto collected = collect_pending(
        descendant, ancestor, [](const PendingNode& n) { return n.narrowing.raw; }, "pending narrowing must be an ancestor");
    ScopedNarrowingConstraint result = ScopedNarrowingConstraint::ALWAYS_TRUE;
    for (uint32_t i = collected.size(); i-- > 0;) {
        result = narrowing_constraints.add_and_constraint(result, ScopedNarrowingConstraint{collected[i]});
    }
    return result;
}

PlaceState& UseDefMapBuilder::current_place_state_mut(ScopedPlaceId place) {
    PlaceStateEntry& e = entry(place);
    sync_pending_reachability(e, current_pending);
    sync_pending_narrowing(e, current_pending);
    return e.state.make_mut();
}

const PlaceBindings& UseDefMapBuilder::live_bindings(ScopedPlaceId place) {
    PlaceStateEntry& e = entry(place);
    if (e.reachability_synced_to != current_pending || e.narrowing_synced_to != current_pending) current_place_state_mut(place);
    return e.state->bindings;
}

const PlaceDeclarations& UseDefMapBuilder::live_declarations(ScopedPlaceId place) {
    PlaceStateEntry& e = entry(place);
    if (e.reachability_synced_to != current_pending || e.narrowing_synced_to != current_pending) current_place_state_mut(place);
    return e.state->declarations;
}

std::pair<ScopedDefinitionId, PlaceState*> UseDefMapBuilder::begin_definition(ScopedPlaceId place, DefinitionSlot slot) {
    ++operation_counter;
    definitions_changed_at = operation_counter;
    const ScopedDefinitionId position{id_from_size(all_definitions.size())};
    all_definitions.push_back(std::move(slot));
    return {position, &current_place_state_mut(place)};
}

ScopedDefinitionId UseDefMapBuilder::record_binding(ScopedPlaceId place, Definition definition, bool keep_previous, bool persistent,
                                                    ImportDeclarationMode import_mode) {
    auto [p, state] = begin_definition(place, DefinitionSlot{DefinitionState::Defined, definition});
    if (state->is_untouched()) {
        state_before_definition.erase(definition);
    } else {
        state_before_definition[definition] = StateBeforeDefinition{state->bindings, state->declarations};
    }
    state->bindings.record_binding(p, reachability, is_class_scope, place.is_symbol(), keep_previous, persistent);
    if (import_mode == ImportDeclarationMode::Replace) {
        state->declarations.clear_import_declarations();
        state->declarations.add_import_declaration(p, reachability);
    } else if (import_mode == ImportDeclarationMode::Clear) {
        state->declarations.clear_import_declarations();
    }
    ReachableDefinitions& r = reachable(place);
    r.state.bindings.record_binding(p, reachability, is_class_scope, place.is_symbol(), true, persistent);
    if (import_mode == ImportDeclarationMode::Replace) r.state.declarations.add_import_declaration(p, reachability);
    return p;
}

ScopedDefinitionId UseDefMapBuilder::record_definition(ScopedPlaceId place, Definition definition, DefinitionMode mode) {
    const DefinitionState slot_state = mode == DefinitionMode::Declaration ? DefinitionState::DeclarationOnly : DefinitionState::Defined;
    auto [p, state] = begin_definition(place, DefinitionSlot{slot_state, definition});
    // A binding definition keeps the bindings that reached it, as `record_binding` does, so
    // that a second `def f` can find the first one (the overload chain).
    if (mode != DefinitionMode::Declaration) {
        if (state->is_untouched()) {
            state_before_definition.erase(definition);
        } else {
            state_before_definition[definition] = StateBeforeDefinition{state->bindings, state->declarations};
        }
    }
    ReachableDefinitions& r = reachable(place);
    if (mode != DefinitionMode::Binding) {
        state->declarations.record_declaration(p, reachability);
        check_definition_position(p.raw);
        r.state.declarations.live_declarations.push_back(LiveDeclaration{p.raw, reachability});
    }
    if (mode != DefinitionMode::Declaration) {
        state->bindings.record_binding(p, reachability, is_class_scope, place.is_symbol(), false, false);
        r.state.bindings.record_binding(p, reachability, is_class_scope, place.is_symbol(), true, false);
    }
    return p;
}

ScopedDefinitionId UseDefMapBuilder::record_deletion(ScopedPlaceId place) {
    auto [p, state] = begin_definition(place, DefinitionSlot{DefinitionState::Deleted, std::nullopt});
    state->bindings.record_binding(p, reachability, is_class_scope, place.is_symbol(), false, false);
    return p;
}

void UseDefMapBuilder::record_use(ScopedPlaceId place, ScopedUseId use) {
    if (use != next_use_id()) {
        orvik::platform::panic(fmt::format("use id {} recorded out of order: the scope has {} uses", use.raw(), bindings_by_use.size()));
    }
    if (loop_header_snapshot) {
        FlowSnapshot& snap = *loop_header_snapshot;
        auto& states = place.is_symbol() ? snap.symbol_states : snap.member_states;
        PlaceBindings copy;
        if (place.index() < states.size()) {
            copy = sync_pending_reachability(states[place.index()], snap.current_pending).bindings;
        } else {
            copy = PlaceBindings::unbound(snap.reachability);
        }
        loop_header_bindings_by_use.push_back(LoopHeaderUse{use, std::move(copy)});
    }
    PlaceBindings bindings = sync_pending_reachability(entry(place), current_pending).bindings;
    record_bindings_for_use(std::move(bindings));
}

ScopedUseId UseDefMapBuilder::record_bindings_for_use(PlaceBindings bindings) {
    for (const LiveBinding& b : bindings.live_bindings) {
        DefinitionSlot& slot = all_definitions.at(b.position());
        if (slot.state == DefinitionState::Defined) slot.state = DefinitionState::DefinedAndUsed;
    }
    const ScopedUseId use = ScopedUseId::from_index(bindings_by_use.size());
    bindings_by_use.push_back(std::move(bindings));
    return use;
}

void UseDefMapBuilder::retain_bindings(uint32_t key, const PlaceSet& places) {
    std::vector<PlaceBindings>& kept = retained_bindings[key];
    for (ScopedPlaceId place : places) kept.push_back(sync_pending_reachability(entry(place), current_pending).bindings);
}

ScopedNarrowingConstraint UseDefMapBuilder::translate_to_narrowing(ScopedReachabilityConstraintId c) {
    using detail_use_def_builder::NId;
    using detail_use_def_builder::RId;
    auto terminal = [](RId t) { return t == RId::ALWAYS_FALSE ? NId::ALWAYS_FALSE : NId::ALWAYS_TRUE; };
    if (c.is_terminal()) return terminal(c);
    const ReachabilityNode root = reachability_constraints.node(c);
    if (root.if_true.is_terminal() && root.if_false.is_terminal()) {
        return narrowing_constraints.add_conditional(root.atom, terminal(root.if_true), terminal(root.if_false));
    }
    // Post-order over the diagram with an explicit stack; the ambiguous child is dropped.
    std::unordered_map<uint32_t, NId> memo;
    std::vector<std::pair<bool, uint32_t>> stack;
    stack.push_back({false, c.raw});
    auto translated = [&](RId id) -> NId {
        if (id.is_terminal()) return terminal(id);
        auto found = memo.find(id.raw);
        if (found == memo.end()) orvik::platform::panic("no entry found for key");
        return found->second;
    };
    while (!stack.empty()) {
        auto [visited, id] = stack.back();
        stack.pop_back();
        if (!visited) {
            if (memo.count(id)) continue;
            stack.push_back({true, id});
            const ReachabilityNode n = reachability_constraints.node(RId{id});
            if (!n.if_false.is_terminal() && !memo.count(n.if_false.raw)) stack.push_back({false, n.if_false.raw});
            if (!n.if_true.is_terminal() && !memo.count(n.if_true.raw)) stack.push_back({false, n.if_true.raw});
            continue;
        }
        if (memo.count(id)) continue;
        const ReachabilityNode n = reachability_constraints.node(RId{id});
        memo[id] = narrowing_constraints.add_conditional(n.atom, translated(n.if_true), translated(n.if_false));
    }
    return translated(c);
}

PendingReachabilityId UseDefMapBuilder::record_reachability_constraint(ScopedReachabilityConstraintId constraint) {
    derived_reachability = reachability_constraints.add_and_constraint(derived_reachability, constraint);
    const ScopedNarrowingConstraint n = derive_narrowing ? translate_to_narrowing(constraint) : ScopedNarrowingConstraint::ALWAYS_TRUE;
    reachability = reachability_constraints.add_and_constraint(reachability, constraint);
    id_from_size(pending_nodes.size());
    pending_nodes.push_back(PendingNode{current_pending, constraint, n});
    current_pending = PendingReachabilityId::from_index(pending_nodes.size() - 1);
    return current_pending;
}

PendingReachabilityId UseDefMapBuilder::record_predicate_constraint(ScopedReachabilityConstraintId reachability_constraint,
                                                                    ScopedNarrowingConstraint narrowing_constraint) {
    ++operation_counter;
    predicates_changed_at = operation_counter;
    reachability = reachability_constraints.add_and_constraint(reachability, reachability_constraint);
    id_from_size(pending_nodes.size());
    pending_nodes.push_back(PendingNode{current_pending, reachability_constraint, narrowing_constraint});
    current_pending = PendingReachabilityId::from_index(pending_nodes.size() - 1);
    return current_pending;
}

ScopedPredicateId UseDefMapBuilder::add_predicate(Predicate predicate) {
    if (predicates.size() >= ScopedPredicateId::SMALLEST_TERMINAL.raw) id_overflow();
    predicates.push_back(std::move(predicate));
    return ScopedPredicateId{uint32_t(predicates.size() - 1)};
}

void UseDefMapBuilder::record_predicate_narrowing(ScopedPredicateId predicate, const PlaceSet& places) {
    if (predicate.is_terminal()) return;
    for (ScopedPlaceId place : places) narrowing_predicates.push_back(NarrowingPredicate{predicate, uint32_t(place.kind), place.id});
    apply_narrowing_to_places(narrowing_constraints.add_positive_atom(predicate), places);
}

void UseDefMapBuilder::record_negated_predicate_narrowing(ScopedPredicateId predicate, const PlaceSet& places) {
    if (predicate.is_terminal()) return;
    for (ScopedPlaceId place : places) narrowing_predicates.push_back(NarrowingPredicate{predicate, uint32_t(place.kind), place.id});
    apply_narrowing_to_places(narrowing_constraints.add_negative_atom(predicate), places);
}

void UseDefMapBuilder::apply_narrowing_to_places(ScopedNarrowingConstraint narrowing, const PlaceSet& places) {
    for (ScopedPlaceId place : places) {
        const auto& states = place.is_symbol() ? symbol_states : member_states;
        if (place.id == 0 || place.index() >= states.size()) continue;
        current_place_state_mut(place).add_narrowing(narrowing, narrowing_constraints);
    }
}

uint32_t UseDefMapBuilder::snapshot_enclosing_state(ScopedPlaceId place, uint8_t flags, bool bindings_visible) {
    PlaceStateEntry& e = entry(place);
    if (e.reachability_synced_to != current_pending || e.narrowing_synced_to != current_pending) current_place_state_mut(place);
    const PlaceBindings& bindings = e.state->bindings;
    bool keep_bindings;
    if (place.is_member()) {
        keep_bindings = flags & MemberFlags::BOUND;
    } else if (!bindings_visible) {
        keep_bindings = false;
    } else {
        const bool bound = flags & SymbolFlags::BOUND;
        const bool declared_elsewhere = flags & (SymbolFlags::MARKED_GLOBAL | SymbolFlags::MARKED_NONLOCAL);
        bool has_real_binding = false;
        for (const LiveBinding& b : bindings.live_bindings) has_real_binding |= b.position() != 0;
        keep_bindings = bound && (!declared_elsewhere || has_real_binding);
    }
    id_from_size(enclosing_snapshots.size());
    if (keep_bindings) {
        enclosing_snapshots.push_back(EnclosingSnapshot{bindings});
    } else {
        const ScopedNarrowingConstraint c =
            bindings.unbound_narrowing ? *bindings.unbound_narrowing : bindings.live_bindings[0].narrowing_constraint;
        enclosing_snapshots.push_back(EnclosingSnapshot{c});
    }
    return uint32_t(enclosing_snapshots.size());
}

void UseDefMapBuilder::extend_enclosing_snapshot(uint32_t snapshot_id, ScopedPlaceId place) {
    EnclosingSnapshot& snapshot = enclosing_snapshots.at(snapshot_id - 1);
    auto* kept = std::get_if<PlaceBindings>(&snapshot.value);
    if (!kept) return;
    PlaceBindings now = live_bindings(place);
    kept->merge(std::move(now), narrowing_constraints, reachability_constraints);
}

void UseDefMapBuilder::record_statement_range(uint32_t start, uint32_t end, bool in_type_checking_block) {
    if (!statement_ranges.empty()) {
        StatementRange& last = statement_ranges.back();
        if (last.reachability == reachability && last.in_type_checking_block == in_type_checking_block) {
            last.end = std::max(last.end, end);
            return;
        }
    }
    statement_ranges.push_back(StatementRange{start, end, reachability, in_type_checking_block});
}

void UseDefMapBuilder::mark_unreachable() {
    ++operation_counter;
    flow_changed_at = operation_counter;
    reachability = ScopedReachabilityConstraintId::ALWAYS_FALSE;
}

FlowSnapshot UseDefMapBuilder::snapshot() const {
    return FlowSnapshot{symbol_states,  member_states, definitions_changed_at, predicates_changed_at,
                        current_pending, reachability,  derived_reachability};
}

void UseDefMapBuilder::restore(FlowSnapshot s) {
    const uint64_t old = predicates_changed_at;
    ++operation_counter;
    flow_changed_at = operation_counter;
    definitions_changed_at = s.definitions_changed_at;
    predicates_changed_at = s.predicates_changed_at;
    if (old != s.predicates_changed_at) definitions_changed_at = operation_counter;
    const size_t symbols = symbol_states.size();
    const size_t members = member_states.size();
    symbol_states = std::move(s.symbol_states);
    member_states = std::move(s.member_states);
    reachability = s.reachability;
    derived_reachability = s.derived_reachability;
    current_pending = s.current_pending;
    if (symbols > symbol_states.size() || members > member_states.size()) {
        // Places added after the snapshot was taken: one shared fresh state at the restored
        // reachability.
        const Rc<PlaceState> fresh = Rc<PlaceState>::make(PlaceState::fresh(reachability));
        while (symbol_states.size() < symbols) symbol_states.push_back(PlaceStateEntry{fresh, current_pending, current_pending});
        while (member_states.size() < members) member_states.push_back(PlaceStateEntry{fresh, current_pending, current_pending});
    }
}

}  // namespace zu::core
