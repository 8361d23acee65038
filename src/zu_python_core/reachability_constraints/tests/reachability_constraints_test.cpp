// Reachability diagrams: reduction, the ternary operations and their memos, the node limit,
// and freezing with and without a rank index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/reachability_constraints/reachability_constraints.h"

namespace zu::core {
namespace reachability_constraints_test {

using Id = ScopedReachabilityConstraintId;
const Id T = Id::ALWAYS_TRUE;
const Id A = Id::AMBIGUOUS;
const Id F = Id::ALWAYS_FALSE;

ScopedPredicateId pred(uint32_t raw) { return ScopedPredicateId{raw}; }

TEST(ReachabilityConstraints, TerminalOperations) {
    ReachabilityConstraintsBuilder b;
    const Id x = b.add_atom(pred(0));
    struct Case {
        const char* what;
        Id got;
        Id want;
    };
    const std::vector<Case> cases = {
        {"not T", b.add_not_constraint(T), F},
        {"not F", b.add_not_constraint(F), T},
        {"not A", b.add_not_constraint(A), A},
        {"and T x", b.add_and_constraint(T, x), x},
        {"and x F", b.add_and_constraint(x, F), F},
        {"and A F", b.add_and_constraint(A, F), F},
        {"or F x", b.add_or_constraint(F, x), x},
        {"or x T", b.add_or_constraint(x, T), T},
        {"or A T", b.add_or_constraint(A, T), T},
        {"or A F", b.add_or_constraint(A, F), A},
        {"and A A", b.add_and_constraint(A, A), A},
        {"and x x", b.add_and_constraint(x, x), x},
        {"or x x", b.add_or_constraint(x, x), x},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Nothing but the atom was made: and(x, x) does not touch the memo or add nodes.
    EXPECT_EQ(b.node_count(), 1u);
}

TEST(ReachabilityConstraints, AtomsAndReduction) {
    ReachabilityConstraintsBuilder b;
    const Id x = b.add_atom(pred(4));
    EXPECT_EQ(x.raw, 0u);
    EXPECT_EQ(b.node(x), (ReachabilityNode{pred(4), T, A, F}));
    // The same atom again is the same node; a node with equal outer children reduces.
    EXPECT_EQ(b.add_atom(pred(4)), x);
    EXPECT_EQ(b.add_interior_node(pred(7), F, T, F), F);
    EXPECT_EQ(b.add_interior_node(pred(7), x, A, x), x);
    const Id not_x = b.add_not_constraint(x);
    EXPECT_EQ(b.node(not_x), (ReachabilityNode{pred(4), F, A, T}));
    EXPECT_EQ(b.add_not_constraint(not_x), x);
    // Both outcomes of the predicate give ALWAYS_TRUE: or(x, not x) reduces to the terminal;
    // and(x, not x) to ALWAYS_FALSE.
    EXPECT_EQ(b.add_or_constraint(x, not_x), T);
    EXPECT_EQ(b.add_and_constraint(x, not_x), F);
}

TEST(ReachabilityConstraints, HigherPredicateOnTop) {
    ReachabilityConstraintsBuilder b;
    const Id p = b.add_atom(pred(9));
    const Id q = b.add_atom(pred(2));
    const Id both = b.add_and_constraint(q, p);
    const ReachabilityNode top = b.node(both);
    EXPECT_EQ(top.atom, pred(9));
    EXPECT_EQ(top.if_false, F);
    EXPECT_EQ(top.if_true, q);
    EXPECT_EQ(b.node(top.if_ambiguous), (ReachabilityNode{pred(2), A, A, F}));
    // Memoised in either operand order.
    const size_t nodes = b.node_count();
    EXPECT_EQ(b.add_and_constraint(p, q), both);
    EXPECT_EQ(b.node_count(), nodes);
    const Id either = b.add_or_constraint(p, q);
    EXPECT_EQ(b.node(either).atom, pred(9));
    EXPECT_EQ(b.node(either).if_true, T);
    EXPECT_EQ(b.node(either).if_false, q);
    // With AMBIGUOUS: and(x, A) keeps x's atom with every outcome at most ambiguous.
    const Id amb = b.add_and_constraint(q, A);
    EXPECT_EQ(b.node(amb), (ReachabilityNode{pred(2), A, A, F}));
}

TEST(ReachabilityConstraints, NodeLimitGivesAmbiguousButMemosHold) {
    ReachabilityConstraintsBuilder b;
    const Id a = b.add_atom(pred(0));
    const Id c = b.add_atom(pred(1));
    const Id d = b.add_atom(pred(2));
    const Id memoised = b.add_or_constraint(a, c);
    const Id memoised_not = b.add_not_constraint(d);
    uint32_t next = 3;
    while (b.node_count() <= ReachabilityConstraintsBuilder::kMaxNodes) b.add_atom(pred(next++));
    EXPECT_EQ(b.add_or_constraint(a, c), memoised);
    EXPECT_EQ(b.add_or_constraint(c, a), memoised);
    EXPECT_EQ(b.add_not_constraint(d), memoised_not);
    EXPECT_EQ(b.add_or_constraint(a, d), A);
    EXPECT_EQ(b.add_and_constraint(a, d), A);
    EXPECT_EQ(b.add_not_constraint(a), A);
    // Terminal rules still apply past the limit.
    EXPECT_EQ(b.add_and_constraint(a, T), a);
    EXPECT_EQ(b.add_or_constraint(a, T), T);
}

TEST(ReachabilityConstraints, FreezingKeepsIds) {
    struct Case {
        std::vector<uint32_t> used;
        bool rank_index;
        std::vector<std::pair<uint32_t, size_t>> served_from;  // id -> position
        std::vector<uint32_t> absent;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4}, false, {{0, 0}, {3, 3}, {4, 4}}, {}},
        {{0, 3, 4}, true, {{0, 0}, {3, 1}, {4, 2}}, {1, 2}},
        {{4}, true, {{4, 0}}, {0, 1, 2, 3}},
        {{}, true, {}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        ReachabilityConstraintsBuilder b;
        for (uint32_t i = 0; i < 5; ++i) b.add_atom(pred(100 + i));
        for (uint32_t id : c.used) b.mark_used(Id{id});
        const ReachabilityConstraints frozen = std::move(b).build();
        EXPECT_EQ(frozen.table().has_rank_index(), c.rank_index);
        EXPECT_EQ(frozen.table().size(), c.used.size());
        for (auto [id, position] : c.served_from) {
            ASSERT_TRUE(frozen.contains(Id{id}));
            EXPECT_EQ(frozen.get(Id{id}).atom, pred(100 + id));
            EXPECT_EQ(&frozen.get(Id{id}), &frozen.table().entries()[position]);
        }
        for (uint32_t id : c.absent) EXPECT_FALSE(frozen.contains(Id{id}));
    }
}

TEST(ReachabilityConstraints, MarkUsedReachesChildren) {
    ReachabilityConstraintsBuilder b;
    const Id p = b.add_atom(pred(5));
    const Id q = b.add_atom(pred(1));
    const Id unused = b.add_atom(pred(3));
    const Id both = b.add_and_constraint(p, q);
    b.mark_used(both);
    EXPECT_TRUE(b.is_used(both));
    EXPECT_TRUE(b.is_used(q));
    EXPECT_FALSE(b.is_used(p));  // p's node is not a child of the conjunction
    EXPECT_FALSE(b.is_used(unused));
    const ReachabilityConstraints frozen = std::move(b).build();
    EXPECT_TRUE(frozen.contains(both));
    EXPECT_FALSE(frozen.contains(unused));
    EXPECT_EQ(frozen.get(both).if_true, q);
}

#ifndef NDEBUG
TEST(ReachabilityConstraintsDeathTest, ReadingADroppedNodeStops) {
    ReachabilityConstraintsBuilder b;
    b.add_atom(pred(0));
    b.add_atom(pred(1));
    b.mark_used(Id{1});
    const ReachabilityConstraints frozen = std::move(b).build();
    EXPECT_DEATH(frozen.get(Id{0}), "a dropped constraint node was read");
}
#endif

TEST(ReachabilityConstraints, DebugForms) {
    EXPECT_EQ(yarl::ast::debug_string(Id{7}), "ScopedReachabilityConstraintId(7)");
    EXPECT_EQ(yarl::ast::debug_string(ReachabilityNode{pred(2), T, A, F}),
              "ReachabilityNode { atom: ScopedPredicateId(2), if_true: ScopedReachabilityConstraintId(AlwaysTrue), "
              "if_ambiguous: ScopedReachabilityConstraintId(Ambiguous), if_false: ScopedReachabilityConstraintId(AlwaysFalse) }");
}

}  // namespace reachability_constraints_test
}  // namespace zu::core
