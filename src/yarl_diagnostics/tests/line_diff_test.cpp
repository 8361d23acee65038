// The text diff: shortest edit scripts, the grouping around changes (against CPython's difflib,
// goldens/difflib_groups.py), the inline changes of a replacement.
#include <random>

#include <gtest/gtest.h>

#include "yarl_diagnostics/line_diff.h"

namespace yarl::diagnostics {
namespace {

using T = DiffTag;

std::vector<DiffOp> diff_chars(std::string_view a, std::string_view b) {
    return diff_sequences(a.size(), b.size(), [&](size_t i, size_t j) { return a[i] == b[j]; });
}

size_t lcs_length(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> table(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) {
            table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1
                                       : std::max(table[i + 1][j], table[i][j + 1]);
        }
    }
    return table[0][0];
}

TEST(LineDiff, ShortestEditScripts) {
    std::mt19937 random(71);
    for (int round = 0; round < 3000; ++round) {
        auto make = [&]() {
            std::string text(random() % 24, ' ');
            for (char& c : text) c = static_cast<char>('a' + random() % 3);
            return text;
        };
        std::string a = make();
        std::string b = make();
        SCOPED_TRACE(a + " -> " + b);
        std::vector<DiffOp> ops = diff_chars(a, b);
        // The runs tile both sequences, alternate between equal runs and changes, and keep the
        // most items equal.
        size_t old_at = 0, new_at = 0, kept = 0;
        for (size_t k = 0; k < ops.size(); ++k) {
            const DiffOp& op = ops[k];
            ASSERT_EQ(op.old_index, old_at);
            ASSERT_EQ(op.new_index, new_at);
            if (k > 0) {
                ASSERT_NE(op.tag == T::Equal, ops[k - 1].tag == T::Equal);
            }
            switch (op.tag) {
                case T::Equal:
                    ASSERT_EQ(op.old_len, op.new_len);
                    ASSERT_EQ(a.substr(op.old_index, op.old_len), b.substr(op.new_index, op.new_len));
                    kept += op.old_len;
                    break;
                case T::Delete: ASSERT_TRUE(op.old_len > 0 && op.new_len == 0); break;
                case T::Insert: ASSERT_TRUE(op.old_len == 0 && op.new_len > 0); break;
                case T::Replace: ASSERT_TRUE(op.old_len > 0 && op.new_len > 0); break;
            }
            old_at = op.old_end();
            new_at = op.new_end();
        }
        ASSERT_EQ(old_at, a.size());
        ASSERT_EQ(new_at, b.size());
        ASSERT_EQ(kept, lcs_length(a, b));
    }
}

TEST(LineDiff, GroupsAsDifflibGroupsThem) {
    struct Case {
        std::string_view old_text, new_text;
        std::vector<std::vector<DiffOp>> groups;
    };
    // Written by goldens/difflib_groups.py.
    const std::vector<Case> cases = {
        {"abcdefghij", "abcXefghij", {{{T::Equal, 2, 1, 2, 1}, {T::Replace, 3, 1, 3, 1}, {T::Equal, 4, 1, 4, 1}}}},
        {"abcdefghijklmnop", "aXcdefghijklmnoY", {{{T::Equal, 0, 1, 0, 1}, {T::Replace, 1, 1, 1, 1}, {T::Equal, 2, 1, 2, 1}}, {{T::Equal, 14, 1, 14, 1}, {T::Replace, 15, 1, 15, 1}}}},
        {"abcdefghijklm", "abXdefgYijklm", {{{T::Equal, 1, 1, 1, 1}, {T::Replace, 2, 1, 2, 1}, {T::Equal, 3, 1, 3, 1}}, {{T::Equal, 6, 1, 6, 1}, {T::Replace, 7, 1, 7, 1}, {T::Equal, 8, 1, 8, 1}}}},
        {"abcdef", "abcdef", {}},
        {"", "abc", {{{T::Insert, 0, 0, 0, 3}}}},
        {"abc", "", {{{T::Delete, 0, 3, 0, 0}}}},
        {"abcdefgh", "abdefgXh", {{{T::Equal, 1, 1, 1, 1}, {T::Delete, 2, 1, 2, 0}, {T::Equal, 3, 1, 2, 1}}, {{T::Equal, 6, 1, 5, 1}, {T::Insert, 7, 0, 6, 1}, {T::Equal, 7, 1, 7, 1}}}},
        {"abcdefghijkl", "abcdeYfghijkl", {{{T::Equal, 4, 1, 4, 1}, {T::Insert, 5, 0, 5, 1}, {T::Equal, 5, 1, 6, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_text) + " -> " + std::string(c.new_text));
        EXPECT_EQ(group_diff_ops(diff_chars(c.old_text, c.new_text), 1), c.groups);
    }
}

TEST(LineDiff, LinesKeepTheirBreaks) {
    EXPECT_EQ(split_lines("a\r\nb\rc\n\nd"),
              (std::vector<std::string_view>{"a\r\n", "b\r", "c\n", "\n", "d"}));
    EXPECT_TRUE(split_lines("").empty());
}

TEST(LineDiff, ReplacementsMarkTheChangedWords) {
    std::vector<std::string_view> old_lines = {"total = price * count\n"};
    std::vector<std::string_view> new_lines = {"total = cost * count\n", "done\n"};
    std::vector<InlineChange> changes =
        inline_changes(DiffOp{T::Replace, 0, 1, 0, 2}, old_lines, new_lines);
    ASSERT_EQ(changes.size(), 3u);
    auto shown = [](const InlineChange& change) {
        std::string text;
        for (const auto& segment : change.segments) {
            text += segment.emphasized ? "[" + std::string(segment.text) + "]"
                                       : std::string(segment.text);
        }
        return text;
    };
    EXPECT_EQ(changes[0].kind, InlineChange::Kind::Removed);
    EXPECT_EQ(changes[0].new_index, std::nullopt);
    EXPECT_EQ(shown(changes[0]), "total = [price] * count\n");
    EXPECT_EQ(changes[1].kind, InlineChange::Kind::Added);
    EXPECT_EQ(changes[1].new_index, 0u);
    EXPECT_EQ(shown(changes[1]), "total = [cost] * count\n");
    EXPECT_EQ(changes[2].new_index, 1u);
    EXPECT_EQ(shown(changes[2]), "[done]\n");
}

}  // namespace
}  // namespace yarl::diagnostics
