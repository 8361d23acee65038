// The use-def builder: new scopes, bindings and uses, pending reachability and the narrowing
// derived from it, loop-header uses, snapshots and restores, deletions, narrowing by
// predicates and the snapshots of enclosing state.
#include <gtest/gtest.h>

#include <vector>

#include "zu_python_core/testing/records.h"
#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {
namespace use_def_map_builder_test {

using RId = ScopedReachabilityConstraintId;
using NId = ScopedNarrowingConstraint;
using testing::definition_number;
using testing::expression_predicate;
using testing::member_place;
using testing::symbol_place;

std::vector<uint32_t> positions(const PlaceBindings& b) {
    std::vector<uint32_t> out;
    for (const LiveBinding& l : b.live_bindings) out.push_back(l.position());
    return out;
}

ScopedDefinitionId bind(UseDefMapBuilder& b, ScopedPlaceId place, uint32_t n) {
    return b.record_binding(place, definition_number(n), false, false, ImportDeclarationMode::None);
}

void use(UseDefMapBuilder& b, ScopedPlaceId place) { b.record_use(place, b.next_use_id()); }

TEST(UseDefMapBuilder, NewScope) {
    for (ScopeKind kind : {ScopeKind::Module, ScopeKind::Class, ScopeKind::Function, ScopeKind::Comprehension}) {
        UseDefMapBuilder b(kind);
        ASSERT_EQ(b.all_definitions.size(), 1u);
        EXPECT_EQ(b.all_definitions[0].state, DefinitionState::Unbound);
        ASSERT_EQ(b.pending_nodes.size(), 1u);
        EXPECT_EQ(b.pending_nodes[0].parent, b.current_pending);
        EXPECT_EQ(b.reachability, RId::ALWAYS_TRUE);
        EXPECT_EQ(b.is_class_scope, kind == ScopeKind::Class);
        EXPECT_EQ(b.next_use_id(), ScopedUseId::from_index(0));
    }
}

TEST(UseDefMapBuilder, BindingsAndUses) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    EXPECT_EQ(bind(b, x, 1).raw, 1u);
    use(b, x);
    use(b, x);
    EXPECT_EQ(bind(b, x, 2).raw, 2u);
    ASSERT_EQ(b.bindings_by_use.size(), 2u);
    EXPECT_EQ(positions(b.bindings_by_use[0]), std::vector<uint32_t>{1});
    EXPECT_EQ(positions(b.bindings_by_use[1]), std::vector<uint32_t>{1});
    EXPECT_EQ(b.all_definitions[1].state, DefinitionState::DefinedAndUsed);
    EXPECT_EQ(b.all_definitions[2].state, DefinitionState::Defined);
    EXPECT_EQ(positions(b.live_bindings(x)), std::vector<uint32_t>{2});
    EXPECT_EQ(b.next_use_id(), ScopedUseId::from_index(2));
}

TEST(UseDefMapBuilderDeathTest, UseIdsComeInOrder) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    EXPECT_DEATH(b.record_use(symbol_place(0), ScopedUseId::from_index(1)), "recorded out of order");
}

TEST(UseDefMapBuilder, DeletionThenUse) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    bind(b, x, 1);
    const ScopedDefinitionId deleted = b.record_deletion(x);
    use(b, x);
    EXPECT_EQ(b.all_definitions.at(deleted.raw).state, DefinitionState::Deleted);
    EXPECT_FALSE(b.all_definitions.at(deleted.raw).definition.has_value());
    EXPECT_EQ(positions(b.bindings_by_use.back()), std::vector<uint32_t>{deleted.raw});
}

