// The parser core: consuming tokens, error recording, checkpoints, recovery contexts, the
// driver with its error merge, and the entry points.
#include <gtest/gtest.h>

#include "parse_fixture.h"
#include "yarl_python_parser/parse.h"

namespace yarl::parser {
namespace {

using testing::parse_text;
using K = TokenKind;

Parser make_parser(std::string_view source, Mode mode = Mode::Module) {
    return Parser(source, ParseOptions{mode, {3, 14}});
}

TEST(TokenOperations, TriviaBeforeTheFirstTokenIsRecorded) {
    std::string_view source = "# a\n\n# b\nx\n";
    Parser parser = make_parser(source);
    EXPECT_EQ(parser.current_token_kind(), K::Identifier);
    Parsed<ast::Root> parsed = std::move(parser).parse();
    std::vector<K> kinds;
    for (const ast::Token& t : parsed.tokens()) kinds.push_back(t.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::Comment, K::NonLogicalNewline, K::NonLogicalNewline, K::Comment,
                                     K::NonLogicalNewline, K::Identifier, K::Newline}));
}

TEST(TokenOperations, NewlineAndSemicolonLeavePrevTokenEnd) {
    Parser parser = make_parser("ab ;\ncd");
    parser.bump(K::Identifier);
    EXPECT_EQ(parser.prev_token_end().raw, 2u);
    parser.bump(K::Semi);
    EXPECT_EQ(parser.prev_token_end().raw, 2u);
    EXPECT_TRUE(parser.eat(K::Newline));
    EXPECT_EQ(parser.prev_token_end().raw, 2u);
    EXPECT_EQ(parser.current_token_index(), 3u);
}

TEST(TokenOperations, EatOfAnotherKindChangesNothing) {
    Parser parser = make_parser("a b");
    EXPECT_FALSE(parser.eat(K::Comma));
    EXPECT_EQ(parser.current_token_index(), 0u);
    EXPECT_EQ(parser.current_token_kind(), K::Identifier);
    EXPECT_EQ(parser.prev_token_end().raw, 0u);
}

TEST(TokenOperations, ExpectTwiceAtOneTokenRecordsOnce) {
    Parser parser = make_parser("a b");
    parser.bump(K::Identifier);
    parser.expect(K::Comma);
    parser.expect(K::Comma);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(testing::error_text(parser.errors()[0]), "Expected `,`, found identifier @2..3");
}

TEST(TokenOperations, PeekLooksPastTriviaWithoutConsuming) {
    Parser parser = make_parser("(a # c\n , b)");
    parser.bump(K::Lpar);
    EXPECT_EQ(parser.peek(), K::Comma);
    EXPECT_EQ(parser.peek2(), std::make_pair(K::Comma, K::Identifier));
    EXPECT_EQ(parser.current_token_kind(), K::Identifier);
    EXPECT_EQ(parser.current_token_index(), 1u);
}

TEST(TokenOperations, RewindDropsLaterTokensAndErrors) {
    Parser parser = make_parser("a b c d");
    parser.add_error(ParseErrorType::other("kept"), TextRange(TextSize(0), TextSize(1)));
    ParserCheckpoint checkpoint = parser.checkpoint();
    parser.bump(K::Identifier);
    parser.bump(K::Identifier);
    parser.add_error(ParseErrorType::other("dropped"), TextRange(TextSize(4), TextSize(5)));
    parser.add_unsupported_syntax_error(UnsupportedSyntaxKind::Walrus, TextRange(TextSize(4), TextSize(5)));
    parser.rewind(checkpoint);
    EXPECT_EQ(parser.current_token_index(), 0u);
    EXPECT_EQ(parser.current_token_range(), TextRange(TextSize(0), TextSize(1)));
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(parser.errors()[0].message(), "kept");
    EXPECT_TRUE(parser.unsupported_syntax_errors().empty());
}

