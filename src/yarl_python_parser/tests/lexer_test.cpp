#include "yarl_python_parser/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yarl_python_parser/token_source.h"

namespace yarl::parser {
namespace lexer_test {

struct Lexed {
    std::vector<std::string> tokens;  // debug forms
    std::vector<std::string> errors;  // "message start..end"
};

std::string error_text(const LexicalError& e) {
    return e.message() + " " + std::to_string(e.range.start().raw) + ".." +
           std::to_string(e.range.end().raw);
}

Lexed lex_all(std::string_view source, Mode mode = Mode::Module, uint32_t start = 0) {
    Lexer lexer(source, mode, TextSize(start));
    Lexed out;
    for (int guard = 0; guard < 10000; ++guard) {
        TokenKind kind = lexer.lex_next_token();
        out.tokens.push_back(ast::to_debug_string(lexer.current_token()));
        if (kind == TokenKind::EndOfFile) break;
    }
    for (const LexicalError& e : lexer.finish()) out.errors.push_back(error_text(e));
    return out;
}

struct Case {
    std::string_view source;
    std::vector<std::string> tokens;
    std::vector<std::string> errors = {};
    Mode mode = Mode::Module;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Lexed got = lex_all(c.source, c.mode);
        EXPECT_EQ(got.tokens, c.tokens) << "source: " << c.source;
        EXPECT_EQ(got.errors, c.errors) << "source: " << c.source;
    }
}

TEST(LexerLayout, IndentationNamesOperatorsAndTrivia) {
    check({
        {"if x:\n    y\n",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..10",
          "Identifier 10..11", "Newline 11..12", "Dedent 12..12", "EndOfFile 12..12"}},
        // A tab after two spaces: both at column 2, with 1 and 2 characters.
        {"if x:\n  a\n\tb\n",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..8",
          "Identifier 8..9", "Newline 9..10", "Unknown 10..11", "Identifier 11..12",
          "Newline 12..13", "Dedent 13..13", "EndOfFile 13..13"},
         {"unindent does not match any outer indentation level 10..11"}},
        // Levels 0 and 4, then a line at column 2.
        {"if x:\n    a\n  b\n",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..10",
          "Identifier 10..11", "Newline 11..12", "Unknown 12..14", "Identifier 14..15",
          "Newline 15..16", "EndOfFile 16..16"},
         {"unindent does not match any outer indentation level 12..14"}},
        // Two levels closed at once: one Dedent per call.
        {"if a:\n  if b:\n    c\nd\n",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..8", "If 8..10",
          "Identifier 11..12", "Colon 12..13", "Newline 13..14", "Indent 14..18",
          "Identifier 18..19", "Newline 19..20", "Dedent 20..20", "Dedent 20..20",
          "Identifier 20..21", "Newline 21..22", "EndOfFile 22..22"}},
        // A tab moves to the next even column: accepted here, refused by CPython.
        {"if a:\n\tb\n        c\n",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..7",
          "Identifier 7..8", "Newline 8..9", "Indent 9..17", "Identifier 17..18",
          "Newline 18..19", "Dedent 19..19", "Dedent 19..19", "EndOfFile 19..19"}},
        // Blank lines, blank-only lines and comment lines make only trivia.
        {"\n  \n# c\n  # d\nx\n",
         {"NonLogicalNewline 0..1", "NonLogicalNewline 3..4", "Comment 4..7",
          "NonLogicalNewline 7..8", "Comment 10..13", "NonLogicalNewline 13..14",
          "Identifier 14..15", "Newline 15..16", "EndOfFile 16..16"}},
        {"(1,\n2)\n",
         {"Lpar 0..1", "Int 1..2", "Comma 2..3", "NonLogicalNewline 3..4", "Int 4..5",
          "Rpar 5..6", "Newline 6..7", "EndOfFile 7..7"}},
        {"if x:\n    y",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..10",
          "Identifier 10..11", "Newline 11..11", "Dedent 11..11", "EndOfFile 11..11"}},
        {"x = (1,\n",
         {"Identifier 0..1", "Equal 2..3", "Lpar 4..5", "Int 5..6", "Comma 6..7",
          "NonLogicalNewline 7..8", "Unknown 8..8", "Newline 8..8", "EndOfFile 8..8"},
         {"unexpected EOF while parsing 8..8"}},
        {"a = b\r\nc\rd\n",
         {"Identifier 0..1", "Equal 2..3", "Identifier 4..5", "Newline 5..7",
          "Identifier 7..8", "Newline 8..9", "Identifier 9..10", "Newline 10..11",
          "EndOfFile 11..11"}},
        {"a \\\nb\n",
         {"Identifier 0..1", "Identifier 4..5", "Newline 5..6", "EndOfFile 6..6"}},
        {"a \\ b\n",
         {"Identifier 0..1", "Unknown 2..3", "Identifier 4..5", "Newline 5..6",
          "EndOfFile 6..6"},
         {"Expected a newline after line continuation character 2..3"}},
        {"a\\\n",
         {"Identifier 0..1", "Unknown 1..3", "Newline 3..3", "EndOfFile 3..3"},
         {"unexpected EOF while parsing 1..3"}},
        {"\\\n", {"Unknown 0..2", "EndOfFile 2..2"}, {"unexpected EOF while parsing 0..2"}},
        // A continued line inside the indentation keeps the level read before it.
        {"if a:\n  \\\n      b\n",
         {"If 0..2", "Identifier 3..4", "Colon 4..5", "Newline 5..6", "Indent 6..16",
          "Identifier 16..17", "Newline 17..18", "Dedent 18..18", "EndOfFile 18..18"}},
        {"\f  x\n", {"Indent 0..3", "Identifier 3..4", "Newline 4..5", "Dedent 5..5",
                     "EndOfFile 5..5"}},
        {"$", {"Unknown 0..1", "Newline 1..1", "EndOfFile 1..1"}, {"Got unexpected token $ 0..1"}},
        {"a`\x01",
         {"Identifier 0..1", "Unknown 1..2", "Unknown 2..3", "Newline 3..3", "EndOfFile 3..3"},
         {"Got unexpected token ` 1..2", "Got unexpected token \x01 2..3"}},
        {"a<>b",
         {"Identifier 0..1", "Less 1..2", "Greater 2..3", "Identifier 3..4", "Newline 4..4",
          "EndOfFile 4..4"}},
        {"**=//=>>=<<=->:=...!===<=>=~^=@=|=&=%=",
         {"DoubleStarEqual 0..3", "DoubleSlashEqual 3..6", "RightShiftEqual 6..9",
          "LeftShiftEqual 9..12", "Rarrow 12..14", "ColonEqual 14..16", "Ellipsis 16..19",
          "NotEqual 19..21", "EqEqual 21..23", "LessEqual 23..25", "GreaterEqual 25..27",
          "Tilde 27..28", "CircumflexEqual 28..30", "AtEqual 30..32", "VbarEqual 32..34",
          "AmperEqual 34..36", "PercentEqual 36..38", "Newline 38..38", "EndOfFile 38..38"}},
        {"a.b..c[1:2]{;}",
         {"Identifier 0..1", "Dot 1..2", "Identifier 2..3", "Dot 3..4", "Dot 4..5",
          "Identifier 5..6", "Lsqb 6..7", "Int 7..8", "Colon 8..9", "Int 9..10", "Rsqb 10..11",
          "Lbrace 11..12", "Semi 12..13", "Rbrace 13..14", "Newline 14..14", "EndOfFile 14..14"}},
        // String prefixes: rb and Br are raw bytes, ur is a name, fR a raw f-string.
        {"rb'x' Br'x' ur'x' fR'x'",
         {"String 0..5 (flags = BYTE_STRING | RAW_STRING_LOWERCASE)",
          "String 6..11 (flags = BYTE_STRING | RAW_STRING_LOWERCASE)", "Identifier 12..14",
          "String 14..17", "FStringStart 18..21 (flags = F_STRING | RAW_STRING_UPPERCASE)",
          "FStringMiddle 21..22 (flags = F_STRING | RAW_STRING_UPPERCASE)",
          "FStringEnd 22..23 (flags = F_STRING | RAW_STRING_UPPERCASE)", "Newline 23..23",
          "EndOfFile 23..23"}},
        {"U'a' BR\"b\" tr''",
         {"String 0..4 (flags = UNICODE_STRING)",
          "String 5..10 (flags = DOUBLE_QUOTES | BYTE_STRING | RAW_STRING_UPPERCASE)",
          "TStringStart 11..14 (flags = T_STRING | RAW_STRING_LOWERCASE)",
          "TStringEnd 14..15 (flags = T_STRING | RAW_STRING_LOWERCASE)", "Newline 15..15",
          "EndOfFile 15..15"}},
        // Soft keywords always come out as keywords; 9 letters are never a keyword.
        {"match case type lazy matched nonlocals continue None",
         {"Match 0..5", "Case 6..10", "Type 11..15", "Lazy 16..20", "Identifier 21..28",
          "Identifier 29..38", "Continue 39..47", "None 48..52", "Newline 52..52",
          "EndOfFile 52..52"}},
        {"a\xc3\xa9 = \xcf\x80",
         {"Identifier 0..3 (flags = NON_ASCII_IDENTIFIER)", "Equal 4..5",
          "Identifier 6..8 (flags = NON_ASCII_IDENTIFIER)", "Newline 8..8", "EndOfFile 8..8"}},
        // A non-ASCII character that cannot start a name; a name stops at one that cannot
        // continue it.
        {"\xe2\x82\xac x\xe2\x82\xac",
         {"Unknown 0..3", "Identifier 4..5", "Unknown 5..8", "Newline 8..8", "EndOfFile 8..8"},
         {"Got unexpected token \xe2\x82\xac 0..3", "Got unexpected token \xe2\x82\xac 5..8"}},
        // The byte-order mark is skipped at the start only.
        {"\xef\xbb\xbfx\n", {"Identifier 3..4", "Newline 4..5", "EndOfFile 5..5"}},
        {"x\xef\xbb\xbf",
         {"Identifier 0..1", "Unknown 1..4", "Newline 4..4", "EndOfFile 4..4"},
         {"Got unexpected token \xef\xbb\xbf 1..4"}},
        {"?", {"Unknown 0..1", "Newline 1..1", "EndOfFile 1..1"}, {"Got unexpected token ? 0..1"}},
    });
}

