#include "orvik/source/source_map.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

struct LocateCase {
    const char* text;
    uint32_t offset;
    uint32_t line;
    uint32_t column;
};

TEST(SourceMap, LocatesOffsetsAsLinesAndCharacterColumns) {
    const LocateCase cases[] = {
        {"", 0, 1, 1},
        {"ab\ncd", 2, 1, 3},      // the line break belongs to the line it ends
        {"ab\ncd", 3, 2, 1},      // just after it: the next line
        {"ab\ncd", 99, 2, 3},     // past the end: the end
        {"\xc3\xa9x", 2, 1, 2},   // columns count characters
        {"\xc3\xa9x", 1, 1, 1},   // inside a character: its first byte
        {"a\xe2\x82\xac\xf0\x9f\x98\x80" "bcdefghijk", 9, 1, 5},
        {"aaaaaaaaaaaaaaaaaaaa", 17, 1, 18},
    };
    for (const LocateCase& c : cases) {
        const SourceMap map(c.text);
        const SourceMap::Location at = map.locate(c.offset);
        EXPECT_EQ(at.loc.line, c.line) << c.text << " @" << c.offset;
        EXPECT_EQ(at.loc.column, c.column) << c.text << " @" << c.offset;
        EXPECT_EQ(at.line_index + 1, c.line);
    }
}

struct PreviewCase {
    const char* text;
    uint32_t start;
    uint32_t end;
    const char* preview;
};

TEST(SourceMap, PreviewsTheLinesOfARange) {
    const PreviewCase cases[] = {
        {"", 0, 0, ""},
        {"x = 1\r\ny = 2\r\n", 0, 3, "x = 1"},
        {"a\n  b\nc", 2, 5, "  b"},
        // Two lines indented by four and two spaces lose two spaces each.
        {"    a\n  b\n", 4, 9, "  a\nb"},
        // Lines of white space only do not shorten the common indentation.
        {"    a\n  \n    b\n", 4, 14, "a\n\nb"},
        // Past three lines: the first and the last, and the count of those between.
        {"    a\n    b\n\n    c\n    d\n", 4, 24, "a\n...<3 lines>...\nd"},
        {"\tx\n\ty", 1, 5, "x\ny"},
    };
    for (const PreviewCase& c : cases) {
        SourceMap map(c.text);
        const RangeInfo info = map.range_info(CodeRange{7, c.start, c.end});
        ASSERT_TRUE(info.preview);
        EXPECT_EQ(*info.preview, c.preview) << c.text;
    }
}

TEST(SourceMap, OneLinePreviewsAreSharedAndLongerOnesAreNot) {
    SourceMap map("abc\ndef\n");
    const RangeInfo first = map.range_info(CodeRange{0, 0, 1});
    const RangeInfo second = map.range_info(CodeRange{0, 1, 3});
    EXPECT_EQ(first.preview.get(), second.preview.get());
    EXPECT_EQ(first.end.column, 2u);
    EXPECT_EQ(second.end.column, 4u);
    const RangeInfo both = map.range_info(CodeRange{0, 0, 6});
    EXPECT_EQ(*both.preview, "abc\ndef");
    EXPECT_EQ(both.start.line, 1u);
    EXPECT_EQ(both.end.line, 2u);
    EXPECT_EQ(map.line_count(), 3u);
}

}  // namespace
}  // namespace orvik
