// String, bytes, f-string and t-string literals: escapes, implicit concatenation, replacement
// fields and their errors; and the values of number and escape-command tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "parse_fixture.h"
#include "yarl_python_parser/escape.h"
#include "yarl_python_parser/literal_value.h"

namespace yarl::parser {
namespace {

using testing::ParseOutcome;
using testing::parse_text;

std::string decoded(std::string_view content, bool bytes = false) {
    std::string out;
    auto result = decode_escaped_content(content, 0, bytes, out);
    if (!result) {
        const LexicalError& e = result.error();
        return "error: " + e.message() + " @" + std::to_string(e.range.start().raw) + ".." +
               std::to_string(e.range.end().raw);
    }
    return out;
}

TEST(Escapes, Outcomes) {
    struct Case {
        std::string_view content;
        bool bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\\x41", false, "A"},
        {"\\x4", false, "error: Got unexpected unicode @3..3"},
        {"\\x4g", false, "error: Got unexpected unicode @3..4"},
        {"\\u00e9", false, "\xC3\xA9"},
        {"\\ud800", false, "\xEF\xBF\xBD"},
        {"\\U0001F600", false, "\xF0\x9F\x98\x80"},
        {"\\U00110000", false, "error: Got unexpected unicode @10..10"},
        {"\\101", false, "A"},
        {"\\0", false, std::string("\0", 1)},
        {"\\1234", false, "S4"},
        {"\\777", false, "\xC7\xBF"},
        {"\\8", false, "\\8"},
        {"\\q", false, "\\q"},
        {"\\a\\b\\f\\n\\r\\t\\v", false, "\a\b\f\n\r\t\v"},
        {"\\\\\\'\\\"", false, "\\'\""},
        {"a\\\nb", false, "ab"},
        {"a\\\r\nb", false, "ab"},
        {"a\\\rb", false, "ab"},
        {"\\N{LATIN SMALL LETTER A}", false, "a"},
        {"\\N{latin small letter a}", false, "a"},
        {"\\N{}", false, "error: Got unexpected unicode @3..3"},
        {"\\N{ LATIN SMALL LETTER A}", false, "error: Got unexpected unicode @3..24"},
        {"\\Nx", false, "error: Missing `{` in Unicode escape sequence @2..2"},
        {"\\N", false, "error: Missing `{` in Unicode escape sequence @2..2"},
        {"\\N{abc", false, "error: Missing `}` in Unicode escape sequence @6..6"},
        {"\\N{NOT A NAME}", false, "error: Got unexpected unicode @3..13"},
        {"abc\\", false, "error: Got unexpected string @4..4"},
        {"\\xé", false, "error: Got unexpected unicode @2..4"},
        // Bytes: \u, \U and \N stay as written; characters keep their low eight bits.
        {"\\N{DASH}", true, "\\N{DASH}"},
        {"\\u1234", true, "\\u1234"},
        {"\\U00012345", true, "\\U00012345"},
        {"\\x80", true, "\x80"},
        {"\\777", true, "\xFF"},
        {"\\400", true, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.content, c.bytes), c.expected) << c.content;
    }
}

TEST(Escapes, ErrorOffsetsAreAbsolute) {
    std::string out;
    auto result = decode_escaped_content("\\x4g", 100, false, out);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().range, TextRange(TextSize(103), TextSize(104)));
}

TEST(InterpolatedLiteralText, Decoding) {
    struct Case {
        std::string_view text;
        bool raw;
        std::string expected;  // "=" when the text is its own value
    };
    const Case cases[] = {
        {"abc", false, "="},
        {"a{{b}}c", false, "a{b}c"},
        {"\\n", true, "\\n"},
        {"\\{{", true, "\\{"},
        {"\\{{", false, "\\{"},
        {"\\}}", false, "\\}"},
        {"\\d", false, "\\d"},
        {"\\N{DIGIT ONE}", false, "1"},
        {"\\x41", false, "A"},
        {"ab\\", false, "ab\\"},
        {"a\\\nb", false, "ab"},
        {"{", false, "{"},
    };
    for (const Case& c : cases) {
        std::string out;
        auto result = decode_literal_text(c.text, 0, c.raw, out);
        ASSERT_TRUE(result.has_value()) << c.text;
        EXPECT_EQ(*result ? out : std::string("="), c.expected) << c.text;
    }
    std::string out;
    auto bad = decode_literal_text("\\x4", 10, false, out);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().range, TextRange(TextSize(13), TextSize(13)));
}

struct StringCase {
    const char* source;
    const char* dump;
    std::vector<std::string> errors;
};

