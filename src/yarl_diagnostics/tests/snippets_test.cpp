// Snippet preparation for the full format: grouping, merging, windows, printable text.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "yarl_diagnostics/snippets.h"

namespace yarl::diagnostics {
namespace snippets_test {

struct Snippets : ::testing::Test {
    testing::FakeFiles files;

    std::vector<SnippetSet> prepare(std::initializer_list<Annotation> annotations) {
        placed_.clear();
        for (const Annotation& annotation : annotations) {
            kept_.push_back(annotation);
        }
        for (size_t k = kept_.size() - annotations.size(); k < kept_.size(); ++k) {
            placed_.push_back(place_annotation(kept_[k], files));
        }
        return prepare_snippets(placed_, 2, 2);
    }

    Annotation at(FileHandle file, std::string_view needle, int line, bool primary = true) {
        std::string_view text = files.file_source(file).text;
        return Annotation::of(Span{file, testing::find_range(text, needle, line)}, primary);
    }

  private:
    std::deque<Annotation> kept_;
    std::vector<PlacedAnnotation> placed_;
};

// "l1\n" .. "lN\n"
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "l" + std::to_string(i) + "\n";
    return text;
}

TEST_F(Snippets, NearbyAnnotationsShareASnippet) {
    FileHandle file = files.add("/a.py", numbered_lines(20));
    // Five lines apart: windows 3..5 and 6..8 touch.
    auto sets = prepare({at(file, "l3", 3), at(file, "l8", 8, false)});
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].snippets.size(), 1u);
    EXPECT_EQ(sets[0].snippets[0].line_start, 1u);
    EXPECT_EQ(sets[0].snippets[0].text(), "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\n");
    EXPECT_EQ(sets[0].snippets[0].annotations[1].range, testing::find_range(
        sets[0].snippets[0].text(), "l8"));
    // Six apart: two snippets.
    sets = prepare({at(file, "l3", 3), at(file, "l9", 9, false)});
    ASSERT_EQ(sets[0].snippets.size(), 2u);
    EXPECT_EQ(sets[0].snippets[0].text(), "l1\nl2\nl3\nl4\nl5\n");
    EXPECT_EQ(sets[0].snippets[1].line_start, 7u);
    EXPECT_EQ(sets[0].snippets[1].text(), "l7\nl8\nl9\nl10\nl11\n");
    EXPECT_EQ(sets[0].snippets[1].annotations[0].range, TextRange(TextSize(6), TextSize(8)));
}

TEST_F(Snippets, BlankLinesAtTheWindowEdgesAreDropped) {
    FileHandle file = files.add("/a.py", "a\n\n \nx = 1\n\t\ny = 2\n\n\nz\n");
    auto sets = prepare({at(file, "x", 4), at(file, "y", 6)});
    ASSERT_EQ(sets[0].snippets.size(), 1u);
    EXPECT_EQ(sets[0].snippets[0].line_start, 4u);
    EXPECT_EQ(sets[0].snippets[0].text(), "x = 1\n\t\ny = 2\n");
}

TEST_F(Snippets, PrintableTextMovesTheRanges) {
    FileHandle file = files.add("/a.py", "s = '\a' + x\nlone\rcr\r\n");
    auto sets = prepare({at(file, "'\a'", 1), at(file, "x", 1, false), at(file, "cr", 2, false)});
    const SourceSnippet& snippet = sets[0].snippets[0];
    EXPECT_EQ(snippet.text(), "s = '\xE2\x90\x87' + x\nlone\ncr\r\n");
    // The BEL's range still ends after the same character; later ranges move by two.
    EXPECT_EQ(snippet.annotations[0].range, TextRange(TextSize(4), TextSize(9)));
    EXPECT_EQ(snippet.annotations[1].range, TextRange(TextSize(12), TextSize(13)));
    EXPECT_EQ(snippet.annotations[2].range, TextRange(TextSize(19), TextSize(21)));
    // Nothing to replace: the file's own text.
    FileHandle plain = files.add("/b.py", "x = 1\n");
    sets = prepare({at(plain, "x", 1)});
    EXPECT_FALSE(sets[0].snippets[0].owned.has_value());
}

TEST_F(Snippets, EmptyRangesAndWholeFiles) {
    FileHandle file = files.add("/a.py", "ab\ncd\n");
    Annotation line_start = Annotation::primary(Span{file, TextRange::empty(TextSize(3))});
    Annotation at_end = Annotation::secondary(Span{file, TextRange::empty(TextSize(6))});
    Annotation whole = Annotation::secondary(Span{file, std::nullopt});
    auto sets = prepare({line_start, at_end, whole});
    const SourceSnippet& snippet = sets[0].snippets[0];
    EXPECT_EQ(snippet.text(), "ab\ncd\n");
    // Sorted by start: the whole-file annotation (0..0) first, and it stays empty.
    EXPECT_EQ(snippet.annotations[0].range, TextRange::empty(TextSize(0)));
    // At the start of a line: covers the line's first character.
    EXPECT_EQ(snippet.annotations[1].range, TextRange(TextSize(3), TextSize(4)));
    EXPECT_EQ(snippet.annotations[2].range, TextRange::empty(TextSize(6)));
}

TEST_F(Snippets, ByteOrderMarkIsNotShown) {
    FileHandle file = files.add("/a.py", "\xEF\xBB\xBFx = 1\n");
    auto sets = prepare({at(file, "x", 1)});
    EXPECT_EQ(sets[0].snippets[0].text(), "x = 1\n");
    EXPECT_EQ(sets[0].snippets[0].annotations[0].range, TextRange(TextSize(0), TextSize(1)));
}

TEST_F(Snippets, FilesInPathOrderWithPrimaryFilesFirst) {
    FileHandle a = files.add("/a.py", "a = 1\n");
    FileHandle b = files.add("/b.py", "b = 1\n");
    FileHandle c = files.add("/c.py", "c = 1\n");
    auto sets = prepare({at(a, "a", 1, false), at(c, "c", 1), at(b, "b", 1)});
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].path, "b.py");
    EXPECT_EQ(sets[1].path, "c.py");
    EXPECT_EQ(sets[2].path, "a.py");
    EXPECT_FALSE(sets[2].has_primary);
}

TEST_F(Snippets, NotebookCellsNeverShareASnippet) {
    // Cells 1 and 2, one after the other.
    FileHandle nb = files.add("/nb.ipynb", "a = 1\nb = 2\nc = 3\nd = 4\n",
                              std::vector<CellRowStart>{{1, 1}, {3, 2}});
    auto sets = prepare({at(nb, "b", 2), at(nb, "c", 3, false)});
    ASSERT_EQ(sets[0].snippets.size(), 2u);
    const SourceSnippet& first = sets[0].snippets[0];
    const SourceSnippet& second = sets[0].snippets[1];
    EXPECT_EQ(first.text(), "a = 1\nb = 2\n");
    EXPECT_EQ(first.cell, 1u);
    EXPECT_EQ(first.line_start, 1u);
    EXPECT_EQ(second.text(), "c = 3\nd = 4\n");
    EXPECT_EQ(second.cell, 2u);
    EXPECT_EQ(second.line_start, 1u);
}

}  // namespace snippets_test
}  // namespace yarl::diagnostics
