// Narrowing diagrams: atoms, the terminal rules of and/or, reduction, the node limit,
// freezing, and the narrowing-predicate lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zu_python_core/narrowing_constraints/narrowing_constraints.h"

namespace zu::core {
namespace narrowing_constraints_test {

using Id = ScopedNarrowingConstraint;
const Id T = Id::ALWAYS_TRUE;
const Id F = Id::ALWAYS_FALSE;

ScopedPredicateId pred(uint32_t raw) { return ScopedPredicateId{raw}; }

TEST(NarrowingConstraints, TerminalRules) {
    NarrowingConstraintsBuilder b;
    const Id x = b.add_positive_atom(pred(0));
    struct Case {
        const char* what;
        Id got;
        Id want;
    };
    const std::vector<Case> cases = {
        {"and T x", b.add_and_constraint(T, x), x},
        {"and x F", b.add_and_constraint(x, F), F},
        {"and F T", b.add_and_constraint(F, T), F},
        {"or F x", b.add_or_constraint(F, x), x},
        {"or x T", b.add_or_constraint(x, T), T},
        {"or x x", b.add_or_constraint(x, x), x},
        {"and x x", b.add_and_constraint(x, x), x},
        {"negative atom of ALWAYS_TRUE", b.add_negative_atom(ScopedPredicateId::ALWAYS_TRUE), F},
        {"negative atom of ALWAYS_FALSE", b.add_negative_atom(ScopedPredicateId::ALWAYS_FALSE), T},
        {"positive atom of ALWAYS_FALSE", b.add_positive_atom(ScopedPredicateId::ALWAYS_FALSE), F},
        {"positive atom of ALWAYS_TRUE", b.add_positive_atom(ScopedPredicateId::ALWAYS_TRUE), T},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(b.node_count(), 1u);
}

TEST(NarrowingConstraints, AtomsAndTheirCancellation) {
    NarrowingConstraintsBuilder b;
    const Id pos = b.add_positive_atom(pred(3));
    const Id neg = b.add_negative_atom(pred(3));
    EXPECT_EQ(b.node(pos), (NarrowingNode{pred(3), T, F, F}));
    EXPECT_EQ(b.node(neg), (NarrowingNode{pred(3), F, F, T}));
    EXPECT_EQ(b.add_positive_atom(pred(3)), pos);
    // After `if p: ... else: ...` the two paths' narrowings cancel.
    EXPECT_EQ(b.add_or_constraint(pos, neg), T);
    EXPECT_EQ(b.add_or_constraint(neg, pos), T);
    // The two outcomes cannot both hold.
    EXPECT_EQ(b.add_and_constraint(pos, neg), F);
    // A middle child of ALWAYS_TRUE makes the whole node ALWAYS_TRUE; three equal children
    // reduce to the child.
    EXPECT_EQ(b.add_interior_node(pred(8), F, T, F), T);
    EXPECT_EQ(b.add_interior_node(pred(8), pos, pos, pos), pos);
}

TEST(NarrowingConstraints, OrOfTwoAtomsPutsTheLargerPredicateOnTop) {
    NarrowingConstraintsBuilder b;
    const Id q = b.add_positive_atom(pred(2));
    const Id p = b.add_positive_atom(pred(6));
    for (const auto& [a, c] : std::vector<std::pair<Id, Id>>{{p, q}, {q, p}}) {
        const Id either = b.add_or_constraint(a, c);
        EXPECT_EQ(b.node(either), (NarrowingNode{pred(6), T, q, F}));
    }
    const Id both = b.add_and_constraint(p, q);
    EXPECT_EQ(b.node(both), (NarrowingNode{pred(6), q, F, F}));
}

TEST(NarrowingConstraints, ConditionalNodes) {
    NarrowingConstraintsBuilder b;
    const Id q = b.add_positive_atom(pred(1));
    const Id c = b.add_conditional(pred(4), q, F);
    EXPECT_EQ(b.node(c), (NarrowingNode{pred(4), q, F, F}));
    EXPECT_EQ(b.add_conditional(pred(4), q, F), c);
    EXPECT_EQ(b.add_conditional(pred(4), q, q), q);
}

TEST(NarrowingConstraints, NodeLimitGivesAlwaysTrue) {
    NarrowingConstraintsBuilder b;
    const Id a = b.add_positive_atom(pred(0));
    const Id c = b.add_positive_atom(pred(1));
    const Id d = b.add_positive_atom(pred(2));
    const Id memoised = b.add_and_constraint(a, c);
    uint32_t next = 3;
    while (b.node_count() <= NarrowingConstraintsBuilder::kMaxNodes) b.add_positive_atom(pred(next++));
    EXPECT_EQ(b.add_and_constraint(c, a), memoised);
    EXPECT_EQ(b.add_and_constraint(a, d), T);
    EXPECT_EQ(b.add_or_constraint(a, d), T);
    EXPECT_EQ(b.add_conditional(pred(next + 5), a, F), T);
    EXPECT_EQ(b.add_and_constraint(a, F), F);
}

TEST(NarrowingConstraints, Freezing) {
    {
        NarrowingConstraintsBuilder b;
        const Id p = b.add_positive_atom(pred(0));
        const Id q = b.add_positive_atom(pred(1));
        b.mark_used(p);
        b.mark_used(q);
        const NarrowingConstraints frozen = std::move(b).build();
        EXPECT_FALSE(frozen.table().has_rank_index());
        EXPECT_EQ(&frozen.get(q), &frozen.table().entries()[1]);
    }
    {
        NarrowingConstraintsBuilder b;
        b.add_positive_atom(pred(0));
        const Id q = b.add_positive_atom(pred(1));
        b.mark_used(q);
        const NarrowingConstraints frozen = std::move(b).build();
        EXPECT_TRUE(frozen.table().has_rank_index());
        EXPECT_FALSE(frozen.contains(Id{0}));
        EXPECT_EQ(frozen.get(q).atom, pred(1));
        EXPECT_EQ(&frozen.get(q), &frozen.table().entries()[0]);
    }
}

TEST(NarrowingPredicates, SortedLookup) {
    std::vector<NarrowingPredicate> list = {
        {pred(4), 1, 2}, {pred(1), 0, 3}, {pred(0), 0, 3}, {pred(9), 0, 1},
    };
    std::sort(list.begin(), list.end(), narrowing_predicate_less);
    EXPECT_EQ(list.front(), (NarrowingPredicate{pred(9), 0, 1}));
    EXPECT_EQ(list.back(), (NarrowingPredicate{pred(4), 1, 2}));
    struct Case {
        uint32_t predicate;
        ScopedPlaceId place;
        bool narrows;
    };
    const std::vector<Case> cases = {
        {4, ScopedPlaceId{PlaceKind::Member, 2}, true},
        {4, ScopedPlaceId{PlaceKind::Symbol, 2}, false},
        {1, ScopedPlaceId{PlaceKind::Symbol, 3}, true},
        {0, ScopedPlaceId{PlaceKind::Symbol, 3}, true},
        {2, ScopedPlaceId{PlaceKind::Symbol, 3}, false},
        {9, ScopedPlaceId{PlaceKind::Symbol, 1}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(narrows_place(list, pred(c.predicate), c.place), c.narrows) << c.predicate;
}

TEST(NarrowingConstraints, DebugForms) {
    EXPECT_EQ(yarl::ast::debug_string(NarrowingNode{pred(1), T, Id{0}, F}),
              "NarrowingNode { atom: ScopedPredicateId(1), if_true: ScopedNarrowingConstraint(AlwaysTrue), "
              "if_always: ScopedNarrowingConstraint(0), if_false: ScopedNarrowingConstraint(AlwaysFalse) }");
}

}  // namespace narrowing_constraints_test
}  // namespace zu::core
