// Finishing a use-def builder and reading the frozen map: interned lists, the canonical
// unbound list, end-of-scope and reachable bindings, the lists before a definition, snapshots,
// loop headers, retained states, slot kinds and the constraint nodes that survive.
#include <gtest/gtest.h>

#include <vector>

#include "zu_python_core/testing/records.h"
#include "zu_python_core/use_def/use_def_map.h"

namespace zu::core {
namespace use_def_map_test {

using RId = ScopedReachabilityConstraintId;
using NId = ScopedNarrowingConstraint;
using Kind = BindingItem::Kind;
using testing::definition_number;
using testing::expression_predicate;
using testing::member_place;
using testing::symbol_place;

ScopedDefinitionId bind(UseDefMapBuilder& b, ScopedPlaceId place, uint32_t n) {
    return b.record_binding(place, definition_number(n), false, false, ImportDeclarationMode::None);
}

void use(UseDefMapBuilder& b, ScopedPlaceId place) { b.record_use(place, b.next_use_id()); }

// (kind, definition number or 0) of each item.
std::vector<std::pair<Kind, uint32_t>> items(BindingsIter it) {
    std::vector<std::pair<Kind, uint32_t>> out;
    for (const BindingItem& item : it.collect()) out.emplace_back(item.kind, item.definition ? item.definition->id().index : 0);
    return out;
}

TEST(UseDefMap, PlainScopeHasNoExtraRecord) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    bind(b, symbol_place(0), 1);
    b.record_statement_range(0, 4, false);
    const UseDefMap map = std::move(b).finish();
    EXPECT_EQ(map.extra(), nullptr);
    EXPECT_FALSE(map.has_constraints());
    EXPECT_TRUE(map.statement_ranges().empty());
    EXPECT_EQ(map.enclosing_snapshot(1, true).status, EagerSnapshotStatus::NotFound);
    EXPECT_EQ(map.loop_header_bindings_list(ScopedUseId::from_index(0)), 0u);
    EXPECT_TRUE(map.retained_states(7).empty());
    EXPECT_EQ(items(map.end_of_scope_bindings(symbol_place(0))), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 1}}));
}

TEST(UseDefMapDeathTest, UsesWithoutExtraStop) {
    UseDefMapBuilder b(ScopeKind::Module);
    const UseDefMap map = std::move(b).finish();
    EXPECT_DEATH(map.bindings_at_use(ScopedUseId::from_index(0)), "extra use-def data should have been retained");
}

TEST(UseDefMap, EqualListsShareAnId) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    bind(b, x, 1);
    use(b, x);
    use(b, x);
    const UseDefMap map = std::move(b).finish();
    ASSERT_NE(map.extra(), nullptr);
    const auto& by_use = map.extra()->bindings_by_use;
    ASSERT_EQ(by_use.size(), 2u);
    EXPECT_EQ(by_use[0], by_use[1]);
    // The end state of x equals what the uses saw.
    EXPECT_EQ(map.symbol_summaries()[0].end_bindings, by_use[0]);
    // Two untouched places share the canonical unbound list.
    EXPECT_EQ(map.symbol_summaries()[1].end_bindings, map.symbol_summaries()[2].end_bindings);
    size_t unbound_lists = 0;
    for (uint32_t id = 1; id <= map.binding_lists().list_count(); ++id) {
        const auto list = map.binding_lists().list(id);
        if (list.size() == 1 && list[0] == LiveBinding{0, NId::ALWAYS_TRUE, RId::ALWAYS_TRUE}) ++unbound_lists;
    }
    EXPECT_EQ(unbound_lists, 1u);
    EXPECT_EQ(items(map.bindings_at_use(ScopedUseId::from_index(1))), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 1}}));
}

