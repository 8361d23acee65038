// Member paths: collecting them from expressions, the packed and list forms, parents,
// equality across forms, display and debug forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/member/member_expr.h"
#include "zu_python_core/place/place_expr.h"
#include "zu_python_core/testing/parse_expr.h"

namespace zu::core {
namespace member_expr_test {

using testing::parse_expr;
using K = MemberSegmentKind;

std::optional<PlaceExpr> place_of(std::string_view source) {
    auto parsed = parse_expr(source);
    if (!parsed) return std::nullopt;
    return PlaceExpr::try_from_expr(parsed->expr);
}

MemberExpr member_of(std::string_view source) {
    auto place = place_of(source);
    EXPECT_TRUE(place.has_value()) << source;
    auto member = place ? place->to_member() : std::nullopt;
    EXPECT_TRUE(member.has_value()) << source;
    return member ? std::move(*member) : *MemberExpr::from_segments({segment_word(1, K::Attribute)}, CompactName("??"));
}

struct PathCase {
    const char* source;
    std::string text;
    std::vector<uint32_t> words;
    std::string display;
};

TEST(MemberPaths, CollectedFromExpressions) {
    const std::vector<PathCase> cases = {
        {"x", "x", {}, "x"},
        {"x.y", "xy", {segment_word(1, K::Attribute)}, "x.y"},
        {"a.b[0][\"k\"]", "ab0k", {4, 9, 14}, "a.b[0][\"k\"]"},
        {"self.attr", "selfattr", {segment_word(4, K::Attribute)}, "self.attr"},
        {"x[-1]", "x-1", {segment_word(1, K::IntSubscript)}, "x[-1]"},
        {"x[+1]", "x1", {segment_word(1, K::IntSubscript)}, "x[1]"},
        {"x[1]", "x1", {segment_word(1, K::IntSubscript)}, "x[1]"},
        {"x[True]", "x1", {segment_word(1, K::IntSubscript)}, "x[1]"},
        {"x[False]", "x0", {segment_word(1, K::IntSubscript)}, "x[0]"},
        {"x['k'].y", "xky", {segment_word(1, K::StringSubscript), segment_word(2, K::Attribute)}, "x[\"k\"].y"},
        {"x[b'k']", "xk", {segment_word(1, K::BytesSubscript)}, "x[b\"k\"]"},
        {"x[b'\\xff']", "x\xEF\xBF\xBD", {segment_word(1, K::BytesSubscript)}, "x[b\"\xEF\xBF\xBD\"]"},
        {"(x).y", "xy", {segment_word(1, K::Attribute)}, "x.y"},
    };
    for (const PathCase& c : cases) {
        auto place = place_of(c.source);
        ASSERT_TRUE(place.has_value()) << c.source;
        EXPECT_EQ(place->text.as_str(), c.text) << c.source;
        EXPECT_EQ(place->segments, c.words) << c.source;
        EXPECT_EQ(place_display(*place), c.display) << c.source;
    }
}

TEST(MemberPaths, ExpressionsThatAreNotPlaces) {
    for (const char* source : {"f().y", "x[1.0]", "a[i]", "a[1:2]", "a[1.5]", "a[1 + 2]", "(a + b).c", "a[x.y]", "1", "a()"}) {
        EXPECT_FALSE(place_of(source).has_value()) << source;
    }
}

TEST(MemberPaths, PackedWords) {
    struct Case {
        const char* source;
        uint64_t word;
    };
    const std::vector<Case> cases = {
        {"a.b", 0x20},
        {"a.b[0][\"k\"]", 0x302822},
        {"ab.c", 0x40},
        {"a[1]", 0x20 | 0x08},
    };
    for (const Case& c : cases) {
        const MemberExpr m = member_of(c.source);
        ASSERT_TRUE(m.is_packed()) << c.source;
        EXPECT_EQ(m.packed_word(), c.word) << c.source;
    }
}

TEST(MemberPaths, ListFormWhenPackingIsImpossible) {
    const std::string long_root(64, 'r');
    const std::string long_attr(64, 'q');
    struct Case {
        std::string source;
        bool packed;
        uint32_t count;
    };
    const std::vector<Case> cases = {
        {"a.b.c.d.e.f.g.h", true, 7},
        {"a.b.c.d.e.f.g.h.i", false, 8},
        {std::string(63, 'r') + ".x", true, 1},
        {long_root + ".x", false, 1},
        {"a." + std::string(63, 'q') + ".z", true, 2},
        {"a." + long_attr + ".z", false, 2},
    };
    for (const Case& c : cases) {
        const MemberExpr m = member_of(c.source);
        EXPECT_EQ(m.is_packed(), c.packed) << c.source;
        EXPECT_EQ(m.segments().count(), c.count) << c.source;
        // The same path re-packed canonically is equal, whatever the form.
        EXPECT_EQ(MemberExpr::from_ref(m.as_ref()), m) << c.source;
    }
}

TEST(MemberPaths, Parents) {
    struct Case {
        std::string source;
        std::optional<std::string> parent;  // display of the parent member, none for the root symbol
    };
    const std::vector<Case> cases = {
        {"x.y.z", "x.y"},
        {"x.y", std::nullopt},
        {"x[0]", std::nullopt},
        {"x[0].a[\"k\"]", "x[0].a"},
        {"a.b.c.d.e.f.g.h", "a.b.c.d.e.f.g"},
        {"a.b.c.d.e.f.g.h.i", "a.b.c.d.e.f.g.h"},
        {"a." + std::string(64, 'q') + ".z", "a." + std::string(64, 'q')},
    };
    for (const Case& c : cases) {
        const MemberExpr m = member_of(c.source);
        auto parent = m.parent();
        ASSERT_EQ(parent.has_value(), c.parent.has_value()) << c.source;
        EXPECT_EQ(m.root_name(), c.source.substr(0, 1)) << c.source;
        if (!parent) continue;
        EXPECT_EQ(member_display(*parent), *c.parent) << c.source;
        EXPECT_EQ(*parent, member_of(*c.parent).as_ref()) << c.source;
    }
}

TEST(MemberPaths, PackedParentKeepsTheDroppedGroup) {
    const MemberExpr m = member_of("a.b.c.d.e.f.g.h");
    ASSERT_TRUE(m.is_packed());
    auto parent = m.parent();
    ASSERT_TRUE(parent.has_value());
    ASSERT_TRUE(parent->segments.is_packed());
    EXPECT_EQ(parent->segments.word, m.packed_word() - 1);
    const MemberExpr canonical = member_of("a.b.c.d.e.f.g");
    // The raw words differ (the dropped seventh group stays), the paths are equal.
    EXPECT_NE(parent->segments.word, canonical.packed_word());
    EXPECT_EQ(*parent, canonical.as_ref());
    EXPECT_EQ(MemberExpr::from_ref(*parent).packed_word(), canonical.packed_word());
    // The parent of a boxed eight-segment path is taken from the list.
    const MemberExpr boxed = member_of("a.b.c.d.e.f.g.h.i");
    auto boxed_parent = boxed.parent();
    ASSERT_TRUE(boxed_parent.has_value());
    EXPECT_FALSE(boxed_parent->segments.is_packed());
    EXPECT_EQ(boxed_parent->segments.count(), 7u);
    EXPECT_EQ(*boxed_parent, m.as_ref());
}

TEST(MemberPaths, EqualityComparesKindsAndTexts) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"x.a", "x.a", true},
        {"x.a", "x['a']", false},
        {"x[1]", "x[True]", true},
        {"x[1]", "x['1']", false},
        {"x.ab", "x.a.b", false},
        {"x.a", "y.a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(member_of(c.a) == member_of(c.b), c.equal) << c.a << " vs " << c.b;
    }
}