TEST(ErrorRecording, OnlyTheFirstErrorAtAStartIsKept) {
    Parser parser = make_parser("x");
    auto at = [](uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); };
    parser.add_error(ParseErrorType::other("first"), at(5, 6));
    parser.add_error(ParseErrorTag::ExpectedExpression, at(5, 9));  // same start: dropped
    parser.add_error(ParseErrorType::other("next"), at(6, 7));
    parser.add_error(ParseErrorType::other("earlier"), at(2, 3));   // earlier start: kept
    parser.add_error(ParseErrorType::other("again"), at(5, 6));     // not the last one: kept
    std::vector<std::string> messages;
    for (const ParseError& e : parser.errors()) messages.push_back(e.message());
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "next", "earlier", "again"}));
}

TEST(ProgressGuard, AStuckLoopStops) {
    EXPECT_DEATH(
        {
            Parser parser = make_parser("abc");
            ProgressGuard guard;
            guard.check(parser);
            guard.check(parser);
        },
        "The parser is no longer progressing. Stuck at 'abc' Identifier:0..3");
}

TEST(RecoveryContext, ListTokenErrors) {
    using R = RecoveryContextKind;
    struct Case {
        R kind;
        K found;
        const char* message;
    };
    const Case cases[] = {
        {R::ModuleStatements, K::Rpar, "Expected a statement"},
        {R::BlockStatements, K::Indent, "Unexpected indentation"},
        {R::Elif, K::Rpar, "Expected an `elif` or `else` clause, or the end of the `if` statement."},
        {R::Except, K::Rpar, "Expected an `except` or `finally` clause or the end of the `try` statement."},
        {R::AssignmentTargets, K::Match, "The keyword is not allowed as a variable declaration name"},
        {R::AssignmentTargets, K::And, "The keyword is not allowed as a variable declaration name"},
        {R::AssignmentTargets, K::Int, "Expected an assignment target"},
        {R::TypeParams, K::Int, "Expected a type parameter or the end of the type parameter list"},
        {R::ImportFromAsNamesParenthesized, K::Int, "Expected an import name or a ')'"},
        {R::ImportFromAsNamesUnparenthesized, K::Int, "Expected an import name"},
        {R::ImportNames, K::Int, "Expected an import name"},
        {R::Slices, K::Rpar, "Expected an expression or the end of the slice list"},
        {R::ListElements, K::Rpar, "Expected an expression or a ']'"},
        {R::SetElements, K::Rpar, "Expected an expression or a '}'"},
        {R::DictElements, K::Rpar, "Expected an expression or a '}'"},
        {R::TupleElementsParenthesized, K::Rsqb, "Expected an expression or a ')'"},
        {R::TupleElementsUnparenthesized, K::Rsqb, "Expected an expression"},
        {R::SequenceMatchPattern, K::Rpar, "Expected a pattern or the end of the sequence pattern"},
        {R::SequenceMatchPatternList, K::Rpar, "Expected a pattern or the end of the sequence pattern"},
        {R::SequenceMatchPatternTuple, K::Rsqb, "Expected a pattern or the end of the sequence pattern"},
        {R::MatchPatternMapping, K::Rpar, "Expected a mapping pattern or the end of the mapping pattern"},
        {R::MatchPatternClassArguments, K::Rsqb, "Expected a pattern or a ')'"},
        {R::Arguments, K::Rsqb, "Expected an expression or a ')'"},
        {R::DeleteTargets, K::Rpar, "Expected a delete target"},
        {R::Identifiers, K::Rpar, "Expected an identifier"},
        {R::FunctionParameters, K::Int, "Expected a parameter or the end of the parameter list"},
        {R::LambdaParameters, K::Int, "Expected a parameter or the end of the parameter list"},
        {R::WithItemsParenthesized, K::Rsqb, "Expected an expression or a ')'"},
        {R::WithItemsParenthesizedExpression, K::Rsqb, "Expected an expression or the end of the with item list"},
        {R::WithItemsUnparenthesized, K::Rsqb, "Expected an expression or the end of the with item list"},
        {R::FStringElements, K::Rpar, "Expected an element of or the end of the f-string"},
        {R::TStringElements, K::Rpar, "Expected an element of or the end of the t-string"},
        {R::FStringElementsInFormatSpec, K::Rpar, "Expected an f-string element or a '}'"},
        {R::TStringElementsInFormatSpec, K::Rpar, "Expected an t-string element or a '}'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_token_error(c.kind, c.found).message(), c.message) << static_cast<int>(c.kind);
    }
    EXPECT_EQ(list_token_error(R::ModuleStatements, K::Indent).tag(), ParseErrorTag::UnexpectedIndentation);
}

TEST(RecoveryContext, Claims) {
    using R = RecoveryContextKind;
    RecoveryContext none;
    EXPECT_FALSE(claimed_in_recovery(K::EndOfFile, none));
    RecoveryContext list = none.with(R::ListElements);
    EXPECT_TRUE(claimed_in_recovery(K::EndOfFile, list));
    EXPECT_TRUE(claimed_in_recovery(K::Rsqb, list));
    EXPECT_TRUE(claimed_in_recovery(K::Match, list));  // soft keywords start expressions
    EXPECT_FALSE(claimed_in_recovery(K::Rpar, list));
    // A `)` inside a list display among call arguments belongs to the call.
    EXPECT_TRUE(claimed_in_recovery(K::Rpar, list.with(R::Arguments)));
    // Tokens that end a list only through recovery count.
    EXPECT_TRUE(claimed_in_recovery(K::Newline, none.with(R::FStringElements)));
    EXPECT_TRUE(claimed_in_recovery(K::Colon, none.with(R::WithItemsParenthesized)));
    EXPECT_TRUE(claimed_in_recovery(K::Rarrow, none.with(R::FunctionParameters)));
    EXPECT_TRUE(claimed_in_recovery(K::Def, none.with(R::LambdaParameters)));
    EXPECT_TRUE(claimed_in_recovery(K::Lpar, none.with(R::TypeParams)));
    EXPECT_TRUE(claimed_in_recovery(K::Dedent, none.with(R::BlockStatements)));
    EXPECT_FALSE(claimed_in_recovery(K::Dedent, none.with(R::ModuleStatements)));
    EXPECT_TRUE(claimed_in_recovery(K::Def, none.with(R::ModuleStatements)));
    EXPECT_FALSE(claimed_in_recovery(K::Rbrace, none.with(R::TupleElementsParenthesized)));
    EXPECT_TRUE(claimed_in_recovery(K::Rbrace, none.with(R::TupleElementsUnparenthesized)));
}

// ---- The driver ----

TEST(Driver, EmptyModule) {
    Parser parser = make_parser("");
    Parsed<ast::Root> parsed = std::move(parser).parse();
    ASSERT_TRUE(parsed.root().is<ast::RootModule>());
    EXPECT_TRUE(parsed.root().as<ast::RootModule>()->body.empty());
    EXPECT_EQ(parsed.root().range(), TextRange(TextSize(0), TextSize(0)));
    EXPECT_TRUE(parsed.tokens().empty());
    EXPECT_TRUE(parsed.is_valid());
}

TEST(Driver, ModuleRangeIsTheWholeText) {
    Parser parser = make_parser("x\n\n# c\n");
    Parsed<ast::Root> parsed = std::move(parser).parse();
    EXPECT_EQ(parsed.root().range(), TextRange(TextSize(0), TextSize(7)));
    EXPECT_NE(parsed.tokens().back().kind, K::EndOfFile);
}

TEST(Driver, LexicalErrorWinsAtTheSameStart) {
    // `$` is a lexical error; the parser's own error at the same token is dropped.
    auto outcome = parse_text("a + $");
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Got unexpected token $ @4..5"}));
}

TEST(Driver, ErrorsAreMergedByStart) {
    // Parse errors before, at (dropped: the trailing token is the lexer's `$`) and after
    // lexical errors.
    auto outcome = parse_text("f(a b) $ 'x");
    EXPECT_EQ(outcome.errors,
              (std::vector<std::string>{"Expected `,`, found identifier @4..5",
                                        "Got unexpected token $ @7..8",
                                        "missing closing quote in string literal @9..11"}))
        << ::testing::PrintToString(outcome.errors);
    auto tail = parse_text("$\nf(a b)\n", Mode::Module);
    EXPECT_EQ(tail.errors, (std::vector<std::string>{"Got unexpected token $ @0..1",
                                                     "Expected a statement @1..2",
                                                     "Expected `,`, found identifier @6..7"}))
        << ::testing::PrintToString(tail.errors);
}

TEST(Driver, NarrowingToTheOtherRootGivesNothing) {
    Parser expression = make_parser("x", Mode::Expression);
    EXPECT_FALSE(std::move(expression).parse().try_into_module().has_value());
    Parser module = make_parser("x", Mode::Module);
    EXPECT_FALSE(std::move(module).parse().try_into_expression().has_value());
}

// ---- Modes ----

TEST(Modes, ExpressionRoots) {
    struct Case {
        const char* source;
        Mode mode;
        const char* dump;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"1 2", Mode::Expression, "Constant(value=1)", {"Unexpected token at the end of an expression @2..3"}},
        {"a\n", Mode::Expression, "Name(id='a', ctx=Load())", {}},
        {"a\nb", Mode::Expression, "Name(id='a', ctx=Load())", {"Unexpected token at the end of an expression @2..3"}},
        {"a +\nb", Mode::ParenthesizedExpression,
         "BinOp(left=Name(id='a', ctx=Load()), op=Add(), right=Name(id='b', ctx=Load()))", {}},
        {"a, b", Mode::Expression, "Tuple(elts=[Name(id='a', ctx=Load()), Name(id='b', ctx=Load())], ctx=Load())", {}},
        {") x", Mode::Expression, "Name(id='', ctx=Invalid())", {"Expected an expression @0..1"}},
        {"x )", Mode::Expression, "Name(id='x', ctx=Load())", {"Unexpected token at the end of an expression @2..3"}},
    };
    for (const Case& c : cases) {
        auto outcome = parse_text(c.source, c.mode);
        EXPECT_EQ(outcome.dump, c.dump) << c.source;
        EXPECT_EQ(outcome.errors, c.errors) << c.source;
    }
}

