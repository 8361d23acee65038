#include <gtest/gtest.h>

#include <algorithm>

#include "yarl_annotate_snippets/layout.h"
#include "yarl_annotate_snippets/source_map.h"

namespace yarl::annotate_snippets {
namespace {

struct Pos {
    uint64_t line, char_col, display_col;
};

void expect_pos(const SourcePosition& p, Pos want, const char* what) {
    EXPECT_EQ(p.line, want.line) << what;
    EXPECT_EQ(p.char_col, want.char_col) << what;
    EXPECT_EQ(p.display_col, want.display_col) << what;
}

TEST(SourceMap, CutsLinesAtFeedsAndCarriageReturnFeeds) {
    SourceMap m("a\r\nb\n", 1);
    ASSERT_EQ(m.line_count(), 2u);
    EXPECT_EQ(m.line(0).text, "a");
    EXPECT_EQ(m.line(0).start_byte, 0u);
    EXPECT_EQ(m.line(0).end_byte, 3u);
    EXPECT_EQ(m.line(0).terminator_len, 2);
    EXPECT_EQ(m.line(1).text, "b");
    EXPECT_EQ(m.line(1).start_byte, 3u);
    EXPECT_EQ(m.line(1).end_byte, 5u);
    EXPECT_EQ(m.line(1).terminator_len, 1);

    SourceMap lone("a\rb", 1);
    ASSERT_EQ(lone.line_count(), 1u);
    EXPECT_EQ(lone.line(0).text, "a\rb");

    SourceMap blank("\n\nx", 4);
    ASSERT_EQ(blank.line_count(), 3u);
    EXPECT_EQ(blank.line(1).text, "");
    EXPECT_EQ(blank.line(2).line_index, 6u);
    EXPECT_EQ(blank.line_text(5), "");
    EXPECT_EQ(blank.line_text(7), std::nullopt);
    EXPECT_EQ(blank.line_text(3), std::nullopt);

    SourceMap empty("", 7);
    ASSERT_EQ(empty.line_count(), 1u);
    EXPECT_EQ(empty.line(0).line_index, 7u);
    EXPECT_EQ(empty.line(0).end_byte, 0u);
}

TEST(SourceMap, PositionsOfRanges) {
    struct Case {
        std::string_view source;
        ByteRange range;
        Pos start, end;
    };
    const Case cases[] = {
        {"ab\ncd", {2, 3}, {1, 2, 2}, {1, 3, 3}},        // the feed: one column after "ab"
        {"ab\r\ncd", {3, 3}, {1, 3, 2}, {1, 3, 2}},      // between "\r" and "\n"
        {"ab\ncd\n", {0, 6}, {1, 0, 0}, {2, 3, 3}},      // to the end of the source
        {"ab\ncd", {0, 3}, {1, 0, 0}, {1, 3, 3}},        // the first line with its feed
        {"ab\ncd", {1, 4}, {1, 1, 1}, {2, 1, 1}},
        {"\tx = 1", {1, 2}, {1, 1, 4}, {1, 2, 5}},       // a tab: 1 character, 4 columns
        {"你好 = x", {9, 10}, {1, 5, 7}, {1, 6, 8}},
        {"ab", {5, 5}, {1, 3, 2}, {1, 3, 2}},            // past the end: the last line
        {"ab\n\r\ncd", {0, 4}, {1, 0, 0}, {1, 2, 2}},    // into an empty line's "\r\n"
    };
    for (const Case& c : cases) {
        SourceMap m(c.source, 1);
        auto [start, end] = m.span_to_positions(c.range);
        expect_pos(start, c.start, "start");
        expect_pos(end, c.end, "end");
        EXPECT_EQ(start.byte, c.range.start);
        EXPECT_EQ(end.byte, c.range.end);
    }
}

std::vector<std::pair<uint64_t, std::vector<ShapeKind>>> shapes(const std::vector<AnnotatedLine>& lines) {
    std::vector<std::pair<uint64_t, std::vector<ShapeKind>>> out;
    for (const AnnotatedLine& l : lines) {
        std::vector<ShapeKind> kinds;
        for (const LineAnnotation& a : l.annotations) kinds.push_back(a.shape.kind);
        out.emplace_back(l.line_index, kinds);
    }
    return out;
}

TEST(SourceMap, EmptyRangesShowOneColumn) {
    SourceMap m("", 7);
    Annotation a = Annotation::primary(0, 0, "here");
    auto [depth, lines] = m.annotated_lines(std::span(&a, 1), false);
    EXPECT_EQ(depth, 0u);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].annotations.size(), 1u);
    expect_pos(lines[0].annotations[0].start, {7, 0, 0}, "start");
    expect_pos(lines[0].annotations[0].end, {7, 0, 1}, "end");
    EXPECT_EQ(lines[0].annotations[0].label, "here");