TEST(MemberPaths, SegmentsIterAndSingleAttribute) {
    const MemberExpr m = member_of("self.x[0]");
    MemberSegmentsIter it = m.as_ref().segments_iter();
    auto first = it.next();
    auto second = it.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text, "x");
    EXPECT_EQ(first->kind, K::Attribute);
    EXPECT_EQ(second->text, "0");
    EXPECT_EQ(second->kind, K::IntSubscript);
    EXPECT_FALSE(it.next().has_value());
    EXPECT_EQ(member_of("self.attr").as_single_attribute(), std::optional<std::string_view>("attr"));
    EXPECT_FALSE(member_of("self[0]").as_single_attribute().has_value());
    EXPECT_FALSE(member_of("self.a.b").as_single_attribute().has_value());
}

TEST(MemberPaths, BothFormsIterateAlike) {
    const std::string long_attr(64, 'q');
    for (const std::string& source : {std::string("x.a['']"), "x.a." + long_attr + ".b", std::string("x[''].y")}) {
        const MemberExpr m = member_of(source);
        std::vector<std::pair<std::string, MemberSegmentKind>> packed_or_boxed;
        MemberSegmentsIter it = m.as_ref().segments_iter();
        while (auto seg = it.next()) packed_or_boxed.emplace_back(std::string(seg->text), seg->kind);
        // The same words in the list form.
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < m.segments().count(); ++i) words.push_back(m.segments().at(i));
        const MemberExprRef list{m.text().as_str(), MemberSegmentsRef{words.data(), words.size()}};
        EXPECT_EQ(list, m.as_ref()) << source;
        std::vector<std::pair<std::string, MemberSegmentKind>> from_list;
        MemberSegmentsIter it2 = list.segments_iter();
        while (auto seg = it2.next()) from_list.emplace_back(std::string(seg->text), seg->kind);
        EXPECT_EQ(packed_or_boxed, from_list) << source;
    }
    // An empty string subscript is a segment with empty text; the last segment runs to the end.
    const MemberExpr empty = member_of("x.a['']");
    MemberSegmentsIter it = empty.as_ref().segments_iter();
    EXPECT_EQ(it.next()->text, "a");
    auto last = it.next();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->text, "");
    EXPECT_EQ(last->kind, K::StringSubscript);
    EXPECT_EQ(place_display(*place_of("x.a['']")), "x.a[\"\"]");
}

