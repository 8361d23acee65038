// Expressions: trees checked against CPython (expressions.txt, written by expressions.py), and
// the messages and ranges of every expression-level error, with the trees built around them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "parse_fixture.h"

namespace yarl::parser {
namespace {

using testing::ParseOutcome;
using testing::parse_text;

std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out.push_back(text[i] == 'n' ? '\n' : text[i]);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

TEST(Expressions, MatchCPython) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(repo, nullptr);
    std::ifstream golden(std::string(repo) + "/src/yarl_python_parser/tests/expressions.txt");
    ASSERT_TRUE(golden);
    std::string line;
    size_t count = 0;
    while (std::getline(golden, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::string source = unescape(std::string_view(line).substr(0, tab));
        ParseOutcome outcome = parse_text(source, Mode::ParenthesizedExpression, {3, 11});
        EXPECT_EQ(outcome.dump, line.substr(tab + 1)) << source;
        EXPECT_TRUE(outcome.errors.empty()) << source << ": " << ::testing::PrintToString(outcome.errors);
        ++count;
    }
    EXPECT_GT(count, 150u);
}

struct ErrorCase {
    const char* source;
    std::vector<std::string> errors;
    const char* dump = nullptr;  // checked when given
};

void check(const ErrorCase& c, Mode mode = Mode::Expression, ast::PythonVersion target = {3, 14}) {
    ParseOutcome outcome = parse_text(c.source, mode, target);
    EXPECT_EQ(outcome.errors, c.errors) << c.source;
    if (c.dump != nullptr) {
        EXPECT_EQ(outcome.dump, c.dump) << c.source;
    }
}

// Prefix forms, atoms and postfix chains.
TEST(ExpressionErrors, PrefixAtomsAndPostfix) {
    const ErrorCase cases[] = {
        {"a ** -b", {}},
        {"await -x", {"Unary '-' expression cannot be used here @6..8"}},
        {"await +x", {"Unary '+' expression cannot be used here @6..8"}},
        {"await ~x", {"Unary '~' expression cannot be used here @6..8"}},
        {"a + not b", {"Boolean 'not' expression cannot be used here @4..9"},
         "BinOp(left=Name(id='a', ctx=Load()), op=Add(), right=UnaryOp(op=Not(), operand=Name(id='b', ctx=Load())))"},
        {"not not a", {}},
        {"await await x", {"Await expression cannot be used here @6..13"}},
        {"a + lambda: 1", {"Lambda expression cannot be used here @4..13"}},
        {"a + *b", {"Starred expression cannot be used here @4..6"}},
        {"*a", {"Starred expression cannot be used here @0..2"}},
        {"f(*a)", {}},
        {"yield x", {"Yield expression cannot be used here @0..7"}},
        {"a[]", {"Expected index or slice expression @2..3"},
         "Subscript(value=Name(id='a', ctx=Load()), slice=Name(id='', ctx=Invalid()), ctx=Load())"},
        {"lambda x 0", {"Expected `,`, found int @9..10", "Expected `,`, found newline @10..10"}},
        {"a.\n", {"Expected an identifier @2..3"},
         "Attribute(value=Name(id='a', ctx=Load()), attr='', ctx=Load())"},
        {"a. 1", {"Expected an identifier @3..4"}},
        {"a.class", {"Expected an identifier, but found a keyword `class` that cannot be used here @2..7"},
         "Attribute(value=Name(id='a', ctx=Load()), attr='class', ctx=Load())"},
        {")", {"Expected an expression @0..1"}, "Name(id='', ctx=Invalid())"},
        {"a[1, 2", {"unexpected EOF while parsing @6..6"}},
        {"if", {"Expected an identifier, but found a keyword `if` that cannot be used here @0..2"},
         "Name(id='if', ctx=Load())"},
    };
    for (const ErrorCase& c : cases) check(c);
    // In a module the statement list claims the `0`, so the parameters end before it.
    check({"lambda x 0\n", {"Expected `:`, found int @9..10"},
           "Lambda(args=arguments(posonlyargs=[], args=[arg(arg='x')], kwonlyargs=[], kw_defaults=[], "
           "defaults=[]), body=Constant(value=0))"},
          Mode::Module);
}

TEST(ExpressionErrors, StarInIndexBefore311) {
    ParseOutcome outcome = parse_text("a[1, *b]", Mode::Expression, {3, 10});
    EXPECT_EQ(outcome.unsupported, (std::vector<std::string>{
                                       "Cannot use star expression in index on Python 3.10 (syntax was "
                                       "added in Python 3.11) @5..7"}));
    EXPECT_TRUE(parse_text("a[(1, *b)]", Mode::Expression, {3, 10}).unsupported.empty());
    EXPECT_TRUE(parse_text("a[1, *b]", Mode::Expression, {3, 11}).unsupported.empty());
    EXPECT_EQ(parse_text("a[*b]", Mode::Expression, {3, 11}).dump,
              "Subscript(value=Name(id='a', ctx=Load()), slice=Tuple(elts=[Starred(value=Name(id='b', "
              "ctx=Load()), ctx=Load())], ctx=Load()), ctx=Load())");
}

TEST(ExpressionErrors, CallArguments) {
    const ErrorCase cases[] = {
        {"f(c=1, a)", {"Positional argument cannot follow keyword argument @7..8"}},
        {"f(**d, a)", {"Positional argument cannot follow keyword argument unpacking @7..8"}},
        {"f(**d, *b)", {"Iterable argument unpacking cannot follow keyword argument unpacking @7..9"}},
        {"f(c=1, *b)", {}},
        {"f(x for x in y)", {}},
        {"f(x for x in y, )", {"Unparenthesized generator expression cannot be used here @2..14"}},
        {"f(a, x for x in y)", {"Unparenthesized generator expression cannot be used here @5..17"}},
        {"f(x for x in y, a)", {"Unparenthesized generator expression cannot be used here @2..14"}},
        {"f((x for x in y), a)", {}},
        {"f(a.b=1)", {"Expected a parameter name @2..5"},
         "Call(func=Name(id='f', ctx=Load()), args=[], keywords=[keyword(arg='', value=Constant(value=1))])"},
        {"f(a b)", {"Expected `,`, found identifier @4..5"},
         "Call(func=Name(id='f', ctx=Load()), args=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())], keywords=[])"},
        {"f(a", {"unexpected EOF while parsing @3..3"}},
        {"f(, a)", {"Expected an expression or a ')' @2..3"}},
        {"f(a,, b)", {"Expected an expression or a ')' @4..5"}},
        // A `)` inside a list display among the arguments ends the display, not the call.
        {"f([1, 2)", {"Expected `]`, found `)` @7..8"},
         "Call(func=Name(id='f', ctx=Load()), args=[List(elts=[Constant(value=1), Constant(value=2)], "
         "ctx=Load())], keywords=[])"},
        // The first argument is parsed before the list: nothing claims the `]` there.
        {"[f(a], b", {"Expected `,`, found `]` @4..5", "Expected an expression or a ')' @5..6",
                      "unexpected EOF while parsing @8..8"}},
    };
    for (const ErrorCase& c : cases) check(c);

    // Class headers refuse even a sole bare generator.
    Parser parser("(x for x in y)", ParseOptions{Mode::Module, {3, 14}});
    parser.parse_arguments(true);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(testing::error_text(parser.errors()[0]),
              "Unparenthesized generator expression cannot be used here @1..13");
}

TEST(ExpressionErrors, CallArgumentVersions) {
    EXPECT_EQ(parse_text("f((a)=1)", Mode::Expression, {3, 8}).unsupported,
              (std::vector<std::string>{"Cannot use parenthesized keyword argument name on Python 3.8 "
                                        "(syntax was removed in Python 3.8) @2..5"}));
    EXPECT_TRUE(parse_text("f((a)=1)", Mode::Expression, {3, 7}).unsupported.empty());
    EXPECT_EQ(parse_text("f(*x for x in y)", Mode::Expression, {3, 14}).unsupported,
              (std::vector<std::string>{"Cannot use iterable unpacking in a generator expression on "
                                        "Python 3.14 (syntax was added in Python 3.15) @2..4"}));
    EXPECT_TRUE(parse_text("f(*x for x in y)", Mode::Expression, {3, 15}).unsupported.empty());
}

TEST(ExpressionErrors, Comprehensions) {
    const ErrorCase cases[] = {
        {"[x async x in a]", {"Expected `for`, found identifier @9..10"}},
        {"[x for 1 in c]", {"Invalid assignment target @7..8"}},
        {"[x for a, (b, 1) in c]", {"Invalid assignment target @14..15"}},
        {"[x for x in a if b else c]", {"Expected `]`, found `else` @19..23"}},
        {"[x for x in lambda: y]", {"Lambda expression cannot be used here @12..21"}},
        {"[x for x a]", {"Expected `in`, found identifier @9..10"}},
        {"(x for x in y", {"unexpected EOF while parsing @13..13"}},
        {"[for x in y]", {"Expected an identifier @1..4"},
         "ListComp(elt=Name(id='', ctx=Invalid()), generators=[comprehension(target=Name(id='x', "
         "ctx=Store()), iter=Name(id='y', ctx=Load()), ifs=[], is_async=0)])"},
        {"[async for x in y]", {"Expected an identifier @1..6"}},
    };
    for (const ErrorCase& c : cases) check(c);
}

TEST(ExpressionErrors, ExpressionLists) {
    const ErrorCase cases[] = {
        {"a, b c", {"Expected `,`, found identifier @5..6"},
         "Tuple(elts=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load()), Name(id='c', ctx=Load())], ctx=Load())"},
        {"a, )", {"Unexpected token at the end of an expression @3..4"}},
        {"a, , b", {"Expected an expression @3..4"}},
    };
    for (const ErrorCase& c : cases) check(c);
    // The tuple's range includes a trailing comma.
    Parser parser("a, b, ", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(parser).parse().try_into_expression();
    EXPECT_EQ(parsed->syntax().body.range(), TextRange(TextSize(0), TextSize(5)));
}

TEST(ExpressionErrors, NamedAndConditional) {
    const ErrorCase cases[] = {
        {"(a.b := 1)", {"Assignment expression target must be an identifier @1..4"},
         "NamedExpr(target=Attribute(value=Name(id='a', ctx=Load()), attr='b', ctx=Store()), value=Constant(value=1))"},
        {"a if b\n", {"Expected `else`, found newline @6..7"}},
        {"a if b else", {"Expected an expression @11..11"}},
        {"x := 1", {"Unexpected token at the end of an expression @2..4"}},
    };
    for (const ErrorCase& c : cases) check(c);
    EXPECT_EQ(parse_text("(x := 1)", Mode::Expression, {3, 7}).unsupported,
              (std::vector<std::string>{"Cannot use named assignment expression (`:=`) on Python 3.7 "
                                        "(syntax was added in Python 3.8) @1..7"}));
    EXPECT_TRUE(parse_text("(x := 1)", Mode::Expression, {3, 8}).unsupported.empty());
}

// The operand of `*` in displays is a bitwise-or expression.
TEST(ExpressionErrors, BitwiseOrOperands) {
    const ErrorCase cases[] = {
        {"[*a or b]", {"Boolean expression cannot be used here @2..8"}},
        {"[*(a or b)]", {}},
        {"[*not a]", {"Boolean expression cannot be used here @2..7"}},
        {"[*lambda: 0]", {"Lambda expression cannot be used here @2..11"}},
        {"[*a if b else c]", {"Conditional expression cannot be used here @2..15"}},
        {"[*a < b]", {"Comparison expression cannot be used here @2..7"}},
        {"[*a | b]", {}},
        {"[*(a) or b]", {}},  // the chain keeps the flag of its parenthesized first operand
        {"[*a or (b)]", {"Boolean expression cannot be used here @2..10"}},
        {"{**a or b}", {"Boolean expression cannot be used here @3..9"}},
    };
    for (const ErrorCase& c : cases) check(c);
}

TEST(ExpressionErrors, ParenthesesAndLists) {
    const ErrorCase cases[] = {
        {"(a, yield x)", {"Yield expression cannot be used here @4..11"}},
        {"(*a)", {"Starred expression cannot be used here @1..3"}},
        {"(*a,)", {}},
        {"[a b]", {"Expected `,`, found identifier @3..4"},
         "List(elts=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())], ctx=Load())"},
        // The first element is parsed before the element list starts.
        {"[, 1]", {"Expected an expression @1..2"}, "List(elts=[Name(id='', ctx=Invalid()), Constant(value=1)], ctx=Load())"},
        {"[1, , 2]", {"Expected an expression or a ']' @4..5"}},
        {"(a b)", {"Expected `)`, found identifier @3..4"}},
        {"(a, b c)", {"Expected `,`, found identifier @6..7"}},
    };
    for (const ErrorCase& c : cases) check(c);
    // Inside brackets a line break is no token, so an open bracket meets the end of the
    // file, where the lexer's error stands for the missing bracket.
    check({"[\n", {"unexpected EOF while parsing @2..2"}}, Mode::Module);
    check({"(\n", {"unexpected EOF while parsing @2..2"}}, Mode::Module);
    check({"{\n", {"unexpected EOF while parsing @2..2"}}, Mode::Module);
    // An unclosed display hands the next statement back to the module.
    ParseOutcome outcome = parse_text("x = [1, 2\nf()\n", Mode::Module);
    EXPECT_FALSE(outcome.errors.empty());
    EXPECT_EQ(parse_text("[*a for a in b]", Mode::Expression, {3, 14}).unsupported,
              (std::vector<std::string>{"Cannot use iterable unpacking in a list comprehension on Python "
                                        "3.14 (syntax was added in Python 3.15) @1..3"}));
    EXPECT_TRUE(parse_text("[*a for a in b]", Mode::Expression, {3, 15}).unsupported.empty());
    EXPECT_EQ(parse_text("(*a for a in b)", Mode::Expression, {3, 14}).unsupported,
              (std::vector<std::string>{"Cannot use iterable unpacking in a generator expression on Python "
                                        "3.14 (syntax was added in Python 3.15) @1..3"}));
}

TEST(ExpressionErrors, SetsAndDicts) {
    const ErrorCase cases[] = {
        {"{x := 1: 2}", {"Unparenthesized named expression cannot be used here @1..7"}},
        {"{*a: 1}", {"Starred expression cannot be used here @1..3"}},
        {"{a b}", {"Expected `,`, found identifier @3..4"},
         "Set(elts=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())])"},
        {"{a: 1, b}", {"Expected `:`, found `}` @8..9"},
         "Dict(keys=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())], values=[Constant(value=1), "
         "Name(id='', ctx=Invalid())])"},
        {"{**a: b}", {"Starred expression cannot be used here @1..4"},
         "Dict(keys=[Name(id='a', ctx=Load())], values=[Name(id='b', ctx=Load())])"},
        {"{a: **b}", {"Starred expression cannot be used here @4..7"},
         "Dict(keys=[Name(id='a', ctx=Load())], values=[Name(id='b', ctx=Load())])"},
        {"{a: b c: d}", {"Expected `,`, found identifier @6..7"}},
        {"{**d for d in ds}", {}, "DictComp(key=None, value=Name(id='d', ctx=Load()), generators=[comprehension("
                                   "target=Name(id='d', ctx=Store()), iter=Name(id='ds', ctx=Load()), ifs=[], is_async=0)])"},
    };
    for (const ErrorCase& c : cases) check(c);
    auto unsupported = [](const char* source, ast::PythonVersion v) { return parse_text(source, Mode::Expression, v).unsupported; };
    EXPECT_EQ(unsupported("{**d for d in ds}", {3, 14}),
              (std::vector<std::string>{"Cannot use dictionary unpacking in a dict comprehension on Python "
                                        "3.14 (syntax was added in Python 3.15) @1..4"}));
    EXPECT_TRUE(unsupported("{**d for d in ds}", {3, 15}).empty());
    EXPECT_EQ(unsupported("{*a for a in b}", {3, 14}),
              (std::vector<std::string>{"Cannot use iterable unpacking in a set comprehension on Python "
                                        "3.14 (syntax was added in Python 3.15) @1..3"}));
    EXPECT_EQ(unsupported("{x := 1}", {3, 8}),
              (std::vector<std::string>{"Cannot use unparenthesized assignment expression as an element in a "
                                        "set literal on Python 3.8 (syntax was added in Python 3.9) @1..7"}));
    EXPECT_EQ(unsupported("{a, x := 1}", {3, 8}),
              (std::vector<std::string>{"Cannot use unparenthesized assignment expression as an element in a "
                                        "set literal on Python 3.8 (syntax was added in Python 3.9) @4..10"}));
    EXPECT_EQ(unsupported("{x := 1 for y in z}", {3, 8}),
              (std::vector<std::string>{"Cannot use unparenthesized assignment expression as an element in a "
                                        "set comprehension on Python 3.8 (syntax was added in Python 3.9) @1..7"}));
    EXPECT_TRUE(unsupported("{(x := 1)}", {3, 8}).empty());
    EXPECT_TRUE(unsupported("{x := 1}", {3, 9}).empty());
}

TEST(ExpressionErrors, Slices) {
    const ErrorCase cases[] = {
        {"x[a := 1 : 2]", {"Unparenthesized named expression cannot be used here @2..8"}},
        {"x[(a := 1) : 2]", {}},
        {"x[*a : 2]", {"Starred expression cannot be used here @2..4"}},
        {"x[1 2]", {"Expected `:`, found int @4..5"},
         "Subscript(value=Name(id='x', ctx=Load()), slice=Slice(lower=Constant(value=1), upper=Constant(value=2)), ctx=Load())"},
        {"x[1:2:3:4]", {"Expected `]`, found `:` @7..8"}},
        {"x[a, )]", {"Expected an expression or the end of the slice list @5..6"}},
    };
    for (const ErrorCase& c : cases) check(c);
    EXPECT_EQ(parse_text("x[a := 1]", Mode::Expression, {3, 8}).unsupported,
              (std::vector<std::string>{"Cannot use unparenthesized assignment expression in a sequence index "
                                        "on Python 3.8 (syntax was added in Python 3.9) @2..8"}));
    EXPECT_TRUE(parse_text("x[a := 1]", Mode::Expression, {3, 9}).unsupported.empty());
}

TEST(ExpressionErrors, IdentifiersAndYieldFrom) {
    const ErrorCase cases[] = {
        {"(yield from a, b)", {"Unparenthesized tuple expression cannot be used here @12..16"}},
        {"(yield from (a, b))", {}},
        {"(yield *a, b)", {}},
        {"match.case.type.lazy", {}},
    };
    for (const ErrorCase& c : cases) check(c);
    // Soft keywords read as names are recorded as identifier tokens.
    Parser parser("match + type", ParseOptions{Mode::Expression, {3, 14}});
    Parsed<ast::Root> parsed = std::move(parser).parse();
    EXPECT_EQ(parsed.tokens()[0].kind, TokenKind::Identifier);
    EXPECT_EQ(parsed.tokens()[2].kind, TokenKind::Identifier);
    // The yield value's starred elements need 3.8.
    EXPECT_EQ(parse_text("(yield *a, b)", Mode::Expression, {3, 7}).unsupported,
              (std::vector<std::string>{"Cannot use iterable unpacking in yield expressions on Python 3.7 "
                                        "(syntax was added in Python 3.8) @7..9"}));
    EXPECT_TRUE(parse_text("(yield *a, b)", Mode::Expression, {3, 8}).unsupported.empty());
    EXPECT_TRUE(parse_text("(yield (*a, b))", Mode::Expression, {3, 7}).unsupported.empty());
}

TEST(ExpressionErrors, MissingIdentifierRange) {
    Parser parser("a. 1", ParseOptions{Mode::Expression, {3, 14}});
    auto parsed = std::move(parser).parse().try_into_expression();
    const auto* attribute = parsed->syntax().body.as<ast::ExprAttribute>();
    EXPECT_TRUE(attribute->attr.id.empty());
    EXPECT_EQ(attribute->attr.range(), TextRange(TextSize(2), TextSize(2)));
}

TEST(ExpressionErrors, Lambdas) {
    const ErrorCase cases[] = {
        {"lambda: 0", {}, "Lambda(args=arguments(posonlyargs=[], args=[], kwonlyargs=[], kw_defaults=[], defaults=[]), body=Constant(value=0))"},
        {"lambda /, a: 0", {"Position-only parameter separator not allowed as first parameter @7..8"}},
        {"lambda a, /, b, /: 0", {"Only one '/' separator allowed @16..17"}},
        {"lambda *, a, /: 0", {"'/' parameter must appear before '*' parameter @13..14"}},
        {"lambda a=1, b: 0", {"Parameter without a default cannot follow a parameter with a default @12..13"}},
        {"lambda a=1, *, b: 0", {}},
        {"lambda a=1, *c, b: 0", {}},
        {"lambda *: 0", {"Expected one or more keyword parameter after `*` separator @7..8"}},
        {"lambda a, *: 0", {"Expected one or more keyword parameter after `*` separator @10..11"}},
        {"lambda *, **k: 0", {"Expected one or more keyword parameter after `*` separator @10..13"}},
        {"lambda *a, *b: 0", {"Only one '*' parameter allowed @11..13"}},
        {"lambda *, *: 0", {"Only one '*' separator allowed @10..11"}},
        {"lambda *a, *, b: 0", {"Keyword-only parameter separator not allowed after '*' parameter @11..12"}},
        {"lambda **a, **b: 0", {"Parameter cannot follow var-keyword parameter @12..14"}},
        {"lambda **k, a: 0", {"Parameter cannot follow var-keyword parameter @12..13"}},
        {"lambda *a=1: 0", {"Parameter with `*` or `**` cannot have default value @9..10",
                            "Expected `,`, found int @10..11"}},
        {"lambda a b: 0", {"Expected `,`, found identifier @9..10"}},
        {"lambda a=: 0", {"Expected an expression @9..10"}},
        {"lambda a: 0 if a", {"Expected `else`, found newline @16..16"}},
    };
    for (const ErrorCase& c : cases) check(c);
    EXPECT_EQ(parse_text("lambda *, **k: 0").dump.find("kwarg=arg(arg='k')") != std::string::npos, true);
    EXPECT_EQ(parse_text("lambda a, /: 0", Mode::Expression, {3, 7}).unsupported,
              (std::vector<std::string>{"Cannot use positional-only parameter separator on Python 3.7 "
                                        "(syntax was added in Python 3.8) @10..11"}));
}

}  // namespace
}  // namespace yarl::parser