    SourceMap crlf("ab\r\ncd", 1);
    Annotation b = Annotation::primary(3, 3);
    auto marks = crlf.annotated_lines(std::span(&b, 1), false).second;
    expect_pos(marks[0].annotations[0].end, {1, 3, 3}, "widened");
}

TEST(SourceMap, DuplicatesAndDepths) {
    // Lines 1..6; three identical ranges over lines 1 to 3: the first two are duplicates.
    std::string_view source = "l1\nl2\nl3\nl4\nl5\nl6\n";
    std::vector<Annotation> same = {Annotation::primary(0, 7, "a"), Annotation::context(0, 7, "b"),
                                    Annotation::context(0, 7, "c")};
    SourceMap m(source, 1);
    auto [depth, lines] = m.annotated_lines(same, false);
    EXPECT_EQ(depth, 1u);
    const auto& third = lines[2].annotations;
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[0].shape, (AnnotationShape{ShapeKind::SingleLine, 0}));
    EXPECT_EQ(third[0].label, "a");
    EXPECT_EQ(third[1].shape, (AnnotationShape{ShapeKind::SingleLine, 0}));
    EXPECT_EQ(third[2].shape, (AnnotationShape{ShapeKind::MultilineEnd, 1}));
    EXPECT_EQ(third[2].label, "c");
    // The third took the primary kind of the identical range recorded before it.
    EXPECT_EQ(third[2].kind, AnnotationKind::Primary);
    EXPECT_EQ(lines[0].annotations.size(), 1u);
    EXPECT_EQ(lines[0].annotations[0].shape, (AnnotationShape{ShapeKind::MultilineStart, 1}));

    // Nested: A over lines 1 to 6, B over lines 3 to 5.
    std::vector<Annotation> nested = {Annotation::primary(0, 17), Annotation::primary(6, 14)};
    auto [nested_depth, nested_lines] = m.annotated_lines(nested, false);
    EXPECT_EQ(nested_depth, 2u);
    EXPECT_EQ(nested_lines[0].annotations[0].shape, (AnnotationShape{ShapeKind::MultilineStart, 1}));
    // Line 3 holds A's middle mark, then B's start.
    ASSERT_EQ(nested_lines[2].annotations.size(), 2u);
    EXPECT_EQ(nested_lines[2].annotations[0].shape, (AnnotationShape{ShapeKind::MultilineMiddle, 1}));
    EXPECT_EQ(nested_lines[2].annotations[1].shape, (AnnotationShape{ShapeKind::MultilineStart, 2}));
}

TEST(SourceMap, MiddleMarksSkipFillerLines) {
    // Lines 1..10, the annotation from line 1 to line 10.
    auto middles = [](std::string_view source) {
        SourceMap m(source, 1);
        Annotation a = Annotation::primary(0, source.size() - 1);
        std::vector<uint64_t> out;
        for (const AnnotatedLine& l : m.annotated_lines(std::span(&a, 1), false).second) {
            for (const LineAnnotation& x : l.annotations) {
                if (x.shape.kind == ShapeKind::MultilineMiddle) out.push_back(l.line_index);
            }
        }
        return out;
    };
    EXPECT_EQ(middles("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n"), (std::vector<uint64_t>{2, 3, 4, 9}));
    EXPECT_EQ(middles("a\nb\n}\n\ne\nf\ng\nh\ni\nj\n"), (std::vector<uint64_t>{2, 9}));
    EXPECT_EQ(middles("a\nb\nc\nd\ne\nf\ng\nh\n  // x\nj\n"), (std::vector<uint64_t>{2, 3, 4}));
    EXPECT_EQ(middles("a\nb\nc\nd\ne\nf\ng\nh\n/// x\nj\n"), (std::vector<uint64_t>{2, 3, 4, 9}));
    EXPECT_EQ(middles("a\n(\n[\n \t\nb\n"), (std::vector<uint64_t>{}));

    EXPECT_TRUE(is_filler_text("  ) "));
    EXPECT_TRUE(is_filler_text("\u3000"));
    EXPECT_TRUE(is_filler_text("// c"));
    EXPECT_FALSE(is_filler_text("//! c"));
    EXPECT_FALSE(is_filler_text("()"));
}

