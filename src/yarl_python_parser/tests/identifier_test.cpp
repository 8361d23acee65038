// Identifiers: the validity test, the ASCII scan, `__future__` features, and the names the
// parser makes of identifier tokens (NFKC for non-ASCII ones).
#include <gtest/gtest.h>

#include "parse_fixture.h"
#include "yarl_python_parser/identifier.h"
#include "yarl_python_parser/parse_error.h"

namespace yarl::parser {
namespace {

TEST(Identifiers, IsIdentifier) {
    struct Case {
        std::string_view text;
        bool expected;
    };
    const Case cases[] = {
        {"_", true},     {"match", true},  {"none", true},   {"a1", true},     {"\xC3\xA9", true},
        {"type", true},  {"lazy", true},   {"_private", true}, {"\xCE\xB1\xCE\xB2", true},
        {"", false},     {"None", false},  {"async", false},  {"1a", false},    {"a-b", false},
        {"a b", false},  {"class", false}, {"True", false},   {"\xE2\x82\xAC", false},  // euro sign
        {"a\xE2\x82\xAC", false}, {"\xCC\x80" "a", false},  // a combining mark cannot start
    };
    for (const Case& c : cases) EXPECT_EQ(is_identifier(c.text), c.expected) << c.text;
}

TEST(Identifiers, AsciiRun) {
    EXPECT_EQ(ascii_identifier_run("abc_12+x"), 6u);
    EXPECT_EQ(ascii_identifier_run("\xC3\xA9"), 0u);
    EXPECT_EQ(ascii_identifier_run(""), 0u);
    // Across and at the ends of sixteen-byte groups.
    std::string long_name(40, 'a');
    EXPECT_EQ(ascii_identifier_run(long_name), 40u);
    for (size_t stop : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 39u}) {
        std::string text = long_name;
        text[stop] = '\x80';
        EXPECT_EQ(ascii_identifier_run(text), stop) << stop;
        text[stop] = '.';
        EXPECT_EQ(ascii_identifier_run(text), stop) << stop;
    }
    EXPECT_EQ(ascii_identifier_run("AZaz09__@"), 8u);
    EXPECT_EQ(ascii_identifier_run("[`{/:"), 0u);
}

TEST(Identifiers, FutureFeatures) {
    for (std::string_view name : {"division", "generators", "annotations", "nested_scopes", "with_statement",
                                  "print_function", "generator_stop", "absolute_import", "unicode_literals",
                                  "barry_as_FLUFL"}) {
        EXPECT_TRUE(is_future_feature(name)) << name;
    }
    for (std::string_view name : {"", "braces", "Annotations", "annotation", "division "}) {
        EXPECT_FALSE(is_future_feature(name)) << name;
    }
}

TEST(Identifiers, NamesAreNormalised) {
    // A fullwidth `a` and the ligature `ﬁ` normalise to ASCII.
    EXPECT_EQ(testing::parse_text("\xEF\xBD\x81").dump, "Name(id='a', ctx=Load())");
    EXPECT_EQ(testing::parse_text("\xEF\xAC\x81x").dump, "Name(id='fix', ctx=Load())");
    EXPECT_EQ(testing::parse_text("\xEF\xBD\x81.\xEF\xBD\x82").dump,
              "Attribute(value=Name(id='a', ctx=Load()), attr='b', ctx=Load())");
}

TEST(Decorators, RelaxedDecoratorDescriptions) {
    struct Case {
        const char* source;
        std::optional<std::string> description;  // "<call>" for a call without description
        bool found;
    };
    const Case cases[] = {
        {"x", std::nullopt, false},
        {"x.y", std::nullopt, false},
        {"x.y[0]", "subscript expression", true},
        {"(x)(y)", "<call>", true},
        {"x.y(z).w", "<call>", true},
        {"1", "an int literal", true},
        {"1.5", "a float literal", true},
        {"1j", "a complex literal", true},
        {"a or b", "boolean expression", true},
        {"-x", "unary-operation expression", true},
        {"x[0].y", "subscript expression", true},
        {"'s'", "a string literal", true},
        {"[x]", "a list literal", true},
        {"(x, y)", "a tuple literal", true},
        {"x if y else z", "conditional expression", true},
    };
    for (const Case& c : cases) {
        Parser parser(c.source, ParseOptions{Mode::Expression, {3, 8}});
        auto parsed = std::move(parser).parse().try_into_expression();
        auto finding = relaxed_decorator_description(parsed->syntax().body);
        ASSERT_EQ(finding.has_value(), c.found) << c.source;
        if (!finding) continue;
        EXPECT_EQ(finding->description ? std::string(*finding->description) : std::string("<call>"),
                  *c.description)
            << c.source;
    }
    // The finding carries the offending part's range, and the display composes the message.
    Parser parser("x.y[0]", ParseOptions{Mode::Expression, {3, 8}});
    auto parsed = std::move(parser).parse().try_into_expression();
    auto finding = relaxed_decorator_description(parsed->syntax().body);
    EXPECT_EQ(finding->range, TextRange(TextSize(0), TextSize(6)));
    UnsupportedSyntaxError record{UnsupportedSyntaxKind::RelaxedDecorator, 0, finding->range, {3, 8},
                                  finding->description};
    EXPECT_EQ(record.message(),
              "Cannot use subscript expression outside function call arguments in a decorator on Python 3.8 "
              "(syntax was added in Python 3.9)");
    record.description.reset();
    EXPECT_EQ(record.message(),
              "Cannot use a call expression in a decorator on Python 3.8 unless it is the top-level "
              "expression or it occurs in the argument list of a top-level call expression (relaxed "
              "decorator syntax was added in Python 3.9)");
}

TEST(ErrorTexts, KindsWithPayloads) {
    EXPECT_EQ(ParseErrorType::expected_token(TokenKind::Comma, TokenKind::Rpar).message(), "Expected `,`, found `)`");
    EXPECT_EQ(ParseErrorType::unexpected_token_after_async(TokenKind::Identifier).message(),
              "Expected `def`, `with` or `for` to follow `async`, found identifier");
    EXPECT_EQ(ParseErrorType::interpolated(false, InterpolationErrorKind::LoneClosingBrace).message(),
              "f-string: single `}` is not allowed");
    EXPECT_EQ(ParseErrorType::lexical(LexicalError::interpolated(true, InterpolationErrorKind::UnterminatedText,
                                                                 TextRange()))
                  .message(),
              "t-string: unterminated string");
    UnsupportedSyntaxError match{UnsupportedSyntaxKind::Match, 0, TextRange(), {3, 9}, {}};
    EXPECT_EQ(match.message(), "Cannot use `match` statement on Python 3.9 (syntax was added in Python 3.10)");
    EXPECT_EQ(clause_text(Clause::FunctionDef), "function definition");
    EXPECT_EQ(clause_text(Clause::Case), "`case` block");
}

TEST(EscapeCommandExpressions, InIpythonMode) {
    Parser parser("!ls -l", ParseOptions{Mode::Ipython, {3, 14}});
    ASSERT_EQ(parser.current_token_kind(), TokenKind::IpyEscapeCommand);
    ExprWithParens e = parser.parse_escape_command_expr();
    const auto* command = e.expr.as<ast::ExprIpyEscapeCommand>();
    EXPECT_EQ(command->kind, ast::EscapeCommandKind::Shell);
    EXPECT_EQ(command->value.as_str(), "ls -l");
    EXPECT_EQ(command->range(), TextRange(TextSize(0), TextSize(6)));
    EXPECT_TRUE(parser.errors().empty());
}

// Commands other than `!` and `%` start a logical line; one reaches an expression only after
// recovery skipped the line break before it, and becomes an error, not a stop.
TEST(EscapeCommandExpressions, LineStartCommandsAsExpressions) {
    Parser parser(",b", ParseOptions{Mode::Ipython, {3, 14}});
    ExprWithParens e = parser.parse_escape_command_expr();
    EXPECT_EQ(e.expr.as<ast::ExprIpyEscapeCommand>()->kind, ast::EscapeCommandKind::Quote);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(testing::error_text(parser.errors()[0]),
              "IPython escape command expression is only allowed for % and ! @0..2");

    testing::ParseOutcome outcome = testing::parse_text("lambda a\n?b\n", Mode::Ipython);
    EXPECT_EQ(outcome.dump,
              "Lambda(args=arguments(posonlyargs=[], args=[arg(arg='a')], kwonlyargs=[], kw_defaults=[], "
              "defaults=[]), body=IpyEscapeCommand(kind='Help', value='b'))");
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Expected `,`, found newline @8..9",
                                                        "Expected `:`, found IPython escape command @9..11"}));

    // A closing bracket that matches nothing lets the line break end the logical line inside
    // an open display: its list reports the break, skips it and takes the command as its next
    // element.
    struct Case {
        const char* source;
        const char* dump;
        std::vector<std::string> errors;
    };
    for (const Case& c : std::vector<Case>{
             {"{)\n,a", "Set(elts=[Name(id='', ctx=Invalid()), IpyEscapeCommand(kind='Quote', value='a')])",
              {"Expected an expression @1..2", "Expected an expression or a '}' @2..3",
               "IPython escape command expression is only allowed for % and ! @3..5", "Expected `,`, found newline @5..5"}},
             {"[)\n/f x", "List(elts=[Name(id='', ctx=Invalid()), IpyEscapeCommand(kind='Paren', value='f x')], ctx=Load())",
              {"Expected an expression @1..2", "Expected an expression or a ']' @2..3",
               "IPython escape command expression is only allowed for % and ! @3..7", "Expected `,`, found newline @7..7"}},
         }) {
        SCOPED_TRACE(c.source);
        testing::ParseOutcome outcome = testing::parse_text(c.source, Mode::Ipython);
        EXPECT_EQ(outcome.dump, c.dump);
        EXPECT_EQ(outcome.errors, c.errors);
    }
}

}  // namespace
}  // namespace yarl::parser
