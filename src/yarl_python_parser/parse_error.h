// The problems a parse reports: syntax errors (`ParseError`, lexical errors included once the
// parse is finished) and constructs the target Python version lacks (`UnsupportedSyntaxError`).
// Every kind displays a fixed text; those texts reach users unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yarl_python_ast/python_version.h"
#include "yarl_python_ast/token.h"
#include "yarl_python_ast/tree.h"
#include "yarl_python_parser/lexical_error.h"
#include "yarl_text_size/text_size.h"

namespace yarl::parser {

using ast::TokenKind;

// The kinds of syntax error, numbered as declared.
enum class ParseErrorTag : uint8_t {
    OtherError = 0,
    StaticTextError = 1,
    EmptySlice = 2,
    EmptyGlobalNames = 3,
    EmptyNonlocalNames = 4,
    EmptyDeleteTargets = 5,
    EmptyImportNames = 6,
    EmptyTypeParams = 7,
    UnparenthesizedNamedExpression = 8,
    UnparenthesizedTupleExpression = 9,
    UnparenthesizedGeneratorExpression = 10,
    InvalidLambdaExpressionUsage = 11,
    InvalidYieldExpressionUsage = 12,
    InvalidStarredExpressionUsage = 13,
    InvalidStarPatternUsage = 14,
    InvalidUnderscoreTarget = 15,
    ParameterAfterVarKeywordParameter = 16,
    NonDefaultParameterAfterDefault = 17,
    VarParameterWithDefault = 18,
    InvalidAssignmentTarget = 19,
    InvalidNamedAssignmentTarget = 20,
    InvalidAnnotatedAssignmentTarget = 21,
    InvalidAugmentedAssignmentTarget = 22,
    InvalidDeleteTarget = 23,
    PositionalAfterKeywordArgument = 24,
    PositionalAfterKeywordUnpacking = 25,
    InvalidArgumentUnpackingOrder = 26,
    IterableUnpackingInComprehension = 27,
    SimpleStatementsOnSameLine = 28,
    SimpleAndCompoundStatementOnSameLine = 29,
    ExpectedKeywordParameter = 30,
    ExpectedRealNumber = 31,
    ExpectedImaginaryNumber = 32,
    ExpectedExpression = 33,
    ExpectedToken = 34,
    UnexpectedIndentation = 35,
    UnexpectedTokenAfterAsync = 36,
    UnexpectedIpythonEscapeCommand = 37,
    UnexpectedExpressionToken = 38,
    FStringError = 39,
    TStringError = 40,
    Lexical = 41,
};

// A syntax error's kind with its payload. Only OtherError (its text) and Lexical (a lexical
// error that may carry a text) own memory.
class ParseErrorType {
public:
    ParseErrorType(ParseErrorTag tag) : tag_(tag) {}  // a kind without payload

    static ParseErrorType other(std::string text) {
        ParseErrorType t(ParseErrorTag::OtherError);
        t.text_ = std::move(text);
        return t;
    }
    static ParseErrorType static_text(std::string_view text) {
        ParseErrorType t(ParseErrorTag::StaticTextError);
        t.static_text_ = text;
        return t;
    }
    static ParseErrorType expected_token(TokenKind expected, TokenKind found) {
        ParseErrorType t(ParseErrorTag::ExpectedToken);
        t.expected_ = expected;
        t.found_ = found;
        return t;
    }
    static ParseErrorType unexpected_token_after_async(TokenKind found) {
        ParseErrorType t(ParseErrorTag::UnexpectedTokenAfterAsync);
        t.found_ = found;
        return t;
    }
    // FStringError or TStringError.
    static ParseErrorType interpolated(bool t_string, InterpolationErrorKind kind) {
        ParseErrorType t(t_string ? ParseErrorTag::TStringError : ParseErrorTag::FStringError);
        t.interpolation_ = kind;
        return t;
    }
    static ParseErrorType lexical(LexicalError error) {
        ParseErrorType t(ParseErrorTag::Lexical);
        t.lexical_ = std::move(error);
        return t;
    }

    ParseErrorTag tag() const noexcept { return tag_; }
    // The text of OtherError (empty for the other kinds).
    const std::string& text() const noexcept { return text_; }
    TokenKind expected() const noexcept { return expected_; }
    TokenKind found() const noexcept { return found_; }
    InterpolationErrorKind interpolation() const noexcept { return interpolation_; }
    const LexicalError& lexical_error() const noexcept { return lexical_; }