TEST(LexerLayout, Modes) {
    check({
        {"a +\nb",
         {"Identifier 0..1", "Plus 2..3", "NonLogicalNewline 3..4", "Identifier 4..5",
          "Newline 5..5", "EndOfFile 5..5"},
         {},
         Mode::ParenthesizedExpression},
        {"a +\nb",
         {"Identifier 0..1", "Plus 2..3", "Newline 3..4", "Identifier 4..5", "Newline 5..5",
          "EndOfFile 5..5"},
         {},
         Mode::Expression},
        {"%timeit x\n", {"IpyEscapeCommand 0..9", "Newline 9..10", "EndOfFile 10..10"}, {},
         Mode::Ipython},
        {"%timeit x\n",
         {"Percent 0..1", "Identifier 1..7", "Identifier 8..9", "Newline 9..10",
          "EndOfFile 10..10"}},
        {"x = !ls -l \\\n  -a\n",
         {"Identifier 0..1", "Equal 2..3", "IpyEscapeCommand 4..17", "Newline 17..18",
          "EndOfFile 18..18"},
         {},
         Mode::Ipython},
        {"a?\n", {"Identifier 0..1", "Question 1..2", "Newline 2..3", "EndOfFile 3..3"}, {},
         Mode::Ipython},
        {"x = (!a)\n",
         {"Identifier 0..1", "Equal 2..3", "Lpar 4..5", "Exclamation 5..6", "Identifier 6..7",
          "Rpar 7..8", "Newline 8..9", "EndOfFile 9..9"},
         {},
         Mode::Ipython},
    });
}

