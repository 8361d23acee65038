// Place states: bindings replaced, kept or made persistent, the class-scope unbound narrowing,
// merges of bindings and declarations, and import declarations.
#include <gtest/gtest.h>

#include <vector>

#include "zu_python_core/use_def/place_state/place_state.h"

namespace zu::core {
namespace place_state_test {

using RId = ScopedReachabilityConstraintId;
using NId = ScopedNarrowingConstraint;

std::vector<uint32_t> positions(const PlaceBindings& b) {
    std::vector<uint32_t> out;
    for (const LiveBinding& l : b.live_bindings) out.push_back(l.position());
    return out;
}

std::vector<uint32_t> positions(const PlaceDeclarations& d) {
    std::vector<uint32_t> out;
    for (const LiveDeclaration& l : d.live_declarations) out.push_back(l.position());
    return out;
}

struct BindStep {
    uint32_t position;
    bool keep_previous;
    bool persistent;
};

TEST(PlaceBindings, RecordBindingTable) {
    struct Case {
        const char* what;
        std::vector<BindStep> steps;
        std::vector<uint32_t> live;
        std::vector<uint32_t> persistent;
    };
    const std::vector<Case> cases = {
        {"twice in a row", {{1, false, false}, {2, false, false}}, {2}, {}},
        {"keep previous", {{1, true, false}, {2, true, false}}, {0, 1, 2}, {}},
        {"keep previous after a plain binding", {{1, false, false}, {2, true, false}}, {1, 2}, {}},
        {"persistent survives", {{1, false, true}, {2, false, false}, {3, false, false}}, {1, 3}, {1}},
        {"two persistent", {{1, false, true}, {2, false, true}, {3, false, false}}, {1, 2, 3}, {1, 2}},
    };
    for (const Case& c : cases) {
        PlaceBindings b = PlaceBindings::unbound(RId::ALWAYS_TRUE);
        for (const BindStep& s : c.steps) b.record_binding(ScopedDefinitionId{s.position}, RId::ALWAYS_TRUE, false, true, s.keep_previous, s.persistent);
        EXPECT_EQ(positions(b), c.live) << c.what;
        std::vector<uint32_t> persistent;
        for (const LiveBinding& l : b.live_bindings) {
            if (l.is_persistent()) persistent.push_back(l.position());
        }
        EXPECT_EQ(persistent, c.persistent) << c.what;
    }
}

TEST(PlaceBindings, NewBindingIsUnnarrowedAtTheGivenReachability) {
    NarrowingConstraintsBuilder narrowing;
    PlaceBindings b = PlaceBindings::unbound(RId::ALWAYS_TRUE);
    b.live_bindings[0].narrowing_constraint = narrowing.add_positive_atom(ScopedPredicateId{0});
    b.record_binding(ScopedDefinitionId{1}, RId{4}, false, true, false, false);
    ASSERT_EQ(b.live_bindings.size(), 1u);
    EXPECT_EQ(b.live_bindings[0], (LiveBinding{1, NId::ALWAYS_TRUE, RId{4}}));
}

TEST(PlaceBindings, ClassScopeSavesTheUnboundNarrowing) {
    struct Case {
        const char* what;
        bool class_scope;
        bool symbol;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"class symbol", true, true, true},
        {"class member", true, false, false},
        {"function symbol", false, true, false},
    };
    for (const Case& c : cases) {
        NarrowingConstraintsBuilder narrowing;
        const NId atom = narrowing.add_positive_atom(ScopedPredicateId{3});
        PlaceBindings b = PlaceBindings::unbound(RId::ALWAYS_TRUE);
        b.live_bindings[0].narrowing_constraint = atom;
        b.record_binding(ScopedDefinitionId{1}, RId::ALWAYS_TRUE, c.class_scope, c.symbol, false, false);
        EXPECT_EQ(b.unbound_narrowing.has_value(), c.saved) << c.what;
        if (c.saved) {
            EXPECT_EQ(*b.unbound_narrowing, atom) << c.what;
        }
        EXPECT_EQ(positions(b), std::vector<uint32_t>{1}) << c.what;
    }
}

TEST(PlaceBindings, MergeKeepsOrderAndOrsEqualPositions) {
    NarrowingConstraintsBuilder narrowing;
    ReachabilityConstraintsBuilder reachability;
    const NId pos = narrowing.add_positive_atom(ScopedPredicateId{1});
    const NId neg = narrowing.add_negative_atom(ScopedPredicateId{1});
    const RId r3 = reachability.add_atom(ScopedPredicateId{5});
    const RId r5 = reachability.add_atom(ScopedPredicateId{6});
    PlaceBindings a;
    a.live_bindings.push_back(LiveBinding{0, pos, RId::ALWAYS_TRUE});
    a.live_bindings.push_back(LiveBinding{3, NId::ALWAYS_TRUE, r3});
    PlaceBindings b;
    b.live_bindings.push_back(LiveBinding{0, neg, RId::ALWAYS_FALSE});
    b.live_bindings.push_back(LiveBinding{5, pos, r5});
    a.merge(b, narrowing, reachability);
    EXPECT_EQ(positions(a), (std::vector<uint32_t>{0, 3, 5}));
    EXPECT_EQ(a.live_bindings[0], (LiveBinding{0, NId::ALWAYS_TRUE, RId::ALWAYS_TRUE}));
    EXPECT_EQ(a.live_bindings[1], (LiveBinding{3, NId::ALWAYS_TRUE, r3}));
    EXPECT_EQ(a.live_bindings[2], (LiveBinding{5, pos, r5}));
}

TEST(PlaceBindings, MergeKeepsTheFirstOperandsFlagAndDropsOneSidedUnboundNarrowing) {
    NarrowingConstraintsBuilder narrowing;
    ReachabilityConstraintsBuilder reachability;
    const NId atom = narrowing.add_positive_atom(ScopedPredicateId{0});
    const NId other = narrowing.add_positive_atom(ScopedPredicateId{1});
    struct Case {
        bool first_persistent;
        std::optional<NId> first_unbound;
        std::optional<NId> second_unbound;
        std::optional<NId> merged_unbound;
    };
    const std::vector<Case> cases = {
        {true, atom, std::nullopt, std::nullopt},
        {false, std::nullopt, atom, std::nullopt},
        {true, atom, atom, atom},
        {false, atom, other, narrowing.add_or_constraint(atom, other)},
    };
    for (const Case& c : cases) {
        PlaceBindings a;
        a.unbound_narrowing = c.first_unbound;
        a.live_bindings.push_back(LiveBinding{2 | (c.first_persistent ? kEntryFlag : 0), NId::ALWAYS_TRUE, RId::ALWAYS_TRUE});
        PlaceBindings b;
        b.unbound_narrowing = c.second_unbound;
        b.live_bindings.push_back(LiveBinding{2 | (c.first_persistent ? 0 : kEntryFlag), NId::ALWAYS_TRUE, RId::ALWAYS_TRUE});
        a.merge(b, narrowing, reachability);
        ASSERT_EQ(a.live_bindings.size(), 1u);
        EXPECT_EQ(a.live_bindings[0].is_persistent(), c.first_persistent);
        EXPECT_EQ(a.unbound_narrowing, c.merged_unbound);
    }
}

TEST(PlaceDeclarations, RecordAndImportDeclarations) {
    PlaceDeclarations d = PlaceDeclarations::undeclared(RId::ALWAYS_TRUE);
    d.clear_import_declarations();
    EXPECT_EQ(positions(d), std::vector<uint32_t>{0});
    d.add_import_declaration(ScopedDefinitionId{2}, RId::ALWAYS_TRUE);
    EXPECT_EQ(positions(d), (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(d.live_declarations[1].is_import_declaration());
    const PlaceDeclarations before = d;
    PlaceDeclarations cleared = d;
    cleared.clear_import_declarations();
    EXPECT_EQ(positions(cleared), std::vector<uint32_t>{0});
    d.record_declaration(ScopedDefinitionId{3}, RId{1});
    EXPECT_EQ(d.live_declarations.size(), 1u);
    EXPECT_EQ(d.live_declarations[0], (LiveDeclaration{3, RId{1}}));
    EXPECT_FALSE(d.live_declarations[0].is_import_declaration());
    // Clearing a list without import declarations changes nothing.
    PlaceDeclarations plain = d;
    plain.clear_import_declarations();
    EXPECT_EQ(plain, d);
    EXPECT_NE(before, d);
}

TEST(PlaceDeclarations, Merge) {
    ReachabilityConstraintsBuilder reachability;
    const RId r = reachability.add_atom(ScopedPredicateId{0});
    PlaceDeclarations a;
    a.live_declarations.push_back(LiveDeclaration{1, r});
    a.live_declarations.push_back(LiveDeclaration{4, RId::ALWAYS_TRUE});
    PlaceDeclarations b;
    b.live_declarations.push_back(LiveDeclaration{1, reachability.add_not_constraint(r)});
    b.live_declarations.push_back(LiveDeclaration{2, RId::ALWAYS_TRUE});
    a.merge(b, reachability);
    EXPECT_EQ(positions(a), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(a.live_declarations[0].reachability_constraint, RId::ALWAYS_TRUE);
}

TEST(PlaceState, FreshUntouchedAndConstraints) {
    NarrowingConstraintsBuilder narrowing;
    ReachabilityConstraintsBuilder reachability;
    PlaceState s = PlaceState::fresh(RId::ALWAYS_TRUE);
    EXPECT_TRUE(s.is_untouched());
    EXPECT_FALSE(PlaceState::fresh(RId{0}).is_untouched());
    const RId r = reachability.add_atom(ScopedPredicateId{0});
    const NId n = narrowing.add_positive_atom(ScopedPredicateId{0});
    s.add_reachability(r, reachability);
    EXPECT_EQ(s.bindings.live_bindings[0].reachability_constraint, r);
    EXPECT_EQ(s.declarations.live_declarations[0].reachability_constraint, r);
    s.add_narrowing(n, narrowing);
    EXPECT_EQ(s.bindings.live_bindings[0].narrowing_constraint, n);
    EXPECT_FALSE(s.is_untouched());
    PlaceState t = PlaceState::fresh(reachability.add_not_constraint(r));
    t.bindings.live_bindings[0].narrowing_constraint = narrowing.add_negative_atom(ScopedPredicateId{0});
    auto [merged_n, merged_r] = s.merge_first_entries(t.bindings, narrowing, reachability);
    EXPECT_EQ(merged_n, NId::ALWAYS_TRUE);
    EXPECT_EQ(merged_r, RId::ALWAYS_TRUE);
    EXPECT_TRUE(s.is_untouched());
}

TEST(PlaceStateDeathTest, PositionsWithBit31Stop) {
    PlaceBindings b = PlaceBindings::unbound(RId::ALWAYS_TRUE);
    EXPECT_DEATH(b.record_binding(ScopedDefinitionId{kEntryFlag}, RId::ALWAYS_TRUE, false, true, false, false),
                 "scopes cannot contain more than 2\\^31 definitions");
}

TEST(PlaceState, DebugForms) {
    EXPECT_EQ(yarl::ast::debug_string(PlaceBindings::unbound(RId::ALWAYS_TRUE)),
              "PlaceBindings { unbound_narrowing: None, live_bindings: [LiveBinding { binding: 0, persistent: false, "
              "narrowing_constraint: ScopedNarrowingConstraint(AlwaysTrue), reachability_constraint: "
              "ScopedReachabilityConstraintId(AlwaysTrue) }] }");
    EXPECT_EQ(yarl::ast::debug_string(LiveDeclaration{3 | kEntryFlag, RId{2}}),
              "LiveDeclaration { declaration: 3, import_declaration: true, reachability_constraint: ScopedReachabilityConstraintId(2) }");
}

}  // namespace place_state_test
}  // namespace zu::core
