#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "yarl_source_file/line_index.h"
#include "yarl_source_file/line_ranges.h"
#include "yarl_source_file/newlines.h"

namespace yarl::source_file {
namespace {

std::vector<uint32_t> starts_of(std::string_view text) {
    std::vector<uint32_t> out;
    const LineIndex index = LineIndex::build(text);
    for (TextSize s : index.line_starts()) out.push_back(s.raw);
    return out;
}

TEST(LineIndex, LineStarts) {
    struct Case {
        std::string_view text;
        std::vector<uint32_t> starts;
    };
    const Case cases[] = {
        {"", {0}},          {"a\r\nb", {0, 3}}, {"a\rb", {0, 2}},      {"a\n", {0, 2}},
        {"a\r", {0, 2}},    {"\r\r\n\n", {0, 1, 3, 4}},                {"ab\ncd\n", {0, 3, 6}},
    };
    for (const Case& c : cases) EXPECT_EQ(starts_of(c.text), c.starts) << c.text;
    EXPECT_EQ(LineIndex::build("abc").kind(), TextKind::Ascii);
    EXPECT_EQ(LineIndex::build("ab\xC3\xA9").kind(), TextKind::Utf8);
    // Long texts reserve one start per 88 bytes ahead.
    EXPECT_EQ(LineIndex::build(std::string(880, 'x')).heap_size(), 32u + 4 * 10);
    EXPECT_EQ(LineIndex::build("x").heap_size(), 32u + 4 * 1);
}

TEST(LineIndex, RowsAndRanges) {
    const LineIndex empty = LineIndex::build("");
    EXPECT_EQ(empty.row_of(TextSize(0)).get(), 1u);
    EXPECT_EQ(empty.position_of(TextSize(0), "", ColumnUnit::Characters), (RowColumn{OneBasedIndex::from_zero_indexed(0), OneBasedIndex::from_zero_indexed(0)}));
    EXPECT_EQ(empty.row_range(OneBasedIndex::from_zero_indexed(0), ""), TextRange::empty(TextSize(0)));
    EXPECT_EQ(empty.row_range(OneBasedIndex::from_zero_indexed(1), ""), TextRange::empty(TextSize(0)));

    const std::string_view text = "ab\ncd";
    const LineIndex index = LineIndex::build(text);
    const RowColumn p = index.position_of(TextSize(3), text, ColumnUnit::Characters);
    EXPECT_EQ(p.row.get(), 2u);
    EXPECT_EQ(p.column.get(), 1u);
    EXPECT_EQ(index.row_of(TextSize(2)).get(), 1u);
    EXPECT_EQ(index.row_of(TextSize(99)).get(), 2u);  // past the end: the last row
    EXPECT_EQ(index.row_range(OneBasedIndex::from_zero_indexed(0), text), TextRange(TextSize(0), TextSize(3)));
    EXPECT_EQ(index.row_range(OneBasedIndex::from_zero_indexed(1), text), TextRange(TextSize(3), TextSize(5)));
    EXPECT_EQ(index.row_start(OneBasedIndex::from_zero_indexed(2), text), TextSize(5));
    EXPECT_DEATH(index.row_start(OneBasedIndex::from_zero_indexed(3), text), "index out of bounds: the len is 2 but the index is 3");
}

TEST(LineIndex, ColumnsInThreeUnits) {
    struct Case {
        std::string_view text;
        uint32_t offset;
        size_t characters, utf16, utf8;
    };
    const Case cases[] = {
        {"\xC3\xA9!", 2, 2, 2, 3},           // é then !
        {"\xF0\x9F\x98\x80x", 4, 2, 3, 5},    // a four-byte character
        {"ab\n\xE2\x82\xAC\xE2\x82\xAC", 9, 3, 3, 7},
    };
    for (const Case& c : cases) {
        const LineIndex index = LineIndex::build(c.text);
        EXPECT_EQ(index.position_of(TextSize(c.offset), c.text, ColumnUnit::Characters).column.get(), c.characters);
        EXPECT_EQ(index.position_of(TextSize(c.offset), c.text, ColumnUnit::Utf16Units).column.get(), c.utf16);
        EXPECT_EQ(index.position_of(TextSize(c.offset), c.text, ColumnUnit::Utf8Bytes).column.get(), c.utf8);
    }
    const std::string_view split = "\xC3\xA9";
    EXPECT_DEATH(LineIndex::build(split).position_of(TextSize(1), split, ColumnUnit::Characters), "not a char boundary");
}

// Rows and character columns against a transcription of the definition over random texts that
// mix CR, LF, CR LF and multi-byte characters (long lines take the word-at-a-time count).
TEST(LineIndex, PositionsAgainstAPlainCount) {
    std::mt19937 rng(7);
    const std::string_view pieces[] = {"a", "b", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "xxxxxxxxxxxxxxxxxxxx"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int parts = static_cast<int>(rng() % 30);
        std::vector<uint32_t> boundaries{0};
        for (int i = 0; i < parts; ++i) {
            text += pieces[rng() % std::size(pieces)];
            boundaries.push_back(static_cast<uint32_t>(text.size()));
        }
        const LineIndex index = LineIndex::build(text);
        for (uint32_t offset : boundaries) {
            size_t row = 1, column = 1;
            for (size_t i = 0; i < offset; ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
                    ++row;
                    column = 1;
                } else if ((c & 0xC0) != 0x80) {
                    ++column;
                }
            }
            const RowColumn p = index.position_of(TextSize(offset), text, ColumnUnit::Characters);
            ASSERT_EQ(p.row.get(), row) << round << " " << offset;
            // An offset just after a CR of a CR LF lies on the CR's row, one column further.
            ASSERT_EQ(p.column.get(), column) << round << " " << offset;
        }
    }
}

TEST(LineRanges, Boundaries) {
    EXPECT_EQ(start_of_line("\xEF\xBB\xBFx = 1", TextSize(4)), TextSize(3));
    EXPECT_EQ(start_of_line("\xEF\xBB\xBFx = 1", TextSize(3)), TextSize(3));
    // Before the mark's end the line starts at 0, never after the offset.
    EXPECT_EQ(start_of_line("\xEF\xBB\xBFx", TextSize(0)), TextSize(0));
    EXPECT_EQ(start_of_line("ab\ncd", TextSize(4)), TextSize(3));
    EXPECT_EQ(start_of_line("ab\ncd", TextSize(3)), TextSize(3));
    EXPECT_EQ(start_of_line("ab\r\ncd", TextSize(2)), TextSize(0));
    EXPECT_EQ(end_of_line_with_break("x\r\ny", TextSize(0)), TextSize(3));
    EXPECT_EQ(end_of_line("x\r\ny", TextSize(0)), TextSize(1));
    EXPECT_EQ(end_of_line_with_break("x\ry", TextSize(0)), TextSize(2));
    EXPECT_EQ(end_of_line_with_break("xy", TextSize(1)), TextSize(2));
    EXPECT_EQ(line_text("ab\ncd\ref", TextSize(4)), "cd");
    EXPECT_TRUE(has_line_break("a\rb", TextRange(TextSize(0), TextSize(2))));
    EXPECT_FALSE(has_line_break("a\rb", TextRange(TextSize(2), TextSize(3))));
    EXPECT_DEATH(start_of_line("ab", TextSize(3)), "out of bounds");
}

TEST(Newlines, LinesWithTheirBreaks) {
    std::vector<std::pair<std::string, uint32_t>> lines;
    for (const TextLine& l : LineIter::starting_at("a\nb", TextSize(10))) lines.emplace_back(std::string(l.text), l.start.raw);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, uint32_t>>{{"a\n", 10}, {"b", 12}}));
    lines.clear();
    for (const TextLine& l : LineIter::starting_at("a\n", TextSize(0))) lines.emplace_back(std::string(l.text), l.start.raw);
    EXPECT_EQ(lines.size(), 1u);
    lines.clear();
    for (const TextLine& l : LineIter::starting_at("a\r\n\rb", TextSize(0))) lines.emplace_back(std::string(l.text), l.start.raw);
    EXPECT_EQ(lines, (std::vector<std::pair<std::string, uint32_t>>{{"a\r\n", 0}, {"\r", 3}, {"b", 4}}));
    EXPECT_EQ(strip_line_break("a\n\n"), "a\n");
    EXPECT_EQ(strip_line_break("a\r\n"), "a");
    EXPECT_EQ(strip_line_break("a\r"), "a");
    EXPECT_EQ(strip_line_break("a"), "a");
}

}  // namespace
}  // namespace yarl::source_file