TEST(LexerLiterals, NumbersAndStrings) {
    check({
        {"0x", {"Unknown 0..2", "Newline 2..2", "EndOfFile 2..2"},
         {"ParseIntError { kind: Empty } 0..2"}},
        {"0o 0B_", {"Unknown 0..2", "Unknown 3..5", "Identifier 5..6", "Newline 6..6", "EndOfFile 6..6"},
         {"ParseIntError { kind: Empty } 0..2", "ParseIntError { kind: Empty } 3..5"}},
        {"0x_1f 0b102 0O17",
         {"Int 0..5", "Int 6..10", "Int 10..11", "Int 12..16", "Newline 16..16",
          "EndOfFile 16..16"}},
        {"1_000 1__0 1_",
         {"Int 0..5", "Int 6..7", "Identifier 7..10", "Int 11..12", "Identifier 12..13",
          "Newline 13..13", "EndOfFile 13..13"}},
        {"0 00 0_0", {"Int 0..1", "Int 2..4", "Int 5..8", "Newline 8..8", "EndOfFile 8..8"}},
        {"012 0_1",
         {"Unknown 0..3", "Unknown 4..7", "Newline 7..7", "EndOfFile 7..7"},
         {"Invalid decimal integer literal 0..3", "Invalid decimal integer literal 4..7"}},
        {"012.5 012e1 012j 09.5",
         {"Float 0..5", "Float 6..11", "Complex 12..16", "Float 17..21", "Newline 21..21",
          "EndOfFile 21..21"}},
        {"1. .5 1.e5 1_0.0_1E-1_0",
         {"Float 0..2", "Float 3..5", "Float 6..10", "Float 11..23", "Newline 23..23",
          "EndOfFile 23..23"}},
        {"1e 1e+",
         {"Int 0..1", "Identifier 1..2", "Int 3..4", "Identifier 4..5", "Plus 5..6",
          "Newline 6..6", "EndOfFile 6..6"}},
        {"1._", {"Unknown 2..3", "Newline 3..3", "EndOfFile 3..3"}, {"Invalid Syntax 2..3"}},
        {"1j 1.5J 1e3j",
         {"Complex 0..2", "Complex 3..7", "Complex 8..12", "Newline 12..12", "EndOfFile 12..12"}},
        // A single-quoted string ends before an unescaped line break.
        {"'abc\nx",
         {"String 0..4 (flags = UNCLOSED_STRING)", "Newline 4..5", "Identifier 5..6",
          "Newline 6..6", "EndOfFile 6..6"},
         {"missing closing quote in string literal 0..4"}},
        {"'a\\\nb' '\\\r\n'",
         {"String 0..6", "String 7..12", "Newline 12..12", "EndOfFile 12..12"}},
        // Two backslashes before the quote: closed; three: not.
        {"'a\\\\' x", {"String 0..5", "Identifier 6..7", "Newline 7..7", "EndOfFile 7..7"}},
        {"'a\\\\\\'",
         {"String 0..6 (flags = UNCLOSED_STRING)", "Newline 6..6", "EndOfFile 6..6"},
         {"missing closing quote in string literal 0..6"}},
        {"'''a\nb''''x'",
         {"String 0..9 (flags = TRIPLE_QUOTED_STRING)", "String 9..12", "Newline 12..12",
          "EndOfFile 12..12"}},
        {"\"\"\"\"\"\"",
         {"String 0..6 (flags = DOUBLE_QUOTES | TRIPLE_QUOTED_STRING)", "Newline 6..6",
          "EndOfFile 6..6"}},
        {"'''abc",
         {"String 0..6 (flags = TRIPLE_QUOTED_STRING | UNCLOSED_STRING)", "Newline 6..6",
          "EndOfFile 6..6"},
         {"missing closing quote in string literal 0..6"}},
        {"r'\\'' \"it's\"",
         {"String 0..5 (flags = RAW_STRING_LOWERCASE)", "String 6..12 (flags = DOUBLE_QUOTES)",
          "Newline 12..12", "EndOfFile 12..12"}},
    });
}