TEST(UseDefMapBuilder, DefinitionModes) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    const ScopedDefinitionId declared = b.record_definition(x, definition_number(1), DefinitionMode::Declaration);
    EXPECT_EQ(b.all_definitions[declared.raw].state, DefinitionState::DeclarationOnly);
    EXPECT_EQ(positions(b.live_bindings(x)), std::vector<uint32_t>{0});
    EXPECT_EQ(b.live_declarations(x).live_declarations[0].position(), declared.raw);
    const ScopedDefinitionId both = b.record_definition(x, definition_number(2), DefinitionMode::DeclarationAndBinding);
    EXPECT_EQ(positions(b.live_bindings(x)), std::vector<uint32_t>{both.raw});
    EXPECT_EQ(b.live_declarations(x).live_declarations[0].position(), both.raw);
    // An import binding that replaces the import declarations.
    const ScopedDefinitionId imported = b.record_binding(x, definition_number(3), false, false, ImportDeclarationMode::Replace);
    const auto& declarations = b.live_declarations(x).live_declarations;
    ASSERT_EQ(declarations.size(), 2u);
    EXPECT_EQ(declarations[1].position(), imported.raw);
    EXPECT_TRUE(declarations[1].is_import_declaration());
    b.record_binding(x, definition_number(4), false, false, ImportDeclarationMode::Clear);
    EXPECT_EQ(b.live_declarations(x).live_declarations.size(), 1u);
}

TEST(UseDefMapBuilder, PendingReachabilityIsAppliedOnTheNextChange) {
    struct Case {
        ScopeKind kind;
        bool derives_narrowing;
    };
    for (const Case& c : std::vector<Case>{{ScopeKind::Function, true}, {ScopeKind::Comprehension, false}, {ScopeKind::Module, true}}) {
        UseDefMapBuilder b(c.kind);
        b.add_place(PlaceKind::Symbol);
        const ScopedPlaceId x = symbol_place(0);
        bind(b, x, 1);
        const ScopedPredicateId p = b.add_predicate(expression_predicate(1));
        const RId constraint = b.reachability_constraints.add_atom(p);
        b.record_reachability_constraint(constraint);
        EXPECT_EQ(b.reachability, constraint);
        const PendingNode& pending = b.pending_nodes.back();
        EXPECT_EQ(pending.reachability, constraint);
        const NId derived = c.derives_narrowing ? b.narrowing_constraints.add_positive_atom(p) : NId::ALWAYS_TRUE;
        EXPECT_EQ(pending.narrowing, derived);
        // The old entry of x has not absorbed it yet.
        EXPECT_EQ((*b.entry(x).state).bindings.live_bindings[0].reachability_constraint, RId::ALWAYS_TRUE);
        b.record_binding(x, definition_number(2), true, false, ImportDeclarationMode::None);
        const PlaceBindings& now = b.live_bindings(x);
        ASSERT_EQ(positions(now), (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(now.live_bindings[0].reachability_constraint, constraint);
        EXPECT_EQ(now.live_bindings[0].narrowing_constraint, derived);
        EXPECT_EQ(now.live_bindings[1].reachability_constraint, constraint);
        EXPECT_EQ(now.live_bindings[1].narrowing_constraint, NId::ALWAYS_TRUE);
    }
}

TEST(UseDefMapBuilder, LoopHeaderUse) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    b.loop_header_snapshot = b.snapshot();
    bind(b, x, 1);
    use(b, x);
    ASSERT_EQ(b.loop_header_bindings_by_use.size(), 1u);
    EXPECT_EQ(b.loop_header_bindings_by_use[0].use, ScopedUseId::from_index(0));
    EXPECT_EQ(positions(b.loop_header_bindings_by_use[0].bindings), std::vector<uint32_t>{0});
    ASSERT_EQ(b.bindings_by_use.size(), 1u);
    EXPECT_EQ(positions(b.bindings_by_use[0]), std::vector<uint32_t>{1});
    b.loop_header_snapshot.reset();
    use(b, x);
    EXPECT_EQ(b.loop_header_bindings_by_use.size(), 1u);
}

TEST(UseDefMapBuilder, SnapshotsShareStatesAndCopyOnWrite) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId x = symbol_place(0);
    bind(b, x, 1);
    FlowSnapshot before = b.snapshot();
    EXPECT_EQ(before.symbol_states[0].state.use_count(), 2u);
    bind(b, x, 2);
    EXPECT_EQ(positions((*before.symbol_states[0].state).bindings), std::vector<uint32_t>{1});
    EXPECT_EQ(positions(b.live_bindings(x)), std::vector<uint32_t>{2});
    b.restore(before.copy());
    EXPECT_EQ(positions(b.live_bindings(x)), std::vector<uint32_t>{1});
}