TEST(UseDefMap, NeverBoundPlaceAndReachableBindings) {
    UseDefMapBuilder b(ScopeKind::Function);
    const RId c = b.reachability_constraints.add_atom(b.add_predicate(expression_predicate(1)));
    b.record_reachability_constraint(c);
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId y = symbol_place(1);
    bind(b, y, 1);
    bind(b, y, 2);
    const UseDefMap map = std::move(b).finish();
    const auto never = map.end_of_scope_bindings(symbol_place(0)).collect();
    ASSERT_EQ(never.size(), 1u);
    EXPECT_EQ(never[0].kind, Kind::Unbound);
    EXPECT_EQ(never[0].reachability_constraint, c);
    EXPECT_EQ(never[0].narrowing_constraint, NId::ALWAYS_TRUE);
    const auto reachable = map.reachable_bindings(y).collect();
    ASSERT_EQ(reachable.size(), 3u);
    EXPECT_EQ(reachable[0].kind, Kind::Unbound);
    EXPECT_EQ(reachable[0].reachability_constraint, c);
    EXPECT_EQ(reachable[0].narrowing_constraint, NId::ALWAYS_TRUE);
    EXPECT_EQ(reachable[1].definition, definition_number(1));
    EXPECT_EQ(reachable[2].definition, definition_number(2));
    EXPECT_EQ(items(map.end_of_scope_bindings(y)), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 2}}));
    // The start reachability and the end reachability keep c's node.
    ASSERT_TRUE(map.has_constraints());
    EXPECT_TRUE(map.constraints().reachability.contains(c));
    EXPECT_EQ(map.end_reachability(), c);
}

TEST(UseDefMap, ListsBeforeDefinitions) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId f = symbol_place(0);
    b.record_definition(f, definition_number(1), DefinitionMode::Binding);
    b.record_definition(f, definition_number(2), DefinitionMode::Binding);
    b.record_definition(f, definition_number(3), DefinitionMode::DeclarationAndBinding);
    const UseDefMap map = std::move(b).finish();
    // The second `def f` sees the first; the first saw nothing and falls back to unbound.
    EXPECT_EQ(items(map.bindings_before_definition(definition_number(2))), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 1}}));
    EXPECT_EQ(items(map.bindings_before_definition(definition_number(3))), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 2}}));
    const auto first = map.bindings_before_definition(definition_number(1)).collect();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (BindingItem{Kind::Unbound, std::nullopt, NId::ALWAYS_TRUE, RId::ALWAYS_TRUE}));
    const auto none = map.bindings_before_definition(definition_number(99)).collect();
    EXPECT_EQ(none, first);
    const auto declarations = map.declarations_before_binding(definition_number(99));
    ASSERT_EQ(declarations.size(), 1u);
    EXPECT_EQ(declarations[0], (LiveDeclaration{0, RId::ALWAYS_TRUE}));
    EXPECT_EQ(map.declarations_before_binding(definition_number(3))[0].position(), 0u);
    // k definitions, k slots.
    EXPECT_EQ(map.all_definitions().size(), 3u);
}

TEST(UseDefMapDeathTest, BindingWithoutKeptDeclarationsStops) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    bind(b, symbol_place(0), 1);
    b.state_before_definition[definition_number(5)] = StateBeforeDefinition{PlaceBindings::unbound(RId::ALWAYS_TRUE), std::nullopt};
    const UseDefMap map = std::move(b).finish();
    EXPECT_DEATH(map.declarations_before_binding(definition_number(5)), "binding definition should have retained declarations");
}

TEST(UseDefMap, SlotKinds) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    b.all_definitions.push_back(DefinitionSlot{DefinitionState::DeclarationOnly, definition_number(1)});
    b.all_definitions.push_back(DefinitionSlot{DefinitionState::Defined, definition_number(2)});
    b.all_definitions.push_back(DefinitionSlot{DefinitionState::DefinedAndUsed, definition_number(3)});
    b.all_definitions.push_back(DefinitionSlot{DefinitionState::Unbound, std::nullopt});
    b.all_definitions.push_back(DefinitionSlot{DefinitionState::Deleted, std::nullopt});
    (void)x;
    const UseDefMap map = std::move(b).finish();
    struct Case {
        uint32_t position;
        Kind kind;
        uint32_t definition;
    };
    const std::vector<Case> cases = {
        {0, Kind::Unbound, 0}, {1, Kind::Defined, 1}, {2, Kind::Defined, 2}, {3, Kind::Defined, 3}, {4, Kind::Undefined, 0}, {5, Kind::Deleted, 0},
    };
    for (const Case& c : cases) {
        std::optional<Definition> d;
        EXPECT_EQ(map.slot_kind(c.position, d), c.kind) << c.position;
        EXPECT_EQ(d ? d->id().index : 0u, c.definition) << c.position;
    }
}