TEST(MemberPaths, FromSegmentsRefusesEmptyLists) {
    EXPECT_FALSE(MemberExpr::from_segments({}, CompactName("x")).has_value());
    EXPECT_EQ(pack_member_segments(nullptr, 0), std::nullopt);
    const uint32_t far[] = {segment_word(64, K::Attribute)};
    EXPECT_EQ(pack_member_segments(far, 1), std::nullopt);
    const uint32_t near[] = {segment_word(63, K::Attribute)};
    EXPECT_EQ(pack_member_segments(near, 1), std::optional<uint64_t>(uint64_t(63) << 5));
}

TEST(MemberPathsDeathTest, OffsetLimit) {
    EXPECT_DEATH(check_segment_offset(MAX_OFFSET), "assertion failed: offset.to_u32\\(\\) < MAX_OFFSET");
    check_segment_offset(MAX_OFFSET - 1);
}

TEST(MemberPaths, WithSubscriptAndUtf8Lossy) {
    auto parsed = parse_expr("d['k']");
    ASSERT_TRUE(parsed.has_value());
    const auto* sub = parsed->expr.dyn<yarl::ast::ExprSubscript>();
    ASSERT_NE(sub, nullptr);
    const PlaceExpr base = *place_of("x.y");
    auto with_key = base.with_subscript_segment(sub->slice);
    ASSERT_TRUE(with_key.has_value());
    EXPECT_EQ(place_display(*with_key), "x.y[\"k\"]");
    EXPECT_EQ(*with_key, *place_of("x.y['k']"));
    EXPECT_EQ(place_display(base.with_int_subscript(-2)), "x.y[-2]");
    EXPECT_EQ(base.with_int_subscript(3), *place_of("x.y[3]"));
    EXPECT_EQ(utf8_lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8_lossy("\xC3\xA9"), "\xC3\xA9");
}

TEST(MemberPaths, DebugForm) {
    EXPECT_EQ(yarl::ast::debug_string(member_of("a.b[0]")), "MemberExpr { path: \"a.b[0]\" }");
}

}  // namespace member_expr_test
}  // namespace zu::core