TEST(UseDefMapBuilder, RestoreGivesLaterPlacesAFreshState) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const RId c = b.reachability_constraints.add_atom(b.add_predicate(expression_predicate(1)));
    b.record_reachability_constraint(c);
    FlowSnapshot s = b.snapshot();
    b.record_reachability_constraint(b.reachability_constraints.add_atom(b.add_predicate(expression_predicate(2))));
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Member);
    bind(b, symbol_place(1), 1);
    b.restore(std::move(s));
    EXPECT_EQ(b.reachability, c);
    ASSERT_EQ(b.symbol_states.size(), 2u);
    ASSERT_EQ(b.member_states.size(), 1u);
    EXPECT_EQ(*b.symbol_states[1].state, PlaceState::fresh(c));
    EXPECT_EQ(*b.member_states[0].state, PlaceState::fresh(c));
    EXPECT_EQ(b.live_bindings(symbol_place(1)), PlaceBindings::unbound(c));
}

TEST(UseDefMapBuilder, PredicateNarrowing) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Symbol);
    b.add_place(PlaceKind::Member);
    const ScopedPlaceId x = symbol_place(0);
    const ScopedPlaceId xa = member_place(0);
    bind(b, x, 1);
    // Terminal predicates change nothing.
    const PlaceState untouched = *b.entry(x).state;
    b.record_predicate_narrowing(ScopedPredicateId::ALWAYS_TRUE, {x});
    b.record_negated_predicate_narrowing(ScopedPredicateId::ALWAYS_FALSE, {x});
    EXPECT_TRUE(b.narrowing_predicates.empty());
    EXPECT_EQ(*b.entry(x).state, untouched);
    const ScopedPredicateId p = b.add_predicate(expression_predicate(1));
    b.record_predicate_narrowing(p, {x, xa});
    EXPECT_EQ(b.narrowing_predicates,
              (std::vector<NarrowingPredicate>{{p, 0, x.id}, {p, 1, xa.id}}));
    EXPECT_EQ(b.live_bindings(x).live_bindings[0].narrowing_constraint, b.narrowing_constraints.add_positive_atom(p));
    EXPECT_EQ(b.live_bindings(xa).live_bindings[0].narrowing_constraint, b.narrowing_constraints.add_positive_atom(p));
    const ScopedPredicateId q = b.add_predicate(expression_predicate(2));
    b.record_negated_predicate_narrowing(q, {x});
    EXPECT_EQ(b.live_bindings(x).live_bindings[0].narrowing_constraint,
              b.narrowing_constraints.add_and_constraint(b.narrowing_constraints.add_positive_atom(p),
                                                         b.narrowing_constraints.add_negative_atom(q)));
}