TEST(SourceMap, FoldKeepsMarkedAndVisibleLines) {
    std::string_view source = "l1\nl2\nl3\nl4\nl5\nl6\nl7\n";
    SourceMap m(source, 1);
    // A multi-line annotation from line 1 to line 7 (its middle marks fall on 2 to 4 and 6),
    // and a visible range on line 5.
    std::vector<Annotation> a = {Annotation::primary(0, 20), Annotation::visible(12, 13)};
    auto lines = m.annotated_lines(a, true).second;
    EXPECT_EQ(shapes(lines),
              (std::vector<std::pair<uint64_t, std::vector<ShapeKind>>>{
                  {1, {ShapeKind::MultilineStart}},
                  {2, {ShapeKind::MultilineMiddle}},
                  {3, {ShapeKind::MultilineMiddle}},
                  {4, {ShapeKind::MultilineMiddle}},
                  {5, {}},
                  {6, {ShapeKind::MultilineMiddle}},
                  {7, {ShapeKind::MultilineEnd}},
              }));
    EXPECT_TRUE(lines[4].keep);

    // Two single-line marks: everything else folds away.
    std::vector<Annotation> b = {Annotation::primary(3, 4), Annotation::primary(18, 20)};
    EXPECT_EQ(shapes(m.annotated_lines(b, true).second),
              (std::vector<std::pair<uint64_t, std::vector<ShapeKind>>>{
                  {2, {ShapeKind::SingleLine}}, {7, {ShapeKind::SingleLine}}}));
}

TEST(SourceMapDeathTest, RangesBeyondTheSourceStop) {
    SourceMap m("0123456789", 1);
    Annotation ok = Annotation::primary(0, 11);
    EXPECT_EQ(m.annotated_lines(std::span(&ok, 1), false).second.size(), 1u);
    Annotation bad = Annotation::primary(0, 12);
    EXPECT_EXIT(m.annotated_lines(std::span(&bad, 1), false), ::testing::ExitedWithCode(101),
                "Annotation range `0..12` is beyond the end of buffer `10`");
}

TEST(Layout, LineNumbersDepthsAndPrimaryPaths) {
    auto last = [](std::string_view source, uint64_t line_start, bool fold,
                   std::vector<Annotation> a) {
        Snippet s;
        s.source = source;
        s.line_start = line_start;
        s.fold = fold;
        s.annotations = std::move(a);
        return last_line_number(s, SourceMap(source, line_start));
    };
    EXPECT_EQ(last("a\nb\n", 10, false, {}), 11u);
    EXPECT_EQ(last("a\nb", 10, false, {}), 11u);
    EXPECT_EQ(last("", 10, false, {}), 10u);
    EXPECT_EQ(last("a\nb\nc", 10, true, {Annotation::primary(0, 2)}), 10u);
    EXPECT_EQ(last("a\nb\nc", 10, true, {}), 12u);

    // The count of line feeds among the first bytes, for every prefix.
    for (std::string_view source : {"", "a", "\n", "a\r\nb\rc\n\n", "ab\r\n\r\nc", "\r\r\n"}) {
        SourceMap m(source, 1);
        for (size_t end = 0; end <= source.size(); ++end) {
            std::string_view head = source.substr(0, end);
            EXPECT_EQ(m.line_feeds_before(end), static_cast<uint64_t>(std::count(head.begin(), head.end(), '\n')))
                << source << " " << end;
        }
    }

    std::string lines300;
    for (int i = 0; i < 300; ++i) lines300 += "x\n";
    EXPECT_EQ(last(lines300, 1, true, {Annotation::primary(2, 3)}), 2u);
    EXPECT_EQ(last(lines300, 1, false, {Annotation::primary(2, 3)}), 300u);

    // Depths 0, 2 and 1, and a hidden snippet of depth 3 that does not count.
    std::string_view src = "a\nb\nc\nd\n";
    auto snippet = [&](std::optional<std::string_view> path, std::vector<Annotation> a) {
        Snippet s;
        s.source = src;
        s.path = path;
        s.annotations = std::move(a);
        return s;
    };
    Annotation hidden = Annotation::primary(0, 7);
    hidden.hide_snippet = true;
    Group g1;
    g1.elements = {Origin{}, snippet("a.py", {Annotation::primary(0, 1)}),
                   snippet("a.py", {Annotation::primary(0, 7), Annotation::primary(2, 5)}),
                   snippet("a.py", {Annotation::primary(0, 3)}),
                   snippet("a.py", {Annotation::primary(0, 7), Annotation::primary(2, 5),
                                    Annotation::primary(2, 6), hidden})};
    Group g2;
    g2.elements = {snippet("b.py", {})};
    std::vector<Group> groups = {g1, g2};
    PreparedReport report = layout_source_map(groups);
    EXPECT_EQ(report.groups[0].max_depth, 2u);
    EXPECT_EQ(report.groups[0].primary_path, std::nullopt);
    EXPECT_EQ(report.groups[1].primary_path, "b.py");
    EXPECT_EQ(report.primary_path, "b.py");
    EXPECT_EQ(report.max_line_number, 4u);

    Group only_hidden;
    only_hidden.elements = {snippet("a.py", {hidden})};
    std::vector<Group> hidden_groups = {only_hidden};
    PreparedReport h = layout_source_map(hidden_groups);
    EXPECT_EQ(h.max_line_number, std::nullopt);
    EXPECT_EQ(h.groups[0].primary_path, "a.py");  // a hidden snippet still decides the path
}

}  // namespace
}  // namespace yarl::annotate_snippets