constexpr std::string_view F = " (flags = F_STRING)";

std::string f(std::string token) { return token + std::string(F); }

TEST(LexerLiterals, InterpolatedStrings) {
    check({
        {"f'a{{b}}c'",
         {f("FStringStart 0..2"), f("FStringMiddle 2..9"), f("FStringEnd 9..10"),
          "Newline 10..10", "EndOfFile 10..10"}},
        {"f'a}b'",
         {f("FStringStart 0..2"), f("FStringMiddle 2..3"), "Unknown 3..4", f("FStringMiddle 4..5"),
          f("FStringEnd 5..6"), "Newline 6..6", "EndOfFile 6..6"},
         {"f-string: single `}` is not allowed 3..4"}},
        // A named escape is text in a plain f-string; in a raw one its brace opens a field.
        {"f'\\N{DASH}'",
         {f("FStringStart 0..2"), f("FStringMiddle 2..10"), f("FStringEnd 10..11"),
          "Newline 11..11", "EndOfFile 11..11"}},
        {"rf'\\N{x}'",
         {"FStringStart 0..3 (flags = F_STRING | RAW_STRING_LOWERCASE)",
          "FStringMiddle 3..5 (flags = F_STRING | RAW_STRING_LOWERCASE)", "Lbrace 5..6",
          "Identifier 6..7", "Rbrace 7..8",
          "FStringEnd 8..9 (flags = F_STRING | RAW_STRING_LOWERCASE)", "Newline 9..9",
          "EndOfFile 9..9"}},
        {"f'{x:>10}'",
         {f("FStringStart 0..2"), "Lbrace 2..3", "Identifier 3..4", "Colon 4..5",
          f("FStringMiddle 5..8"), "Rbrace 8..9", f("FStringEnd 9..10"), "Newline 10..10",
          "EndOfFile 10..10"}},
        {"f'{x:{w}}'",
         {f("FStringStart 0..2"), "Lbrace 2..3", "Identifier 3..4", "Colon 4..5", "Lbrace 5..6",
          "Identifier 6..7", "Rbrace 7..8", "Rbrace 8..9", f("FStringEnd 9..10"),
          "Newline 10..10", "EndOfFile 10..10"}},
        // An unparenthesized walrus in a field is a format spec beginning with "=".
        {"f'{x:=1}'",
         {f("FStringStart 0..2"), "Lbrace 2..3", "Identifier 3..4", "Colon 4..5",
          f("FStringMiddle 5..7"), "Rbrace 7..8", f("FStringEnd 8..9"), "Newline 9..9",
          "EndOfFile 9..9"}},
        {"f'{(x:=1)}'",
         {f("FStringStart 0..2"), "Lbrace 2..3", "Lpar 3..4", "Identifier 4..5",
          "ColonEqual 5..7", "Int 7..8", "Rpar 8..9", "Rbrace 9..10", f("FStringEnd 10..11"),
          "Newline 11..11", "EndOfFile 11..11"}},
        // Quotes of the other kind and a field with a nested f-string.
        {"f\"'{f'{a}'}\"",
         {"FStringStart 0..2 (flags = DOUBLE_QUOTES | F_STRING)",
          "FStringMiddle 2..3 (flags = DOUBLE_QUOTES | F_STRING)", "Lbrace 3..4",
          f("FStringStart 4..6"), "Lbrace 6..7", "Identifier 7..8", "Rbrace 8..9",
          f("FStringEnd 9..10"), "Rbrace 10..11",
          "FStringEnd 11..12 (flags = DOUBLE_QUOTES | F_STRING)", "Newline 12..12",
          "EndOfFile 12..12"}},
        {"f'abc\nx",
         {f("FStringStart 0..2"), f("FStringMiddle 2..5"), "Newline 5..6", "Identifier 6..7",
          "Newline 7..7", "EndOfFile 7..7"},
         {"f-string: unterminated string 2..5"}},
        {"f'\n",
         {f("FStringStart 0..2"), "Newline 2..3 (flags = UNCLOSED_STRING)", "EndOfFile 3..3"},
         {"f-string: unterminated string 2..2"}},
        {"f'''abc",
         {"FStringStart 0..4 (flags = TRIPLE_QUOTED_STRING | F_STRING)",
          "FStringMiddle 4..7 (flags = TRIPLE_QUOTED_STRING | F_STRING)", "Newline 7..7",
          "EndOfFile 7..7"},
         {"f-string: unterminated triple-quoted string 4..7"}},
        {"f'''a\n{x\n}b'''",
         {"FStringStart 0..4 (flags = TRIPLE_QUOTED_STRING | F_STRING)",
          "FStringMiddle 4..6 (flags = TRIPLE_QUOTED_STRING | F_STRING)", "Lbrace 6..7",
          "Identifier 7..8", "NonLogicalNewline 8..9", "Rbrace 9..10",
          "FStringMiddle 10..11 (flags = TRIPLE_QUOTED_STRING | F_STRING)",
          "FStringEnd 11..14 (flags = TRIPLE_QUOTED_STRING | F_STRING)", "Newline 14..14",
          "EndOfFile 14..14"}},
        // A field left open at the end of the text.
        {"f'{x",
         {f("FStringStart 0..2"), "Lbrace 2..3", "Identifier 3..4", "Newline 4..4",
          "EndOfFile 4..4"},
         {"f-string: unterminated string 4..4"}},
        {"f'{x:a\n'",
         {f("FStringStart 0..2"), "Lbrace 2..3", "Identifier 3..4", "Colon 4..5",
          f("FStringMiddle 5..6"), "Newline 6..7", "String 7..8 (flags = UNCLOSED_STRING)",
          "Newline 8..8", "EndOfFile 8..8"},
         {"f-string: newlines are not allowed in format specifiers when using single quotes 5..6",
          "missing closing quote in string literal 7..8"}},
        {"t'{x!r}' T'}'",
         {"TStringStart 0..2 (flags = T_STRING)", "Lbrace 2..3", "Identifier 3..4",
          "Exclamation 4..5", "Identifier 5..6", "Rbrace 6..7", "TStringEnd 7..8 (flags = T_STRING)",
          "TStringStart 9..11 (flags = T_STRING)", "Unknown 11..12",
          "TStringEnd 12..13 (flags = T_STRING)", "Newline 13..13", "EndOfFile 13..13"},
         {"t-string: single `}` is not allowed 11..12"}},
    });
}

