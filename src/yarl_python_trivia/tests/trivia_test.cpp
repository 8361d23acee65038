#include <gtest/gtest.h>

#include "yarl_python_trivia/cursor.h"
#include "yarl_python_trivia/whitespace.h"

namespace yarl::trivia {
namespace {

std::string indented(std::string_view text, std::string_view prefix) {
    auto r = indent_lines(text, prefix);
    if (auto* s = std::get_if<std::string>(&r)) return *s;
    return std::string(std::get<std::string_view>(r));
}

TEST(Cursor, CharactersAndTheEnd) {
    Cursor c("\xC3\xA9x");
    EXPECT_EQ(c.peek(), U'\u00E9');
    EXPECT_FALSE(c.eat_if(U'x'));
    EXPECT_TRUE(c.eat_if(U'\u00E9'));  // a two-byte character consumed as one
    EXPECT_EQ(c.consumed_len(), 2u);
    c.advance_bytes(1);
    EXPECT_TRUE(c.is_eof());
    EXPECT_EQ(c.peek(), U'\0');
    EXPECT_TRUE(c.eat_if(U'\0'));
    EXPECT_EQ(c.remaining_len(), 0u);
    EXPECT_EQ(c.consumed_len(), 3u);
    Cursor d("\xC3\xA9");
    EXPECT_DEATH(d.advance_bytes(1), "not a char boundary");
}

TEST(Whitespace, LeadingIndentation) {
    EXPECT_EQ(leading_indentation(TextSize(5), "x\n\t  y"), std::optional<std::string_view>("\t  "));
    EXPECT_EQ(leading_indentation(TextSize(6), "x\n\t a y"), std::nullopt);
    EXPECT_EQ(leading_indentation(TextSize(2), "x\ny"), std::optional<std::string_view>(""));
    // A text that begins with a byte-order mark: offset 0 is its own line start.
    EXPECT_EQ(leading_indentation(TextSize(0), "\xEF\xBB\xBFx"), std::optional<std::string_view>(""));
    EXPECT_EQ(leading_indentation(TextSize(5), "\xEF\xBB\xBF  x"), std::optional<std::string_view>("  "));
}

TEST(Whitespace, TrimAndIndent) {
    EXPECT_EQ(trim_python_whitespace(" \n "), "\n");
    EXPECT_EQ(trim_python_whitespace("\t\f x \t"), "x");
    EXPECT_EQ(trim_python_whitespace("   "), "");
    EXPECT_EQ(indented("a\n\n  \nb\r\n", "    > "), "    > a\n    >\n    >  \n    > b\r\n");
    EXPECT_EQ(indented("", "  "), "");
    auto same = indent_lines("abc", "");
    ASSERT_TRUE(std::holds_alternative<std::string_view>(same));
    EXPECT_EQ(std::get<std::string_view>(same), "abc");
}

}  // namespace
}  // namespace yarl::trivia