    // The text the error displays.
    std::string message() const;

    bool operator==(const ParseErrorType&) const = default;

private:
    ParseErrorTag tag_;
    TokenKind expected_ = TokenKind::Unknown;
    TokenKind found_ = TokenKind::Unknown;
    InterpolationErrorKind interpolation_ = InterpolationErrorKind::MissingClosingBrace;
    std::string text_;
    std::string_view static_text_;
    LexicalError lexical_;
};

// One syntax error and the range it points at.
struct ParseError {
    ParseErrorType error;
    TextRange range;

    std::string message() const { return error.message(); }
    bool operator==(const ParseError&) const = default;
};

// The constructs that a target version may lack, numbered as declared.
enum class UnsupportedSyntaxKind : uint8_t {
    Match = 0,
    Walrus = 1,
    ExceptStar = 2,
    UnparenthesizedNamedExpression = 3,  // sub-kinds: UnparenthesizedNamedExpressionContext
    ParenthesizedKeywordArgumentName = 4,
    StarTuple = 5,  // sub-kinds: StarTupleContext
    RelaxedDecorator = 6,  // with an optional description
    PositionalOnlyParameter = 7,
    TypeParameterList = 8,
    LazyImportStatement = 9,
    TypeAliasStatement = 10,
    TypeParamDefault = 11,
    FStringSyntax = 12,  // sub-kinds: FStringFieldSyntax
    ParenthesizedContextManager = 13,
    StarExpressionInIndex = 14,
    StarAnnotation = 15,
    UnpackingInComprehension = 16,  // sub-kinds: ComprehensionKind
    UnparenthesizedUnpackInFor = 17,
    UnparenthesizedExceptionTypes = 18,
    TemplateStrings = 19,
    UnaryPlusInLiteralPattern = 20,
};

enum class UnparenthesizedNamedExpressionContext : uint8_t {
    SequenceIndex = 0,
    SetLiteral = 1,
    SetComprehension = 2,
};
enum class StarTupleContext : uint8_t { Return = 0, Yield = 1 };
enum class FStringFieldSyntax : uint8_t {
    BackslashInField = 0,
    CommentInField = 1,
    LineBreakInField = 2,
    OuterQuoteInField = 3,
};
enum class ComprehensionKind : uint8_t {
    ListComprehension = 0,
    SetComprehension = 1,
    GeneratorExpression = 2,
    DictComprehension = 3,
};

struct UnsupportedSyntaxError {
    UnsupportedSyntaxKind kind;
    uint8_t sub_kind = 0;  // the kind's context, for the kinds that have one
    TextRange range;
    ast::PythonVersion target_version;
    // RelaxedDecorator only: what the decorator may not contain ("subscript expression").
    std::optional<std::string_view> description;

    // "Cannot use `match` statement on Python 3.9 (syntax was added in Python 3.10)".
    std::string message() const;
    // The version that added (or removed) the syntax, and whether it was removed.
    ast::PythonVersion changed_in() const;
    bool was_removed() const { return kind == UnsupportedSyntaxKind::ParenthesizedKeywordArgumentName; }

    bool operator==(const UnsupportedSyntaxError&) const = default;
};

// The compound-statement clauses named in "Expected an indented block after ..." messages.
enum class Clause : uint8_t {
    If = 0,
    Else = 1,
    ElIf = 2,
    For = 3,
    With = 4,
    Class = 5,
    While = 6,
    FunctionDef = 7,
    Case = 8,
    Try = 9,
    Except = 10,
    Finally = 11,
};
// "`if` statement", "function definition", ...
std::string_view clause_text(Clause clause) noexcept;

// What a decorator before Python 3.9 may not contain: nothing for a name or a dotted name;
// for a call, a result without description at the call; for anything else its description
// ("subscript expression") at its range. The first offending part of a chain is reported.
struct RelaxedDecoratorFinding {
    std::optional<std::string_view> description;
    TextRange range;
};
std::optional<RelaxedDecoratorFinding> relaxed_decorator_description(ast::Expr expr);

}  // namespace yarl::parser