TEST(LexerState, CheckpointAndRewind) {
    Lexer lexer("if (a $\n  b):\n    c\n", Mode::Module);
    lexer.lex_next_token();  // if
    lexer.lex_next_token();  // (
    LexerSnapshot snapshot = lexer.checkpoint();
    std::vector<ast::Token> first;
    while (lexer.lex_next_token() != TokenKind::EndOfFile) first.push_back(lexer.current_token());
    EXPECT_EQ(lexer.errors().size(), 1u);
    lexer.rewind(snapshot);
    EXPECT_EQ(lexer.current_kind(), TokenKind::Lpar);
    EXPECT_TRUE(lexer.errors().empty());
    std::vector<ast::Token> second;
    while (lexer.lex_next_token() != TokenKind::EndOfFile) second.push_back(lexer.current_token());
    EXPECT_EQ(first, second);
    EXPECT_EQ(lexer.errors().size(), 1u);
}

TEST(LexerState, StartOffsetAndLookahead) {
    // Lexing from inside a text: offsets stay absolute, no byte-order mark is looked for.
    Lexed part = lex_all("x + 1", Mode::Expression, 4);
    EXPECT_EQ(part.tokens, (std::vector<std::string>{"Int 4..5", "Newline 5..5", "EndOfFile 5..5"}));

    TokenSource source("# lead\n\nx = (a # c\n, b)\n", Mode::Module);
    ASSERT_EQ(source.tokens().size(), 3u);  // the comment and two non-logical newlines
    EXPECT_EQ(source.current_kind(), TokenKind::Identifier);
    EXPECT_EQ(source.peek(), TokenKind::Equal);
    EXPECT_EQ(source.peek2(), std::pair(TokenKind::Equal, TokenKind::Lpar));
    EXPECT_EQ(source.tokens().size(), 3u);
    for (int i = 0; i < 4; ++i) source.bump();  // x = ( a
    EXPECT_EQ(source.current_kind(), TokenKind::Comma);
    EXPECT_EQ(source.tokens().size(), 9u);  // ... a, the comment, its line break
}

