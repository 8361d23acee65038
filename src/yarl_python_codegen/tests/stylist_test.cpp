// Style detection from hand-made token lists, and the line ending of texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yarl_python_codegen/stylist.h"

namespace yarl::codegen {
namespace {

using ast::Token;
using ast::TokenFlags;
using ast::TokenKind;

Token tok(TokenKind kind, uint32_t start, uint32_t end, TokenFlags flags = {}) {
    return Token{TextRange(TextSize(start), TextSize(end)), flags, kind};
}

TEST(Stylist, IndentationTable) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<Token> tokens;
        std::string indentation;
    };
    const std::vector<Case> cases = {
        // if x:\n\tpass\n    (a tab first, spaces later)
        {"first indent", "if x:\n\tpass\nif y:\n    pass\n",
         {tok(TokenKind::Indent, 6, 7), tok(TokenKind::Indent, 19, 23)}, "\t"},
        {"after a form feed", "if x:\n\f  pass\n", {tok(TokenKind::Indent, 6, 9)}, "  "},
        {"ending in a form feed", "if x:\n  \fpass\n", {tok(TokenKind::Indent, 6, 9)}, ""},
        // f(a,\n   b)
        {"continuation line", "f(a,\n   b)\n", {tok(TokenKind::NonLogicalNewline, 4, 5)}, "   "},
        // Blank and unindented continuation lines are passed over.
        {"later continuation", "f(a,\nb,\n\n \t\n  c)\n",
         {tok(TokenKind::NonLogicalNewline, 4, 5), tok(TokenKind::NonLogicalNewline, 7, 8),
          tok(TokenKind::NonLogicalNewline, 8, 9), tok(TokenKind::NonLogicalNewline, 11, 12)},
         "  "},
        {"unicode white space", "f(a,\n\u3000b)", {tok(TokenKind::NonLogicalNewline, 4, 5)}, "\u3000"},
        {"nothing", "x = 1\n", {tok(TokenKind::Newline, 5, 6)}, "    "},
        {"no tokens", "", {}, "    "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stylist::detect(c.tokens, c.source).indentation().as_str(), c.indentation) << c.what;
}

TEST(Stylist, QuoteTable) {
    TokenFlags dq = TokenFlags::DOUBLE_QUOTES;
    TokenFlags triple = TokenFlags::TRIPLE_QUOTED_STRING;
    struct Case {
        const char* what;
        std::vector<Token> tokens;
        Quote quote;
    };
    const std::vector<Case> cases = {
        {"single then double", {tok(TokenKind::String, 0, 3), tok(TokenKind::String, 4, 7, dq)}, Quote::Single},
        {"triple first", {tok(TokenKind::String, 0, 9, dq | triple), tok(TokenKind::String, 10, 13, dq)}, Quote::Double},
        {"triple single first", {tok(TokenKind::String, 0, 9, triple), tok(TokenKind::String, 10, 13)}, Quote::Single},
        {"f-string triple single", {tok(TokenKind::FStringStart, 0, 4, triple | TokenFlags::F_STRING)}, Quote::Single},
        {"t-strings never count",
         {tok(TokenKind::TStringStart, 0, 2, TokenFlags::T_STRING), tok(TokenKind::String, 4, 7)},
         Quote::Single},
        {"only triple strings", {tok(TokenKind::String, 0, 9, triple)}, Quote::Double},
        {"no strings", {tok(TokenKind::Identifier, 0, 1)}, Quote::Double},
    };
    for (const Case& c : cases) EXPECT_EQ(Stylist::detect(c.tokens, "").quote(), c.quote) << c.what;
}

TEST(Stylist, LineEndingTable) {
    struct Case {
        std::string_view source;
        LineEnding ending;
    };
    const Case cases[] = {
        {"a\r\nb\n", LineEnding::CrLf}, {"a\nb\r\n", LineEnding::Lf}, {"abc\r", LineEnding::Cr},
        {"a\rb\n", LineEnding::Cr},     {"no break", LineEnding::CrLf}, {"", LineEnding::CrLf},
    };
    for (const Case& c : cases) {
        Stylist s = Stylist::detect(std::vector<Token>{}, c.source);
        EXPECT_EQ(s.line_ending(), c.ending) << c.source;
        EXPECT_EQ(s.line_ending(), c.ending);
        Stylist detached = std::move(s).into_detached();
        EXPECT_TRUE(detached.is_detached());
        EXPECT_EQ(detached.line_ending(), c.ending) << c.source;
    }
}

TEST(Stylist, DetachingKeepsWhatWasDetected) {
    std::string source = "if x:\n  y = \"a\"\r\n";
    std::vector<Token> tokens = {tok(TokenKind::Indent, 6, 8), tok(TokenKind::String, 12, 15, TokenFlags::DOUBLE_QUOTES)};
    Stylist pending = Stylist::detect(tokens, source);
    Stylist detached = std::move(pending).into_detached();
    source.assign(source.size(), '#');  // the text is no longer needed
    EXPECT_EQ(detached.indentation().as_str(), "  ");
    EXPECT_EQ(detached.quote(), Quote::Double);
    EXPECT_EQ(detached.line_ending(), LineEnding::Lf);
    EXPECT_EQ(line_ending_text(detached.line_ending()), "\n");
}

}  // namespace
}  // namespace yarl::codegen
