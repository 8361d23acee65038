// The places a test expression can narrow, looked up in a table that holds some of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/place/narrowing_targets.h"
#include "zu_python_core/testing/parse_expr.h"

namespace zu::core {
namespace narrowing_targets_test {

using testing::parse_expr;

// A table with the given symbols and member paths; the display of each narrowed place.
struct Table {
    PlaceTableBuilder builder;

    Table(const std::vector<std::string>& symbols, const std::vector<std::string>& members) {
        for (const std::string& s : symbols) builder.add_symbol(Symbol{CompactName(s), 0});
        for (const std::string& m : members) {
            auto parsed = parse_expr(m);
            auto place = parsed ? PlaceExpr::try_from_expr(parsed->expr) : std::nullopt;
            auto member = place ? place->to_member() : std::nullopt;
            EXPECT_TRUE(member.has_value()) << m;
            if (member) builder.add_member(Member{std::move(*member), 0});
        }
    }

    std::vector<std::string> show(const NarrowedPlaces& places) const {
        std::vector<std::string> out;
        for (ScopedPlaceId p : places) {
            out.push_back(p.is_symbol() ? std::string(builder.symbol(p.as_symbol()).name.as_str())
                                        : member_display(builder.member(p.as_member()).expression.as_ref()));
        }
        return out;
    }
};

struct Case {
    const char* source;
    std::vector<std::string> targets;  // symbols first (by id), then members (by id)
};

void run(const Table& table, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        auto parsed = parse_expr(c.source);
        ASSERT_TRUE(parsed.has_value()) << c.source;
        EXPECT_EQ(table.show(narrowing_targets(table.builder, parsed->expr)), c.targets) << c.source;
    }
}

TEST(NarrowingTargets, Table) {
    const Table table({"x", "int", "C", "y", "a", "b", "c", "key", "f"}, {"x[0]", "x.__class__", "x.attr"});
    run(table, {
                   {"isinstance(x, int)", {"x", "int"}},
                   {"isinstance(x[0], int)", {"x", "int", "x[0]"}},
                   {"type(x) is C", {"x", "C"}},
                   {"x.__class__ == C", {"x", "C", "x.__class__"}},
                   {"x.attr == 1", {"x", "x.attr"}},
                   {"x.attr < 1", {"x.attr"}},
                   {"a == b == c", {"a", "b", "c"}},
                   {"not not x", {"x"}},
                   {"-x", {}},
                   {"(y := f(x))", {"x", "y"}},
                   {"callable(x)", {"x"}},
                   {"f(a, b, c)", {"a", "b"}},
                   {"f(a, key=b)", {"a", "b"}},
                   {"f(a, **b)", {"a"}},
                   {"bool(x is None)", {"x"}},
                   {"x and (a or not b)", {"x", "a", "b"}},
                   {"a if b else c", {"a", "b", "c"}},
                   {"x", {"x"}},
                   {"undefined", {}},
                   {"x.other", {"x"}},
                   {"x[0]", {"x", "x[0]"}},
                   {"1", {}},
                   {"lambda: x", {}},
                   {"await x", {}},
               });
}

TEST(NarrowingTargets, OnlyKnownPlaces) {
    const Table without_int({"x"}, {});
    run(without_int, {
                         {"isinstance(x, int)", {"x"}},
                         {"isinstance(x[0], int)", {"x"}},
                         {"x[0] is None", {"x"}},
                     });
}

TEST(NarrowingTargets, CompareLooksThroughNamedAndCalls) {
    const Table table({"x", "y", "z", "len"}, {"x[0]"});
    run(table, {
                   {"(y := x[0]) == 1", {"x", "y"}},
                   {"len(x) == 2", {"x"}},  // the called function is not a target
                   {"(z := len(x)) > 2", {"x", "z"}},
                   {"len(x, y) == 2", {}},
                   {"x[0] in y", {"y", "x[0]"}},
               });
}

std::string repeat(std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(NarrowingTargets, DeepTestsDoNotExhaustTheStack) {
    const Table table({"x", "y"}, {});
    const std::vector<std::string> sources = {
        repeat("not ", 100000) + "x",
        repeat("(", 5000) + "x" + repeat(")", 5000),
        repeat("bool(", 5000) + "x" + repeat(")", 5000),
        repeat("(y and ", 5000) + "x" + repeat(")", 5000),
    };
    for (const std::string& source : sources) {
        auto parsed = parse_expr(source);
        ASSERT_TRUE(parsed.has_value()) << source.substr(0, 20);
        const std::vector<std::string> got = table.show(narrowing_targets(table.builder, parsed->expr));
        EXPECT_TRUE(!got.empty() && got.front() == "x") << source.substr(0, 20);
    }
}

TEST(NarrowingPlace, AtMostOneEntry) {
    const Table table({"x", "y"}, {"x.a"});
    struct PlaceCase {
        const char* source;
        std::vector<std::string> place;
    };
    const std::vector<PlaceCase> cases = {
        {"x", {"x"}}, {"x.a", {"x.a"}}, {"x.b", {}}, {"(y := 1)", {"y"}}, {"z", {}}, {"f()", {}}, {"x.a.b", {}},
    };
    for (const PlaceCase& c : cases) {
        auto parsed = parse_expr(c.source);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(table.show(narrowing_place(table.builder, parsed->expr)), c.place) << c.source;
    }
}

TEST(NarrowedPlaces, SortedWithoutRepeats) {
    NarrowedPlaces places;
    const ScopedPlaceId m1 = ScopedPlaceId::member(ScopedMemberId::from_index(0));
    const ScopedPlaceId s2 = ScopedPlaceId::symbol(ScopedSymbolId::from_index(1));
    const ScopedPlaceId s1 = ScopedPlaceId::symbol(ScopedSymbolId::from_index(0));
    EXPECT_TRUE(insert_narrowed_place(places, m1));
    EXPECT_TRUE(insert_narrowed_place(places, s2));
    EXPECT_TRUE(insert_narrowed_place(places, s1));
    EXPECT_FALSE(insert_narrowed_place(places, s2));
    EXPECT_EQ(places, (NarrowedPlaces{s1, s2, m1}));
    unite_narrowed_places(places, {m1, s1});
    EXPECT_EQ(places.size(), 3u);
}

}  // namespace narrowing_targets_test
}  // namespace zu::core