TEST(LexerRecovery, RelexLineBreakEndsTheLogicalLine) {
    TokenSource source("if call(foo\ndef bar():\n    pass\n", Mode::Module);
    for (int i = 0; i < 4; ++i) source.bump();  // if call ( foo
    ASSERT_EQ(source.current_kind(), TokenKind::Def);
    ASSERT_EQ(source.tokens().back().kind, TokenKind::NonLogicalNewline);
    source.relex_line_break();
    EXPECT_EQ(source.current_kind(), TokenKind::Newline);
    EXPECT_EQ(source.current_range(), TextRange(TextSize(11), TextSize(12)));
    EXPECT_EQ(source.tokens().size(), 4u);
    source.bump();
    EXPECT_EQ(source.current_kind(), TokenKind::Def);
    EXPECT_EQ(source.lexer().nesting(), 0u);

    // Without a line break to re-read, only the nesting falls.
    TokenSource flat("(a b", Mode::Module);
    flat.bump();
    flat.bump();
    EXPECT_EQ(flat.lexer().nesting(), 1u);
    flat.relex_line_break();
    EXPECT_EQ(flat.lexer().nesting(), 0u);
    EXPECT_EQ(flat.current_kind(), TokenKind::Identifier);
}

TEST(LexerRecovery, InnerStringBecomesTheEndOfItsFString) {
    Lexer lexer("f\"{\"  \n", Mode::Module);
    EXPECT_EQ(lexer.lex_next_token(), TokenKind::FStringStart);
    EXPECT_EQ(lexer.lex_next_token(), TokenKind::Lbrace);
    EXPECT_EQ(lexer.lex_next_token(), TokenKind::String);
    EXPECT_EQ(lexer.errors().size(), 1u);
    EXPECT_TRUE(lexer.relex_inner_string_as_end(InterpolatedStringKind::FString));
    EXPECT_EQ(lexer.current_kind(), TokenKind::FStringEnd);
    EXPECT_EQ(lexer.current_range(), TextRange(TextSize(3), TextSize(4)));
    EXPECT_TRUE(lexer.current_flags().is_empty());
    EXPECT_TRUE(lexer.errors().empty());
    EXPECT_EQ(lexer.lex_next_token(), TokenKind::Newline);
    EXPECT_EQ(lexer.current_range(), TextRange(TextSize(6), TextSize(7)));

    // Text after the inner quote, another quote or a prefix: no repair.
    for (std::string_view text : {"f\"{\"x\n", "f\"{'\n", "f\"{r\"\n"}) {
        Lexer other(text, Mode::Module);
        while (other.lex_next_token() != TokenKind::String) {
        }
        EXPECT_FALSE(other.relex_inner_string_as_end(InterpolatedStringKind::FString)) << text;
        EXPECT_EQ(other.current_kind(), TokenKind::String);
    }
}