TEST(Modes, ExpressionRootRange) {
    Parser parser = make_parser("  a + b  \n", Mode::ParenthesizedExpression);
    Parsed<ast::Root> parsed = std::move(parser).parse();
    EXPECT_EQ(parsed.root().range(), TextRange(TextSize(2), TextSize(10)));
}

// ---- Entry points ----

TEST(EntryPoints, ModuleReturnsTheFirstError) {
    auto result = parse_module("a b\nc )\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(testing::error_text(result.error()),
              "Simple statements must be separated by newlines or semicolons @2..3");
    auto ok = parse_module("");
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(ok->syntax().body.empty());
}

TEST(EntryPoints, ExpressionInRangeSeesOnlyItsRange) {
    std::string_view source = "x + 1";
    auto result = parse_expression_in_range(source, TextRange(TextSize(0), TextSize(1)));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->syntax().body.is<ast::ExprName>());
    EXPECT_EQ(result->syntax().body.range(), TextRange(TextSize(0), TextSize(1)));

    std::string_view longer = "call(name)";
    auto name = parse_expression_in_range(longer, TextRange(TextSize(5), TextSize(9)));
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->syntax().body.range(), TextRange(TextSize(5), TextSize(9)));
}

TEST(EntryPoints, UnsupportedSyntaxAloneIsValid) {
    // Walrus needs 3.8, the entries target 3.11: nothing; a t-string needs 3.14.
    std::string_view source = "t'x'";
    auto result = parse_expression_in_range(source, TextRange(TextSize(0), TextSize(4)));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->unsupported_syntax_errors().size(), 1u);
    EXPECT_EQ(result->unsupported_syntax_errors()[0].message(),
              "Cannot use t-strings on Python 3.11 (syntax was added in Python 3.14)");
}

