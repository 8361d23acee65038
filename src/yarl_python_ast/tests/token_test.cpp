#include "yarl_python_ast/token.h"

#include <gtest/gtest.h>

#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_ast/token_parentheses.h"
#include "yarl_python_ast/tokens.h"

namespace yarl::ast {
namespace {

Token tok(TokenKind kind, uint32_t start, uint32_t end, TokenFlags flags = {}) {
    return Token{TextRange(TextSize(start), TextSize(end)), flags, kind};
}

TEST(TokenKindTest, NumbersNamesAndDisplayTexts) {
    struct Row {
        TokenKind kind;
        unsigned number;
        std::string_view debug;
        std::string_view display;
    };
    const Row rows[] = {
        {TokenKind::Identifier, 0, "Identifier", "identifier"},
        {TokenKind::IpyEscapeCommand, 11, "IpyEscapeCommand", "IPython escape command"},
        {TokenKind::NonLogicalNewline, 14, "NonLogicalNewline", "NonLogicalNewline"},
        {TokenKind::EndOfFile, 17, "EndOfFile", "end of file"},
        {TokenKind::Question, 18, "Question", "`?`"},
        {TokenKind::CircumFlex, 45, "CircumFlex", "`^`"},
        {TokenKind::DoubleStarEqual, 49, "DoubleStarEqual", "`**=`"},
        {TokenKind::CircumflexEqual, 57, "CircumflexEqual", "`^=`"},
        {TokenKind::Ellipsis, 66, "Ellipsis", "`...`"},
        {TokenKind::And, 67, "And", "`and`"},
        {TokenKind::Lambda, 89, "Lambda", "`lambda`"},
        {TokenKind::Yield, 101, "Yield", "`yield`"},
        {TokenKind::Case, 102, "Case", "`case`"},
        {TokenKind::Type, 105, "Type", "`type`"},
        {TokenKind::Unknown, 106, "Unknown", "Unknown"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(static_cast<unsigned>(r.kind), r.number) << r.debug;
        EXPECT_EQ(debug_name(r.kind), r.debug);
        EXPECT_EQ(display_text(r.kind), r.display);
    }
    EXPECT_TRUE(is_trivia(TokenKind::Comment));
    EXPECT_TRUE(is_trivia(TokenKind::NonLogicalNewline));
    EXPECT_FALSE(is_trivia(TokenKind::Newline));
    EXPECT_TRUE(is_keyword(TokenKind::False) && is_keyword(TokenKind::Type));
    EXPECT_FALSE(is_keyword(TokenKind::Ellipsis) || is_keyword(TokenKind::Unknown));
    EXPECT_TRUE(is_soft_keyword(TokenKind::Lazy));
    EXPECT_FALSE(is_soft_keyword(TokenKind::Yield));
}

TEST(TokenFlagsTest, PrefixSplitAndText) {
    using F = TokenFlags;
    struct Row {
        TokenFlags flags;
        StringKind kind;
        RawState raw;
        std::string_view text;
    };
    const Row rows[] = {
        {F(), StringKind::Plain, RawState::None, ""},
        {F::UNICODE_STRING, StringKind::Plain, RawState::Unicode, "u"},
        {F::RAW_STRING_UPPERCASE, StringKind::Plain, RawState::RawUpper, "R"},
        {F::BYTE_STRING | F::RAW_STRING_UPPERCASE, StringKind::Bytes, RawState::RawUpper, "Rb"},
        {F::BYTE_STRING | F::RAW_STRING_LOWERCASE, StringKind::Bytes, RawState::RawLower, "rb"},
        {F::F_STRING, StringKind::FString, RawState::None, "f"},
        {F::F_STRING | F::RAW_STRING, StringKind::FString, RawState::RawLower, "rf"},
        {F::T_STRING | F::RAW_STRING_UPPERCASE, StringKind::TString, RawState::RawUpper, "Rt"},
        // f wins over t and b; u never shows beside another kind
        {F::F_STRING | F::T_STRING | F::BYTE_STRING, StringKind::FString, RawState::None, "f"},
        {F::BYTE_STRING | F::UNICODE_STRING, StringKind::Bytes, RawState::None, "b"},
    };
    for (const Row& r : rows) {
        StringPrefix p = r.flags.prefix();
        EXPECT_EQ(p.kind, r.kind) << r.flags.bits();
        EXPECT_EQ(p.raw, r.raw) << r.flags.bits();
        EXPECT_EQ(p.text(), r.text) << r.flags.bits();
    }
}

TEST(TokenTest, DebugForm) {
    using F = TokenFlags;
    EXPECT_EQ(to_debug_string(tok(TokenKind::Identifier, 4, 7)), "Identifier 4..7");
    EXPECT_EQ(to_debug_string(tok(TokenKind::String, 0, 6, F::DOUBLE_QUOTES | F::TRIPLE_QUOTED_STRING)),
              "String 0..6 (flags = DOUBLE_QUOTES | TRIPLE_QUOTED_STRING)");
    // The composite raw name never appears beside its parts, nor alone for one part.
    EXPECT_EQ(to_debug_string(tok(TokenKind::String, 0, 4, F::RAW_STRING)),
              "String 0..4 (flags = RAW_STRING_LOWERCASE | RAW_STRING_UPPERCASE)");
    EXPECT_EQ(to_debug_string(tok(TokenKind::FStringStart, 1, 3, F::F_STRING | F::RAW_STRING_UPPERCASE)),
              "FStringStart 1..3 (flags = F_STRING | RAW_STRING_UPPERCASE)");
    EXPECT_EQ(to_debug_string(tok(TokenKind::Identifier, 0, 2, F::NON_ASCII_IDENTIFIER | F::UNCLOSED_STRING)),
              "Identifier 0..2 (flags = UNCLOSED_STRING | NON_ASCII_IDENTIFIER)");
}

// a+b c  (offsets: a 0..1, + 1..2, b 2..3, c 4..5)
Tokens sample() {
    return Tokens({tok(TokenKind::Identifier, 0, 1), tok(TokenKind::Plus, 1, 2),
                   tok(TokenKind::Identifier, 2, 3), tok(TokenKind::Identifier, 4, 5)});
}

TEST(TokensTest, Lookups) {
    Tokens empty;
    EXPECT_TRUE(empty.after(TextSize(0)).empty());
    EXPECT_TRUE(empty.before(TextSize(3)).empty());
    EXPECT_TRUE(empty.in_range(TextRange(TextSize(0), TextSize(3))).empty());
    EXPECT_EQ(empty.at_offset(TextSize(0)).kind, TokensAtOffset::Kind::None);

    Tokens t = sample();
    EXPECT_EQ(t.after(TextSize(1)).size(), 3u);  // at a token's end: what follows it
    EXPECT_EQ(t.after(TextSize(1)).front().kind, TokenKind::Plus);
    EXPECT_EQ(t.after(TextSize(3)).size(), 1u);  // in blanks
    EXPECT_EQ(t.after(TextSize(5)).size(), 0u);
    EXPECT_EQ(t.before(TextSize(2)).size(), 2u);
    EXPECT_EQ(t.before(TextSize(4)).size(), 3u);
    EXPECT_EQ(t.in_range(TextRange(TextSize(1), TextSize(3))).size(), 2u);
    EXPECT_EQ(t.in_range(TextRange(TextSize(3), TextSize(4))).size(), 0u);
    auto [head, tail] = t.split_at(TextSize(3));
    EXPECT_EQ(head.size(), 3u);
    EXPECT_EQ(tail.size(), 1u);

    struct Row {
        uint32_t offset;
        TokensAtOffset::Kind kind;
        uint32_t first_start;
    };
    const Row rows[] = {
        {0, TokensAtOffset::Kind::Single, 0},   // start of the first token
        {1, TokensAtOffset::Kind::Between, 0},  // a | +
        {3, TokensAtOffset::Kind::Single, 2},   // end of b, before blanks
        {5, TokensAtOffset::Kind::Single, 4},   // end of the last token
        {6, TokensAtOffset::Kind::None, 0},
    };
    for (const Row& r : rows) {
        TokensAtOffset at = t.at_offset(TextSize(r.offset));
        EXPECT_EQ(at.kind, r.kind) << r.offset;
        if (r.kind != TokensAtOffset::Kind::None) {
            EXPECT_EQ(at.first.range.start().raw, r.first_start);
        }
    }
    TokensAtOffset between = t.at_offset(TextSize(1));
    EXPECT_EQ(between.second.kind, TokenKind::Plus);
    // "a  b": an offset inside the blanks touches nothing.
    Tokens spaced({tok(TokenKind::Identifier, 0, 1), tok(TokenKind::Identifier, 3, 4)});
    EXPECT_EQ(spaced.at_offset(TextSize(2)).kind, TokensAtOffset::Kind::None);
}

TEST(TokensDeathTest, OffsetsInsideATokenAreFatal) {
    Tokens t({tok(TokenKind::Identifier, 0, 3), tok(TokenKind::Plus, 3, 4)});
    EXPECT_EXIT(t.after(TextSize(1)), ::testing::ExitedWithCode(101),
                "Offset 1 is inside token `Identifier 0..3`");
    EXPECT_EXIT(t.before(TextSize(2)), ::testing::ExitedWithCode(101),
                "Offset 2 is inside token `Identifier 0..3`");
    EXPECT_EXIT(t.in_range(TextRange(TextSize(0), TextSize(2))), ::testing::ExitedWithCode(101),
                "Offset 2 is inside token `Identifier 0..3`");
    EXPECT_EXIT(t.in_range(TextRange(TextSize(1), TextSize(4))), ::testing::ExitedWithCode(101),
                "Offset 1 is inside token `Identifier 0..3`");
    EXPECT_EXIT(t.split_at(TextSize(1)), ::testing::ExitedWithCode(101),
                "Offset 1 is inside token `Identifier 0..3`");
}

std::vector<TextRange> all_parentheses(TextRange expr, std::optional<ParenthesesBound> bound,
                                       const Tokens& tokens) {
    std::vector<TextRange> out;
    EnclosingParentheses it = enclosing_parentheses(expr, bound, tokens);
    while (auto r = it.next()) out.push_back(*r);
    return out;
}

TextRange range(uint32_t a, uint32_t b) { return TextRange(TextSize(a), TextSize(b)); }

TEST(ParenthesesTest, EnclosingPairs) {
    // ((x))
    Tokens nested({tok(TokenKind::Lpar, 0, 1), tok(TokenKind::Lpar, 1, 2),
                   tok(TokenKind::Identifier, 2, 3), tok(TokenKind::Rpar, 3, 4),
                   tok(TokenKind::Rpar, 4, 5)});
    EXPECT_EQ(all_parentheses(range(2, 3), std::nullopt, nested),
              (std::vector{range(1, 4), range(0, 5)}));
    EXPECT_EQ(parenthesized_extent(range(2, 3), {range(0, 5), false}, nested), range(0, 5));

    // f((x)) with the call's arguments (1..6) as bound: only the inner pair is x's.
    Tokens call({tok(TokenKind::Identifier, 0, 1), tok(TokenKind::Lpar, 1, 2),
                 tok(TokenKind::Lpar, 2, 3), tok(TokenKind::Identifier, 3, 4),
                 tok(TokenKind::Rpar, 4, 5), tok(TokenKind::Rpar, 5, 6)});
    EXPECT_EQ(all_parentheses(range(3, 4), ParenthesesBound{range(1, 6), true}, call),
              (std::vector{range(2, 5)}));

    // The same through the tree's nodes.
    Arena arena;
    Expr x = arena.make<ExprName>(range(3, 4), Name("x"), ExpressionContext::Load);
    Arguments* args = arena.make<Arguments>(range(1, 6), Span<Expr>(), Span<Keyword>());
    std::vector<TextRange> through_nodes;
    EnclosingParentheses nodes_it = enclosing_parentheses(x, AnyNodeRef(args), call);
    while (auto r = nodes_it.next()) through_nodes.push_back(*r);
    EXPECT_EQ(through_nodes, (std::vector{range(2, 5)}));
    EXPECT_EQ(parenthesized_extent(x, AnyNodeRef(args), call), range(2, 5));
    // Without the parent, both pairs count.
    EXPECT_EQ(all_parentheses(range(3, 4), std::nullopt, call).size(), 2u);

    // (\n# c\nx\n) : trivia on both sides are skipped.
    Tokens trivia({tok(TokenKind::Lpar, 0, 1), tok(TokenKind::NonLogicalNewline, 1, 2),
                   tok(TokenKind::Comment, 2, 5), tok(TokenKind::NonLogicalNewline, 5, 6),
                   tok(TokenKind::Identifier, 6, 7), tok(TokenKind::NonLogicalNewline, 7, 8),
                   tok(TokenKind::Rpar, 8, 9)});
    EXPECT_EQ(all_parentheses(range(6, 7), std::nullopt, trivia), (std::vector{range(0, 9)}));

    // (a, b): a is followed by a comma, so it is not parenthesized.
    Tokens tuple({tok(TokenKind::Lpar, 0, 1), tok(TokenKind::Identifier, 1, 2),
                  tok(TokenKind::Comma, 2, 3), tok(TokenKind::Identifier, 4, 5),
                  tok(TokenKind::Rpar, 5, 6)});
    EXPECT_TRUE(all_parentheses(range(1, 2), std::nullopt, tuple).empty());
    EXPECT_EQ(parenthesized_extent(range(1, 2), {range(0, 6), false}, tuple), std::nullopt);
}

}  // namespace
}  // namespace yarl::ast