TEST(LexerIndent, MeasureComparison) {
    IndentMeasure two_spaces;
    two_spaces.add_space();
    two_spaces.add_space();
    IndentMeasure tab;
    tab.add_tab();
    EXPECT_EQ(tab, (IndentMeasure{2, 1}));
    EXPECT_FALSE(two_spaces.compare(tab).has_value());
    IndentMeasure odd{3, 3};
    odd.add_tab();
    EXPECT_EQ(odd, (IndentMeasure{4, 4}));
    EXPECT_EQ(IndentMeasure{}.compare(tab), std::strong_ordering::less);
}

}  // namespace lexer_test
}  // namespace yarl::parser

namespace yarl::parser {
namespace lexer_test {

TEST(LexicalErrorTest, Messages) {
    TextRange r;
    using K = LexicalErrorKind;
    using I = InterpolationErrorKind;
    const std::pair<LexicalError, std::string_view> rows[] = {
        {LexicalError::simple(K::UnexpectedString, r), "Got unexpected string"},
        {LexicalError::simple(K::MissingClosingQuote, r), "missing closing quote in string literal"},
        {LexicalError::simple(K::UnexpectedUnicode, r), "Got unexpected unicode"},
        {LexicalError::simple(K::MissingUnicodeOpenBrace, r), "Missing `{` in Unicode escape sequence"},
        {LexicalError::simple(K::MissingUnicodeCloseBrace, r), "Missing `}` in Unicode escape sequence"},
        {LexicalError::simple(K::UnindentMismatch, r), "unindent does not match any outer indentation level"},
        {LexicalError::unexpected_character(U'\u00a7', r), "Got unexpected token \u00a7"},
        {LexicalError::interpolated(false, I::MissingClosingBrace, r), "f-string: expecting `}`"},
        {LexicalError::interpolated(true, I::BadConversionCharacter, r), "t-string: invalid conversion character"},
        {LexicalError::interpolated(false, I::LoneClosingBrace, r), "f-string: single `}` is not allowed"},
        {LexicalError::interpolated(false, I::UnterminatedText, r), "f-string: unterminated string"},
        {LexicalError::interpolated(true, I::UnterminatedTripleText, r), "t-string: unterminated triple-quoted string"},
        {LexicalError::interpolated(false, I::BareLambda, r), "f-string: lambda expressions are not allowed without parentheses"},
        {LexicalError::interpolated(false, I::ConversionNotAdjacent, r), "f-string: conversion type must come right after the exclamation mark"},
        {LexicalError::interpolated(true, I::FormatSpecNewline, r), "t-string: newlines are not allowed in format specifiers when using single quotes"},
        {LexicalError::simple(K::NonAsciiBytes, r), "bytes can only contain ASCII literal characters"},
        {LexicalError::simple(K::BadLineContinuation, r), "Expected a newline after line continuation character"},
        {LexicalError::simple(K::UnexpectedEof, r), "unexpected EOF while parsing"},
        {LexicalError::other("Invalid Syntax", r), "Invalid Syntax"},
    };
    for (const auto& [error, message] : rows) EXPECT_EQ(error.message(), message);
}

}  // namespace lexer_test
}  // namespace yarl::parser

namespace yarl::parser {
namespace lexer_test {

TEST(LexerDeathTest, OffsetsInsideACharacterAreFatal) {
    EXPECT_EXIT(Lexer("\xc3\xa9", Mode::Module, TextSize(1)), ::testing::ExitedWithCode(101),
                "offset 1 is not a character boundary of the source");
    EXPECT_EXIT(
        {
            Lexer lexer("a\xc3\xa9", Mode::Module);
            lexer.reread_from(TextSize(2));
        },
        ::testing::ExitedWithCode(101), "offset 2 is not a character boundary");
}

}  // namespace lexer_test
}  // namespace yarl::parser
