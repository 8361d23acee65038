// The fix diff of the full format.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "yarl_diagnostics/fix_diff.h"

namespace yarl::diagnostics {
namespace {

std::string diff(std::string_view text, const Fix& fix,
                 std::optional<std::vector<CellRowStart>> notebook = std::nullopt,
                 bool color = false) {
    const SourceView source = SourceView::build(text);
    std::optional<std::span<const CellRowStart>> index;
    if (notebook) index = std::span<const CellRowStart>(*notebook);
    std::string out;
    append_fix_diff(out, source, index, fix, FixDiffStyles::for_color(color), 2);
    return out;
}

// "l1\n" .. "lN\n"
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "l" + std::to_string(i) + "\n";
    return text;
}

Edit replace_line(std::string_view text, int line, std::string content) {
    return Edit::replacement(std::move(content),
                             testing::find_range(text, "l" + std::to_string(line) + "\n", line));
}

TEST(FixDiff, OneReplacement) {
    std::string_view text = "from typing import cast\n\nx = 1\ny = cast(int, x)\nprint(y)\n";
    Fix fix = Fix::from_edit(Edit::replacement("x", testing::find_range(text, "cast(int, x)")));
    EXPECT_EQ(diff(text, fix),
              "  |\n"
              "3 | x = 1\n"
              "  - y = cast(int, x)\n"
              "4 + y = x\n"
              "5 | print(y)\n"
              "  |\n");
    // With colours: the changed words emphasized inside the line's own style, line breaks after
    // the styled text.
    EXPECT_EQ(diff(text, fix, std::nullopt, true),
              "\x1b[1m\x1b[94m \x1b[0m \x1b[1m\x1b[94m|\x1b[0m\n"
              "\x1b[1m\x1b[94m3\x1b[0m \x1b[1m\x1b[94m|\x1b[0m x = 1\n"
              "\x1b[1m\x1b[94m \x1b[0m \x1b[1m\x1b[31m-\x1b[0m \x1b[31my = \x1b[0m"
              "\x1b[1m\x1b[31mcast(int, \x1b[0m\x1b[0m\x1b[31mx\x1b[0m"
              "\x1b[1m\x1b[31m)\x1b[0m\x1b[0m\n"
              "\x1b[1m\x1b[94m4\x1b[0m \x1b[1m\x1b[32m+\x1b[0m \x1b[32my = x\x1b[0m\n"
              "\x1b[1m\x1b[94m5\x1b[0m \x1b[1m\x1b[94m|\x1b[0m print(y)\n"
              "\x1b[1m\x1b[94m \x1b[0m \x1b[1m\x1b[94m|\x1b[0m\n");
}

TEST(FixDiff, ChangesNothing) {
    std::string_view text = "a\nb\n";
    EXPECT_EQ(diff(text, Fix::from_edit(Edit::replacement("b", TextRange(TextSize(2), TextSize(3))))),
              "  |\n  |\n");
    EXPECT_EQ(diff(text, Fix{{}, Applicability::Safe}), "");
}

TEST(FixDiff, GroupsJoinAcrossAtMostFourUnchangedLines) {
    std::string text = numbered_lines(14);
    // Lines 3 and 8: four unchanged lines between, one group with all of them.
    Fix near{{replace_line(text, 3, "X3\n"), replace_line(text, 8, "X8\n")}, Applicability::Safe};
    EXPECT_EQ(diff(text, near),
              "  |\n"
              "2 | l2\n"
              "  - l3\n"
              "3 + X3\n"
              "4 | l4\n"
              "5 | l5\n"
              "6 | l6\n"
              "7 | l7\n"
              "  - l8\n"
              "8 + X8\n"
              "9 | l9\n"
              "  |\n");
    // Lines 3 and 9: five between, two groups each with one unchanged line on either side.
    Fix far{{replace_line(text, 3, "X3\n"), replace_line(text, 9, "X9\n")}, Applicability::Safe};
    EXPECT_EQ(diff(text, far),
              "   |\n"
              "2  | l2\n"
              "   - l3\n"
              "3  + X3\n"
              "4  | l4\n" +
                  std::string(80, '-') +
                  "\n"
                  "8  | l8\n"
                  "   - l9\n"
                  "9  + X9\n"
                  "10 | l10\n"
                  "   |\n");
}

TEST(FixDiff, WindowCountsFromTheFileStartNearTheTop) {
    // An edit on line 2: the window starts at row 1, numbers count from 1.
    std::string text = numbered_lines(3);
    EXPECT_EQ(diff(text, Fix::from_edit(Edit::deletion(testing::find_range(text, "l2\n")))),
              "  |\n"
              "1 | l1\n"
              "  - l2\n"
              "2 | l3\n"
              "  |\n");
}

TEST(FixDiff, VisibleCharactersAndLineEnds) {
    // A tab stays; NUL, ESC and DEL show as pictures; "\r\n" is kept; a last line without a
    // line break gets one; an added empty line has no space after its sign.
    std::string text = std::string("a\tb\r\nc", 6);
    Fix fix{{Edit::replacement(std::string("x\0y\x1b\x7f\n\n", 7),
                               TextRange(TextSize(5), TextSize(6)))},
            Applicability::Safe};
    EXPECT_EQ(diff(text, fix),
              "  |\n"
              "1 | a\tb\r\n"
              "  - c\n"
              "2 + x\xE2\x90\x80y\xE2\x90\x9B\xE2\x90\xA1\n"
              "3 +\n"
              "  |\n");
}

TEST(FixDiff, NotebookCellsEachGetTheirDiff) {
    // Code cells 1 and 3: "a = 1\n" and "b = 2\nc = 3\n", joined.
    std::string text = "a = 1\nb = 2\nc = 3\n";
    Fix fix{{Edit::replacement("A", testing::find_range(text, "a")),
             Edit::replacement("C", testing::find_range(text, "c"))},
            Applicability::Safe};
    EXPECT_EQ(diff(text, fix, std::vector<CellRowStart>{{1, 1}, {2, 3}}),
              " ::: cell 1\n"
              "  |\n"
              "  - a = 1\n"
              "1 + A = 1\n"
              "  |\n"
              " ::: cell 3\n"
              "  |\n"
              "1 | b = 2\n"
              "  - c = 3\n"
              "2 + C = 3\n"
              "  |\n");
}

TEST(FixDiff, ANotebookThatBeginsWithAnotherCellShowsAnEditOnce) {
    // Code cells 2 and 3 (cell 1 is markdown): an insertion at offset 0 belongs to cell 2 alone.
    std::string text = "a = 1\nb = 2\n";
    Fix fix{{Edit::insertion("import os\n", TextSize(0))}, Applicability::Safe};
    EXPECT_EQ(diff(text, fix, std::vector<CellRowStart>{{1, 2}, {2, 3}}),
              " ::: cell 2\n"
              "  |\n"
              "1 + import os\n"
              "2 | a = 1\n"
              "  |\n");
}

}  // namespace
}  // namespace yarl::diagnostics
