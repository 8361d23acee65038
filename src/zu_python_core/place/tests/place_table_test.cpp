// Place tables: symbols merged by name, members found by path (any form, kinds compared),
// the members registered below a place, ancestors, and the frozen table's indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/place/place_table.h"
#include "zu_python_core/testing/parse_expr.h"

namespace zu::core {
namespace place_table_test {

using testing::parse_expr;

MemberExpr member_of(std::string_view source) {
    auto parsed = parse_expr(source);
    auto place = parsed ? PlaceExpr::try_from_expr(parsed->expr) : std::nullopt;
    auto member = place ? place->to_member() : std::nullopt;
    EXPECT_TRUE(member.has_value()) << source;
    return member ? std::move(*member) : *MemberExpr::from_segments({4}, CompactName("??"));
}

// Registers a member and records it below each of its ancestors, as the builder does.
ScopedMemberId add_member(PlaceTableBuilder& table, std::string_view source, uint8_t flags = 0) {
    MemberExpr expression = member_of(source);
    const std::vector<ScopedPlaceId> ancestors = table.ancestors_of_member(expression.as_ref());
    auto [id, added] = table.add_member(Member{std::move(expression), flags});
    if (added) {
        for (ScopedPlaceId place : ancestors) table.add_member_below(place, id);
    }
    return id;
}

TEST(PlaceTable, AddSymbolMergesFlags) {
    PlaceTableBuilder table;
    auto [x, added] = table.add_symbol(Symbol{CompactName("x"), SymbolFlags::USED});
    EXPECT_TRUE(added);
    EXPECT_EQ(x.index(), 0u);
    auto [again, added_again] = table.add_symbol(Symbol{CompactName("x"), SymbolFlags::BOUND});
    EXPECT_FALSE(added_again);
    EXPECT_EQ(again, x);
    EXPECT_EQ(table.symbols().size(), 1u);
    EXPECT_TRUE(table.symbol(x).is_used());
    EXPECT_TRUE(table.symbol(x).is_bound());
    EXPECT_FALSE(table.symbol(x).is_declared());
    auto [y, y_added] = table.add_symbol(Symbol{CompactName("y"), 0});
    EXPECT_TRUE(y_added);
    EXPECT_EQ(y.index(), 1u);
    EXPECT_EQ(table.symbol_id_by_name("y"), std::optional(y));
    EXPECT_EQ(table.symbol_id_by_name("z"), std::nullopt);
}

TEST(PlaceTable, SymbolLookupWithoutIndex) {
    EXPECT_EQ(std::move(PlaceTableBuilder()).finish().symbol_id_by_name("a"), std::nullopt);
    PlaceTableBuilder b;
    b.add_symbol(Symbol{CompactName("a"), 0});
    b.add_symbol(Symbol{CompactName("b"), 0});
    const PlaceTable t = std::move(b).finish();
    EXPECT_FALSE(t.has_name_index());
    EXPECT_EQ(t.symbol_id_by_name("b"), std::optional(ScopedSymbolId::from_index(1)));
}

TEST(PlaceTable, MemberFlagsTakePartInEquality) {
    PlaceTableBuilder a;
    PlaceTableBuilder b;
    add_member(a, "x.y", MemberFlags::BOUND);
    add_member(b, "x.y", MemberFlags::DECLARED);
    EXPECT_FALSE(std::move(a).finish() == std::move(b).finish());
}

TEST(PlaceTable, MembersByPath) {
    PlaceTableBuilder table;
    table.add_symbol(Symbol{CompactName("x"), 0});
    const ScopedMemberId xa = add_member(table, "x.a", MemberFlags::BOUND);
    const ScopedMemberId xk = add_member(table, "x['k']");
    EXPECT_EQ(add_member(table, "x.a", MemberFlags::DECLARED), xa);
    EXPECT_TRUE(table.member(xa).is_bound());
    EXPECT_TRUE(table.member(xa).is_declared());
    struct Case {
        const char* path;
        uint32_t id;
    };
    const std::vector<Case> cases = {
        {"x.a", xa.raw()},
        {"x['k']", xk.raw()},
        {"x['a']", 0},  // same text as x.a, another kind
        {"x.k", 0},     // same text as x['k'], another kind
        {"x.a.b", 0},
        {"y.a", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(table.member_id_by_path(member_of(c.path).as_ref()).raw(), c.id) << c.path;
}

TEST(PlaceTable, ChildMembersAndAncestors) {
    PlaceTableBuilder table;
    const ScopedSymbolId x = table.add_symbol(Symbol{CompactName("x"), 0}).first;
    const ScopedMemberId xa = add_member(table, "x.a");
    const ScopedMemberId xab = add_member(table, "x.a.b");
    const ScopedMemberId xc = add_member(table, "x.c");
    const ScopedMemberId xabc = add_member(table, "x.a.b.c");
    EXPECT_EQ(table.child_members(ScopedPlaceId::symbol(x)), (std::vector<ScopedMemberId>{xa, xc}));
    EXPECT_EQ(table.child_members(ScopedPlaceId::member(xa)), (std::vector<ScopedMemberId>{xab}));
    EXPECT_EQ(table.child_members(ScopedPlaceId::member(xab)), (std::vector<ScopedMemberId>{xabc}));
    EXPECT_TRUE(table.child_members(ScopedPlaceId::member(xc)).empty());
    EXPECT_EQ(table.members_below(ScopedPlaceId::symbol(x)), (std::vector<ScopedMemberId>{xa, xab, xc, xabc}));
    EXPECT_EQ(table.members_below(ScopedPlaceId::member(xa)), (std::vector<ScopedMemberId>{xab, xabc}));
    EXPECT_EQ(table.ancestors_of_member(member_of("x.a.b.c").as_ref()),
              (std::vector<ScopedPlaceId>{ScopedPlaceId::member(xab), ScopedPlaceId::member(xa), ScopedPlaceId::symbol(x)}));
    // Unregistered intermediate paths are skipped.
    EXPECT_EQ(table.ancestors_of_member(member_of("x.c.d.e").as_ref()),
              (std::vector<ScopedPlaceId>{ScopedPlaceId::member(xc), ScopedPlaceId::symbol(x)}));
}

TEST(PlaceTable, PlaceIdOfPlaceExpressions) {
    PlaceTableBuilder table;
    const ScopedSymbolId x = table.add_symbol(Symbol{CompactName("x"), 0}).first;
    const ScopedMemberId xa = add_member(table, "x.a");
    auto parsed_name = parse_expr("x");
    auto parsed_member = parse_expr("x.a");
    auto parsed_missing = parse_expr("x.b");
    ASSERT_TRUE(parsed_name && parsed_member && parsed_missing);
    EXPECT_EQ(table.place_id(*PlaceExpr::try_from_expr(parsed_name->expr)), std::optional(ScopedPlaceId::symbol(x)));
    EXPECT_EQ(table.place_id(*PlaceExpr::try_from_expr(parsed_member->expr)), std::optional(ScopedPlaceId::member(xa)));
    EXPECT_EQ(table.place_id(*PlaceExpr::try_from_expr(parsed_missing->expr)), std::nullopt);
}

TEST(PlaceTable, FrozenIndexesOnlyAboveThresholds) {
    struct Case {
        size_t symbols;
        size_t members;
        bool name_index;
        bool member_index;
    };
    const std::vector<Case> cases = {
        {16, 8, false, false},
        {17, 8, true, false},
        {3, 9, false, true},
        {0, 0, false, false},
    };
    for (const Case& c : cases) {
        PlaceTableBuilder builder;
        for (size_t i = 0; i < c.symbols; ++i) builder.add_symbol(Symbol{CompactName("s" + std::to_string(i)), 0});
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.members; ++i) add_member(builder, "m.a" + std::to_string(i));
        const PlaceTable table = std::move(builder).finish();
        EXPECT_EQ(table.has_name_index(), c.name_index) << c.symbols;
        EXPECT_EQ(table.has_member_index(), c.member_index) << c.members;
        // Found with or without an index.
        for (size_t i = 0; i < c.symbols; ++i) {
            EXPECT_EQ(table.symbol_id_by_name("s" + std::to_string(i)), std::optional(ScopedSymbolId::from_index(uint32_t(i))));
        }
        for (size_t i = 0; i < c.members; ++i) {
            EXPECT_EQ(table.member_id_by_path(member_of("m.a" + std::to_string(i)).as_ref()),
                      ScopedMemberId::from_index(uint32_t(i)));
        }
        EXPECT_EQ(table.member_id_by_path(member_of("m.zz").as_ref()).raw(), 0u);
        EXPECT_EQ(table.symbol_id_by_name("nope"), std::nullopt);
    }
}

TEST(PlaceTable, EqualityIgnoresIndexes) {
    PlaceTableBuilder a;
    PlaceTableBuilder b;
    for (PlaceTableBuilder* t : {&a, &b}) {
        t->add_symbol(Symbol{CompactName("x"), SymbolFlags::BOUND});
        add_member(*t, "x.y");
    }
    const PlaceTable frozen_a = std::move(a).finish();
    const PlaceTable frozen_b = std::move(b).finish();
    EXPECT_EQ(frozen_a, frozen_b);
    PlaceTableBuilder c;
    c.add_symbol(Symbol{CompactName("x"), SymbolFlags::USED});
    add_member(c, "x.y");
    EXPECT_FALSE(std::move(c).finish() == frozen_a);
}

}  // namespace place_table_test
}  // namespace zu::core