TEST(EntryPoints, AnnotationContent) {
    struct Case {
        std::string_view source;
        const char* dump;
    };
    const Case cases[] = {
        {"'int'", "Name(id='int', ctx=Load())"},
        {"u'int'", "Name(id='int', ctx=Load())"},
        {"'''List[\n int]'''", "Subscript(value=Name(id='List', ctx=Load()), slice=Name(id='int', ctx=Load()), ctx=Load())"},
    };
    for (const Case& c : cases) {
        Parser parser(c.source, ParseOptions{Mode::Expression, {3, 11}});
        auto parsed = std::move(parser).parse().try_into_expression();
        ASSERT_TRUE(parsed.has_value());
        const auto* literal = parsed->syntax().body.as<ast::ExprStringLiteral>();
        auto result = parse_annotation_text(c.source, literal->value.parts()[0]);
        ASSERT_TRUE(result.has_value()) << c.source << ": " << result.error().message();
        EXPECT_EQ(testing::parse_text(std::string(result->syntax().body.range().slice(c.source)),
                                      Mode::ParenthesizedExpression)
                      .dump,
                  c.dump);
    }
    // An unclosed literal: its content runs to the literal's end.
    std::string_view unclosed = "'int";
    Parser parser(unclosed, ParseOptions{Mode::Expression, {3, 11}});
    auto parsed = std::move(parser).parse().try_into_expression();
    const auto* literal = parsed->syntax().body.as<ast::ExprStringLiteral>();
    auto result = parse_annotation_text(unclosed, literal->value.parts()[0]);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->syntax().body.range(), TextRange(TextSize(1), TextSize(4)));
}

}  // namespace
}  // namespace yarl::parser