TEST(UseDefMap, EnclosingSnapshotsAndLoopHeaders) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    b.loop_header_snapshot = b.snapshot();
    bind(b, x, 1);
    use(b, x);
    b.loop_header_snapshot.reset();
    use(b, x);
    const uint32_t kept = b.snapshot_enclosing_state(x, SymbolFlags::BOUND, true);
    const uint32_t constraint = b.snapshot_enclosing_state(x, 0, true);
    const UseDefMap map = std::move(b).finish();
    const EagerSnapshotResult found = map.enclosing_snapshot(kept, true);
    ASSERT_EQ(found.status, EagerSnapshotStatus::FoundBindings);
    EXPECT_EQ(items(*found.bindings), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 1}}));
    const EagerSnapshotResult c = map.enclosing_snapshot(constraint, true);
    EXPECT_EQ(c.status, EagerSnapshotStatus::FoundConstraint);
    EXPECT_EQ(c.constraint, NId::ALWAYS_TRUE);
    EXPECT_EQ(map.enclosing_snapshot(constraint + 1, true).status, EagerSnapshotStatus::NotFound);
    EXPECT_EQ(map.enclosing_snapshot(0, true).status, EagerSnapshotStatus::NotFound);
    const uint32_t header = map.loop_header_bindings_list(ScopedUseId::from_index(0));
    ASSERT_NE(header, 0u);
    EXPECT_EQ(items(map.bindings_list(header)), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Unbound, 0}}));
    EXPECT_EQ(map.loop_header_bindings_list(ScopedUseId::from_index(1)), 0u);
}

TEST(UseDefMap, UnusedConstraintNodesAreDroppedAndIdsKept) {
    UseDefMapBuilder b(ScopeKind::Comprehension);
    b.add_place(PlaceKind::Symbol);
    const RId unused = b.reachability_constraints.add_atom(b.add_predicate(expression_predicate(1)));
    const RId kept = b.reachability_constraints.add_atom(b.add_predicate(expression_predicate(2)));
    b.record_reachability_constraint(kept);
    bind(b, symbol_place(0), 1);
    const UseDefMap map = std::move(b).finish();
    ASSERT_TRUE(map.has_constraints());
    const ReachabilityConstraints& r = map.constraints().reachability;
    EXPECT_FALSE(r.contains(unused));
    ASSERT_TRUE(r.contains(kept));
    EXPECT_EQ(r.get(kept).atom, ScopedPredicateId{1});
    EXPECT_TRUE(r.table().has_rank_index());
    EXPECT_EQ(map.constraints().predicates.size(), 2u);
}

TEST(UseDefMap, RetainedStatesKeepTheirUnboundNarrowing) {
    UseDefMapBuilder b(ScopeKind::Class);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    const ScopedPredicateId p = b.add_predicate(expression_predicate(1));
    b.record_predicate_narrowing(p, {x});
    bind(b, x, 1);
    // Retained states come with the keyed use that records them.
    b.retain_bindings(42, {x});
    b.record_bindings_for_use(PlaceBindings{});
    // The state before the binding holds the narrowed unbound entry too; drop it, so that only
    // the retained state refers to the narrowing.
    b.state_before_definition.clear();
    const UseDefMap map = std::move(b).finish();
    const auto states = map.retained_states(42);
    ASSERT_EQ(states.size(), 1u);
    ASSERT_TRUE(states[0].unbound_narrowing.has_value());
    // The saved narrowing is nowhere in a live list, yet it survives freezing.
    ASSERT_TRUE(map.constraints().narrowing.contains(*states[0].unbound_narrowing));
    EXPECT_EQ(map.constraints().narrowing.get(*states[0].unbound_narrowing).atom, p);
    EXPECT_TRUE(map.retained_states(41).empty());
    EXPECT_EQ(map.constraints().narrowing_predicates, (std::vector<NarrowingPredicate>{{p, 0, x.id}}));
}