TEST(StringLiterals, ConcatenationAndErrors) {
    const StringCase cases[] = {
        {"'a' 'b'", "Constant(value='ab')", {}},
        {"b'a' b'b'", "Constant(value=b'ab')", {}},
        {"'a' b'b'", "Constant(value='a')", {"Bytes literal cannot be mixed with non-bytes literals @0..8"}},
        {"f'{x}' b'y'", "JoinedStr(values=[FormattedValue(value=Name(id='x', ctx=Load()), conversion=-1)])",
         {"Bytes literal cannot be mixed with non-bytes literals @0..11"}},
        {"t'a' 'b'", "JoinedStr(values=[Constant(value='b')])",
         {"Cannot mix t-string literals with string or bytes literals @0..8"}},
        {"'a' b'b' t'c'", "JoinedStr(values=[Constant(value='a')])",
         {"Bytes literal cannot be mixed with non-bytes literals @0..13"}},
        {"t'a' t'b'", "TemplateStr(values=[Constant(value='ab')])", {}},
        {"b'\xC3\xA9'", "Constant(value=b'')", {"bytes can only contain ASCII literal characters @2..4"}},
        {"'\\x4' 'b'", "Constant(value='b')", {"Got unexpected unicode @4..4"}},
        {"f'abc", "JoinedStr(values=[Constant(value='abc')])",
         {"f-string: unterminated string @2..5", "Expected FStringEnd, found newline @5..5"}},
        {"'abc", "Constant(value='abc')", {"missing closing quote in string literal @0..4"}},
    };
    for (const StringCase& c : cases) {
        ParseOutcome outcome = parse_text(c.source);
        EXPECT_EQ(outcome.dump, c.dump) << c.source;
        EXPECT_EQ(outcome.errors, c.errors) << c.source;
    }
}