namespace yarl::parser {
namespace {

// ---- List loops ----

struct IdentifierListCase {
    const char* source;
    std::vector<std::string> names;
    std::vector<std::string> errors;
    bool in_module = false;  // parsed inside a module's statement list
};

TEST(ListLoops, IdentifierLists) {
    const IdentifierListCase cases[] = {
        {"a, b\n", {"a", "b"}, {}},
        {"a b\n", {"a", "b"}, {"Expected `,`, found identifier @2..3"}},
        {"a,\n", {"a"}, {"Trailing comma not allowed @1..2"}},
        {", a\n", {"a"}, {"Expected an identifier @0..1"}},
        {",\n", {}, {"Expected an identifier @0..1"}},
        {"match, type\n", {"match", "type"}, {}},
        {"a ) b\n", {"a", "b"}, {"Expected `,`, found `)` @2..3"}},
        {"a if x: pass\n", {"a"}, {}, true},
        {"a if x: pass\n", {"a", "x"},
         {"Expected `,`, found `if` @2..4", "Expected `,`, found `:` @6..7", "Expected `,`, found `pass` @8..12"}},
    };
    for (const IdentifierListCase& c : cases) {
        Parser parser(c.source, ParseOptions{Mode::Module, {3, 14}});
        if (c.in_module) parser.set_recovery_context(RecoveryContext().with(RecoveryContextKind::ModuleStatements));
        std::vector<std::string> names;
        for (const ast::Identifier& id : parser.parse_identifier_list()) names.emplace_back(id.id.as_str());
        std::vector<std::string> errors;
        for (const ParseError& e : parser.errors()) errors.push_back(testing::error_text(e));
        EXPECT_EQ(names, c.names) << c.source;
        EXPECT_EQ(errors, c.errors) << c.source;
    }
}

TEST(ListLoops, StrayIndentationIsSkippedWithItsDedent) {
    auto outcome = parse_text("x\n    y\nz\n", Mode::Module);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Unexpected indentation @2..6"}));
    EXPECT_EQ(outcome.dump, "Name(id='x', ctx=Load())\nName(id='y', ctx=Load())\nName(id='z', ctx=Load())");
}

TEST(ListLoops, EndOfFileEndsEveryList) {
    // Lists nested five deep, all open at the end: one error, from the lexer.
    auto outcome = parse_text("f([{a: (b, [c", Mode::Expression);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"unexpected EOF while parsing @13..13"}));
}

TEST(ListLoops, StatementListErrors) {
    auto outcome = parse_text(")\nx\n", Mode::Module);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Expected a statement @0..1", "Expected a statement @1..2"}));
    EXPECT_EQ(outcome.dump, "Name(id='x', ctx=Load())");
}

}  // namespace
}  // namespace yarl::parser