TEST(UseDefMap, LoopBackBindingsKeepTheirConstraints) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    const ScopedPredicateId p = b.add_predicate(expression_predicate(1));
    const NId narrowed = b.narrowing_constraints.add_positive_atom(p);
    const RId reachable = b.reachability_constraints.add_atom(p);
    // Nothing but the loop-back list refers to these two nodes.
    b.loop_back_bindings.push_back(LoopBackBindings{{symbol_place(0), {LiveBinding{0, narrowed, reachable}}}});
    const UseDefMap map = std::move(b).finish();
    ASSERT_NE(map.loop_back_bindings(), nullptr);
    ASSERT_EQ(map.loop_back_bindings()->size(), 1u);
    EXPECT_TRUE(map.constraints().narrowing.contains(narrowed));
    EXPECT_TRUE(map.constraints().reachability.contains(reachable));
}

TEST(UseDefMap, RetainedStatesAloneDoNotMakeTheExtraRecord) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    b.retain_bindings(1, {symbol_place(0)});
    const UseDefMap map = std::move(b).finish();
    EXPECT_EQ(map.extra(), nullptr);
    EXPECT_TRUE(map.retained_states(1).empty());
}

TEST(UseDefMap, NarrowingPredicatesSortedWithoutRepeats) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Member);
    const ScopedPredicateId p = b.add_predicate(expression_predicate(1));
    const ScopedPredicateId q = b.add_predicate(expression_predicate(2));
    b.record_predicate_narrowing(q, {member_place(0), symbol_place(0)});
    b.record_negated_predicate_narrowing(p, {symbol_place(0)});
    b.record_predicate_narrowing(q, {symbol_place(0)});
    const UseDefMap map = std::move(b).finish();
    EXPECT_EQ(map.constraints().narrowing_predicates,
              (std::vector<NarrowingPredicate>{{p, 0, 1}, {q, 0, 1}, {q, 1, 1}}));
    EXPECT_TRUE(narrows_place(map.constraints().narrowing_predicates, q, member_place(0)));
    EXPECT_FALSE(narrows_place(map.constraints().narrowing_predicates, p, member_place(0)));
}

TEST(UseDefMap, ReachableDeclarationDefinitions) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    b.record_definition(x, definition_number(1), DefinitionMode::Declaration);
    // An import binding also declares (bit 31 of its entry marks the import declaration).
    b.record_binding(x, definition_number(2), false, false, ImportDeclarationMode::Replace);
    b.record_definition(x, definition_number(3), DefinitionMode::Binding);
    // An entry whose slot records no definition (a deletion) is skipped.
    const ScopedDefinitionId deleted = b.record_deletion(x);
    b.reachable_symbol_definitions[0].state.declarations.live_declarations.push_back(LiveDeclaration{deleted.raw, RId::ALWAYS_TRUE});
    b.record_definition(x, definition_number(4), DefinitionMode::DeclarationAndBinding);
    const UseDefMap map = std::move(b).finish();
    std::vector<uint32_t> found;
    ReachableDeclarations it = map.reachable_declaration_definitions(x);
    while (auto d = it.next()) found.push_back(d->first.id().index);
    EXPECT_EQ(found, (std::vector<uint32_t>{1, 2, 4}));
    // A place without declarations yields the end at once.
    ReachableDeclarations none = map.reachable_declaration_definitions(symbol_place(1));
    EXPECT_FALSE(none.next().has_value());
    // The view with the leading undeclared item.
    const auto items = map.reachable_declarations(x).collect();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].kind, Kind::Unbound);
    EXPECT_EQ(items[3].kind, Kind::Deleted);
}

TEST(UseDefMap, MembersNeedTheExtraRecord) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Member);
    bind(b, member_place(0), 1);
    const UseDefMap map = std::move(b).finish();
    ASSERT_NE(map.extra(), nullptr);
    EXPECT_EQ(items(map.end_of_scope_bindings(member_place(0))), (std::vector<std::pair<Kind, uint32_t>>{{Kind::Defined, 1}}));
}

TEST(UseDefMap, EqualBuildsGiveEqualMaps) {
    auto build = [](uint32_t second) {
        UseDefMapBuilder b(ScopeKind::Function);
        b.add_place(PlaceKind::Symbol);
        bind(b, symbol_place(0), 1);
        use(b, symbol_place(0));
        bind(b, symbol_place(0), second);
        return std::move(b).finish();
    };
    EXPECT_EQ(build(2), build(2));
    EXPECT_FALSE(build(2) == build(3));
}

}  // namespace use_def_map_test
}  // namespace zu::core