TEST(UseDefMapBuilder, EnclosingSnapshots) {
    struct Case {
        const char* what;
        ScopeKind kind;
        bool bind_first;
        uint8_t flags;
        bool visible;
        bool keeps_bindings;
    };
    const std::vector<Case> cases = {
        {"bound and visible", ScopeKind::Function, true, SymbolFlags::BOUND, true, true},
        {"not visible", ScopeKind::Function, true, SymbolFlags::BOUND, false, false},
        {"not bound", ScopeKind::Function, false, SymbolFlags::USED, true, false},
        {"global, no real binding", ScopeKind::Function, false, SymbolFlags::BOUND | SymbolFlags::MARKED_GLOBAL, true, false},
        {"global with a binding", ScopeKind::Function, true, SymbolFlags::BOUND | SymbolFlags::MARKED_GLOBAL, true, true},
        {"class symbol narrowed then bound", ScopeKind::Class, true, SymbolFlags::USED, true, false},
    };
    for (const Case& c : cases) {
        UseDefMapBuilder b(c.kind);
        b.add_place(PlaceKind::Symbol);
        const ScopedPlaceId x = symbol_place(0);
        const ScopedPredicateId p = b.add_predicate(expression_predicate(1));
        b.record_predicate_narrowing(p, {x});
        const NId narrowed = b.narrowing_constraints.add_positive_atom(p);
        if (c.bind_first) bind(b, x, 1);
        const uint32_t id = b.snapshot_enclosing_state(x, c.flags, c.visible);
        EXPECT_EQ(id, 1u) << c.what;
        const EnclosingSnapshot& s = b.enclosing_snapshots.at(0);
        EXPECT_EQ(s.is_bindings(), c.keeps_bindings) << c.what;
        if (c.keeps_bindings) {
            EXPECT_EQ(std::get<PlaceBindings>(s.value), b.live_bindings(x)) << c.what;
        } else {
            // The class symbol's unbound entry is gone: its saved narrowing is stored.
            const NId want = c.bind_first && c.kind != ScopeKind::Class ? NId::ALWAYS_TRUE : narrowed;
            EXPECT_EQ(std::get<NId>(s.value), want) << c.what;
        }
    }
}

TEST(UseDefMapBuilder, MemberSnapshotsFollowTheBoundFlagAndExtend) {
    UseDefMapBuilder b(ScopeKind::Function);
    b.add_place(PlaceKind::Member);
    const ScopedPlaceId m = member_place(0);
    bind(b, m, 1);
    EXPECT_EQ(b.snapshot_enclosing_state(m, MemberFlags::BOUND, false), 1u);
    EXPECT_EQ(b.snapshot_enclosing_state(m, 0, true), 2u);
    EXPECT_TRUE(b.enclosing_snapshots[0].is_bindings());
    EXPECT_FALSE(b.enclosing_snapshots[1].is_bindings());
    bind(b, m, 2);
    b.extend_enclosing_snapshot(1, m);
    b.extend_enclosing_snapshot(2, m);  // a constraint snapshot stays as it is
    EXPECT_EQ(positions(std::get<PlaceBindings>(b.enclosing_snapshots[0].value)), (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(b.enclosing_snapshots[1].is_bindings());
}

TEST(UseDefMapBuilder, StatementRangesMergeWhileReachabilityIsEqual) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.record_statement_range(0, 5, false);
    b.record_statement_range(6, 9, false);
    b.record_statement_range(10, 12, true);
    const RId c = b.reachability_constraints.add_atom(b.add_predicate(expression_predicate(1)));
    b.record_reachability_constraint(c);
    b.record_statement_range(13, 20, true);
    EXPECT_EQ(b.statement_ranges, (std::vector<StatementRange>{{0, 9, RId::ALWAYS_TRUE, false},
                                                             {10, 12, RId::ALWAYS_TRUE, true},
                                                             {13, 20, c, true}}));
    b.mark_unreachable();
    EXPECT_EQ(b.reachability, RId::ALWAYS_FALSE);
}

TEST(UseDefMapBuilder, StateBeforeDefinitionIsKeptForBindingModes) {
    UseDefMapBuilder b(ScopeKind::Module);
    b.add_place(PlaceKind::Symbol);
    const ScopedPlaceId f = symbol_place(0);
    // The first definition meets an untouched place: nothing kept.
    b.record_definition(f, definition_number(1), DefinitionMode::Binding);
    EXPECT_EQ(b.state_before_definition.count(definition_number(1)), 0u);
    b.record_definition(f, definition_number(2), DefinitionMode::Binding);
    ASSERT_EQ(b.state_before_definition.count(definition_number(2)), 1u);
    EXPECT_EQ(positions(b.state_before_definition.at(definition_number(2)).bindings), std::vector<uint32_t>{1});
    b.record_definition(f, definition_number(3), DefinitionMode::Declaration);
    EXPECT_EQ(b.state_before_definition.count(definition_number(3)), 0u);
}

}  // namespace use_def_map_builder_test
}  // namespace zu::core