// The parts kept for kinds that do not mix: invalid literals with empty values.
TEST(StringLiterals, InvalidParts) {
    Parser parser("'a' b'b'", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(parser).parse().try_into_expression();
    const auto* string = parsed->syntax().body.as<ast::ExprStringLiteral>();
    ASSERT_EQ(string->value.parts().size(), 2u);
    const ast::StringLiteral& second = string->value.parts()[1];
    EXPECT_TRUE(second.flags.is_invalid());
    EXPECT_TRUE(second.value.empty());
    EXPECT_EQ(second.range(), TextRange(TextSize(4), TextSize(8)));
    EXPECT_EQ(string->range(), TextRange(TextSize(0), TextSize(8)));

    Parser bytes("b'\xC3\xA9'", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed_bytes = std::move(bytes).parse().try_into_expression();
    const auto& part = parsed_bytes->syntax().body.as<ast::ExprBytesLiteral>()->value.parts()[0];
    EXPECT_TRUE(part.flags.is_invalid());

    // A single string is a single part, never a one-element concatenation.
    Parser single("'x'", ParseOptions{Mode::Expression, {3, 14}});
    auto one = std::move(single).parse().try_into_expression();
    EXPECT_FALSE(one->syntax().body.as<ast::ExprStringLiteral>()->value.is_implicit_concatenated());
}

TEST(StringLiterals, UnclosedFString) {
    Parser parser("f'abc", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(parser).parse().try_into_expression();
    const auto* f = parsed->syntax().body.as<ast::ExprFString>();
    EXPECT_TRUE(f->value.parts()[0].as<ast::FString>()->flags.is_unclosed());
}

TEST(StringLiterals, TStringVersions) {
    EXPECT_EQ(parse_text("t'a' t'b'", Mode::Expression, {3, 13}).unsupported,
              (std::vector<std::string>{"Cannot use t-strings on Python 3.13 (syntax was added in Python 3.14) @0..4",
                                        "Cannot use t-strings on Python 3.13 (syntax was added in Python 3.14) @5..9"}));
    EXPECT_TRUE(parse_text("t'a' t'b'", Mode::Expression, {3, 14}).unsupported.empty());
}

TEST(ReplacementFields, Parts) {
    Parser parser("f'{ x = !r:>10}'", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(parser).parse().try_into_expression();
    const auto* f = parsed->syntax().body.as<ast::ExprFString>()->value.parts()[0].as<ast::FString>();
    ASSERT_EQ(f->elements.size(), 1u);
    const auto* field = f->elements[0].as<ast::InterpolatedElement>();
    ASSERT_TRUE(field->debug_text.has_value());
    EXPECT_EQ(field->debug_text->leading(), " ");
    EXPECT_EQ(field->debug_text->expression(), "x");
    EXPECT_EQ(field->debug_text->trailing(), " = ");
    EXPECT_EQ(field->conversion, ast::Conversion::Repr);
    ASSERT_TRUE(field->format_spec);
    ASSERT_EQ(field->format_spec->elements.size(), 1u);
    EXPECT_EQ(field->format_spec->elements[0].as<ast::InterpolatedStringLiteralElement>()->value, ">10");
    EXPECT_EQ(field->range(), TextRange(TextSize(2), TextSize(15)));

    Parser empty_spec("f'{x:}'", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed_empty = std::move(empty_spec).parse().try_into_expression();
    const auto* spec_field = parsed_empty->syntax().body.as<ast::ExprFString>()->value.parts()[0].as<ast::FString>()
                                 ->elements[0].as<ast::InterpolatedElement>();
    ASSERT_TRUE(spec_field->format_spec);
    EXPECT_TRUE(spec_field->format_spec->elements.empty());
    EXPECT_EQ(spec_field->format_spec->range(), TextRange(TextSize(5), TextSize(5)));
}

TEST(ReplacementFields, Errors) {
    const StringCase cases[] = {
        {"f'{x!R}'", nullptr, {"f-string: invalid conversion character @5..6"}},
        {"f'{x! r}'", nullptr, {"f-string: conversion type must come right after the exclamation mark @5..6"}},
        {"f'{x!}'", nullptr, {"f-string: invalid conversion character @5..6", "f-string: expecting `}` @6..7"}},
        {"f'{x!rr}'", nullptr, {"f-string: invalid conversion character @5..7"}},
        {"f'{x'", nullptr, {"f-string: expecting `}` @4..5"}},
        {"f'{(lambda: 1)}'", nullptr, {}},
        {"t'{x!R}'", nullptr, {"t-string: invalid conversion character @5..6"}},
        {"f'{}'", nullptr, {"Expected an expression @3..4"}},
        {"f'{x}}'", nullptr, {"f-string: single `}` is not allowed @5..6"}},
        {"f'{x:{y!R}}'", nullptr, {"f-string: invalid conversion character @8..9"}},
    };
    for (const StringCase& c : cases) {
        ParseOutcome outcome = parse_text(c.source);
        EXPECT_EQ(outcome.errors, c.errors) << c.source << "\n" << outcome.dump;
    }
    // A lambda needs its parentheses.
    ParseOutcome lambda = parse_text("f'{lambda x: 1}'");
    EXPECT_NE(std::find(lambda.errors.begin(), lambda.errors.end(),
                        "f-string: lambda expressions are not allowed without parentheses @3..12"),
              lambda.errors.end())
        << ::testing::PrintToString(lambda.errors);
    // The conversion is kept after the gap error.
    EXPECT_NE(parse_text("f'{x! r}'").dump.find("conversion=114"), std::string::npos);
}

TEST(ReplacementFields, SyntaxBefore312) {
    struct Case {
        const char* source;
        std::vector<std::string> unsupported;
    };
    const std::string backslash = "Cannot use an escape sequence (backslash) in f-strings on Python 3.11 (syntax was added in Python 3.12)";
    const std::string quote = "Cannot reuse outer quote character in f-strings on Python 3.11 (syntax was added in Python 3.12)";
    const std::string comment = "Cannot use comments in f-strings on Python 3.11 (syntax was added in Python 3.12)";
    const std::string line_break =
        "Cannot use line breaks in non-triple-quoted f-string replacement fields on Python 3.11 (syntax was added in Python 3.12)";
    const Case cases[] = {
        {"f'{a['b']}'", {quote + " @5..6"}},
        {"f'{a[\"b\"]}'", {}},
        {"f'{\"\\n\"}'", {backslash + " @4..5"}},
        {"f'{x:\\n}'", {}},
        {"f'''{a # c\n}'''", {comment + " @7..10"}},
        {"f'{a +\nb}'", {line_break + " @2..3"}},
        {"f'''{a +\nb}'''", {}},
        {"f'''{a['''b''']}'''", {quote + " @7..10"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_text(c.source, Mode::Expression, {3, 11}).unsupported, c.unsupported) << c.source;
        EXPECT_TRUE(parse_text(c.source, Mode::Expression, {3, 12}).unsupported.empty()) << c.source;
    }
    // T-strings are never checked for this.
    ParseOutcome t = parse_text("t'{a['b']}'", Mode::Expression, {3, 11});
    ASSERT_EQ(t.unsupported.size(), 1u);
    EXPECT_EQ(t.unsupported[0].substr(0, 20), "Cannot use t-strings");
}

TEST(InterpolatedElements, StrayTokensAndLineEnds) {
    // An element list ends at a line break through recovery; the string reports its end.
    ParseOutcome outcome = parse_text("f'{x!r'\n", Mode::Module);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"f-string: expecting `}` @6..7"}));
    // A field cut by the line end: the field and the string report, and the next line is a
    // statement of its own.
    outcome = parse_text("t'{x\ny\n", Mode::Module);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"t-string: unterminated string @4..4",
                                                        "t-string: expecting `}` @5..6",
                                                        "Expected TStringEnd, found newline @4..5"}));
    EXPECT_EQ(outcome.dump,
              "TemplateStr(values=[Interpolation(value=Name(id='x', ctx=Load()), str='x', conversion=-1)])\n"
              "Name(id='y', ctx=Load())");
    // A literal element whose escape fails keeps its range with an empty value.
    Parser parser("f'\\x4{x}'", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(parser).parse().try_into_expression();
    EXPECT_EQ(testing::error_text(parsed->errors()[0]), "Got unexpected unicode @5..5");
    const auto* f = parsed->syntax().body.as<ast::ExprFString>()->value.parts()[0].as<ast::FString>();
    const auto* literal = f->elements[0].as<ast::InterpolatedStringLiteralElement>();
    EXPECT_TRUE(literal->value.empty());
    EXPECT_EQ(literal->range(), TextRange(TextSize(2), TextSize(5)));
}

// ---- Number values ----

TEST(NumberValues, Floats) {
    struct Case {
        std::string_view text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"10.50", 10.5},
        {"1e400", INFINITY},
        {"1.7976931348623159e308", INFINITY},
        {"1e-400", 0.0},
        {"2e-324", 0.0},
        {"5e-324", 5e-324},
        {"0e99999999999", 0.0},
        {"123456789012345678901234567890e-350", 1.2345678901234568e-321},
        {"0.000001e-320", 0.0},
        {"1000e305", 1e308},
        {"1000e306", INFINITY},
        {".1", 0.1},
        {"1.", 1.0},
    };
    for (const Case& c : cases) {
        auto v = parse_decimal_float(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    EXPECT_FALSE(parse_decimal_float("1e").has_value());
}

TEST(NumberValues, Integers) {
    struct Case {
        const char* source;
        bool small;
        std::string value;  // the number, or the kept text
    };
    const Case cases[] = {
        {"0xFFFF_FFFF_FFFF_FFFF", true, "18446744073709551615"},
        {"0x1_0000_0000_0000_0000", false, "0x1_0000_0000_0000_0000"},
        {"18446744073709551616", false, "18446744073709551616"},
        {"18_446_744_073_709_551_616", false, "18446744073709551616"},
        {"18446744073709551615", true, "18446744073709551615"},
        {"1_000", true, "1000"},
        {"0b1010", true, "10"},
        {"0o777", true, "511"},
        {"0", true, "0"},
    };
    for (const Case& c : cases) {
        Parser parser(c.source, ParseOptions{Mode::Expression, {3, 14}});
        auto parsed = std::move(parser).parse().try_into_expression();
        const ast::IntValue& v = parsed->syntax().body.as<ast::ExprNumberLiteral>()->value.as_int();
        EXPECT_EQ(v.is_small(), c.small) << c.source;
        EXPECT_EQ(v.to_string(), c.value) << c.source;
    }
    Parser complex("3_0j", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(complex).parse().try_into_expression();
    EXPECT_EQ(parsed->syntax().body.as<ast::ExprNumberLiteral>()->value.imag(), 30.0);
}

TEST(EscapeCommandValues, KindsAndValues) {
    struct Case {
        const char* source;
        ast::EscapeCommandKind kind;
        const char* value;
    };
    using E = ast::EscapeCommandKind;
    const Case cases[] = {
        {"%timeit?", E::Help, "%timeit"},
        {"%%timeit??", E::Help2, "%%timeit"},
        {"??x", E::Help2, "x"},
        {"?x", E::Help, "x"},
        {"!ls?", E::Shell, "ls?"},
        {"!!ls", E::ShCap, "ls"},
        {"%cd \\\ndir", E::Magic, "cd dir"},
        {",f a", E::Quote, "f a"},
        {";f a", E::Quote2, "f a"},
        {"/f a", E::Paren, "f a"},
        {"%matplotlib inline", E::Magic, "matplotlib inline"},
        {"%x ?", E::Magic, "x ?"},
        {"%x???", E::Magic, "x???"},
    };
    for (const Case& c : cases) {
        Parser parser(c.source, ParseOptions{Mode::Ipython, {3, 14}});
        ASSERT_EQ(parser.current_token_kind(), TokenKind::IpyEscapeCommand) << c.source;
        auto [kind, value] = parser.parse_ipython_escape_command_value(true);
        EXPECT_EQ(kind, c.kind) << c.source;
        EXPECT_EQ(value.as_str(), c.value) << c.source;
    }
}

}  // namespace
}  // namespace yarl::parser
