#include "yarl_python_parser/parse_error.h"

#include <fmt/format.h>

namespace yarl::parser {

using ast::Expr;
using ast::NodeKind;

std::string ParseErrorType::message() const {
    switch (tag_) {
        case ParseErrorTag::OtherError: return text_;
        case ParseErrorTag::StaticTextError: return std::string(static_text_);
        case ParseErrorTag::EmptySlice: return "Expected index or slice expression";
        case ParseErrorTag::EmptyGlobalNames: return "Global statement must have at least one name";
        case ParseErrorTag::EmptyNonlocalNames:
            return "Nonlocal statement must have at least one name";
        case ParseErrorTag::EmptyDeleteTargets:
            return "Delete statement must have at least one target";
        case ParseErrorTag::EmptyImportNames:
            return "Expected one or more symbol names after import";
        case ParseErrorTag::EmptyTypeParams: return "Type parameter list cannot be empty";
        case ParseErrorTag::UnparenthesizedNamedExpression:
            return "Unparenthesized named expression cannot be used here";
        case ParseErrorTag::UnparenthesizedTupleExpression:
            return "Unparenthesized tuple expression cannot be used here";
        case ParseErrorTag::UnparenthesizedGeneratorExpression:
            return "Unparenthesized generator expression cannot be used here";
        case ParseErrorTag::InvalidLambdaExpressionUsage:
            return "Lambda expression cannot be used here";
        case ParseErrorTag::InvalidYieldExpressionUsage:
            return "Yield expression cannot be used here";
        case ParseErrorTag::InvalidStarredExpressionUsage:
            return "Starred expression cannot be used here";
        case ParseErrorTag::InvalidStarPatternUsage: return "Star pattern cannot be used here";
        case ParseErrorTag::InvalidUnderscoreTarget: return "cannot use '_' as a target";
        case ParseErrorTag::ParameterAfterVarKeywordParameter:
            return "Parameter cannot follow var-keyword parameter";
        case ParseErrorTag::NonDefaultParameterAfterDefault:
            return "Parameter without a default cannot follow a parameter with a default";
        case ParseErrorTag::VarParameterWithDefault:
            return "Parameter with `*` or `**` cannot have default value";
        case ParseErrorTag::InvalidAssignmentTarget: return "Invalid assignment target";
        case ParseErrorTag::InvalidNamedAssignmentTarget:
            return "Assignment expression target must be an identifier";
        case ParseErrorTag::InvalidAnnotatedAssignmentTarget:
            return "Invalid annotated assignment target";
        case ParseErrorTag::InvalidAugmentedAssignmentTarget:
            return "Invalid augmented assignment target";
        case ParseErrorTag::InvalidDeleteTarget: return "Invalid delete target";
        case ParseErrorTag::PositionalAfterKeywordArgument:
            return "Positional argument cannot follow keyword argument";
        case ParseErrorTag::PositionalAfterKeywordUnpacking:
            return "Positional argument cannot follow keyword argument unpacking";
        case ParseErrorTag::InvalidArgumentUnpackingOrder:
            return "Iterable argument unpacking cannot follow keyword argument unpacking";
        case ParseErrorTag::IterableUnpackingInComprehension:
            return "Iterable unpacking cannot be used in a comprehension";
        case ParseErrorTag::SimpleStatementsOnSameLine:
            return "Simple statements must be separated by newlines or semicolons";
        case ParseErrorTag::SimpleAndCompoundStatementOnSameLine:
            return "Compound statements are not allowed on the same line as simple statements";
        case ParseErrorTag::ExpectedKeywordParameter:
            return "Expected one or more keyword parameter after `*` separator";
        case ParseErrorTag::ExpectedRealNumber:
            return "Expected a real number in complex literal pattern";
        case ParseErrorTag::ExpectedImaginaryNumber:
            return "Expected an imaginary number in complex literal pattern";
        case ParseErrorTag::ExpectedExpression: return "Expected an expression";
        case ParseErrorTag::ExpectedToken:
            return fmt::format("Expected {}, found {}", ast::display_text(expected_),
                               ast::display_text(found_));
        case ParseErrorTag::UnexpectedIndentation: return "Unexpected indentation";
        case ParseErrorTag::UnexpectedTokenAfterAsync:
            return fmt::format("Expected `def`, `with` or `for` to follow `async`, found {}",
                               ast::display_text(found_));
        case ParseErrorTag::UnexpectedIpythonEscapeCommand:
            return "IPython escape commands are only allowed in `Mode::Ipython`";
        case ParseErrorTag::UnexpectedExpressionToken:
            return "Unexpected token at the end of an expression";
        case ParseErrorTag::FStringError:
            return fmt::format("f-string: {}", interpolation_error_message(interpolation_));
        case ParseErrorTag::TStringError:
            return fmt::format("t-string: {}", interpolation_error_message(interpolation_));
        case ParseErrorTag::Lexical: return lexical_.message();
    }
    return {};
}

namespace {

std::string_view unsupported_base_message(const UnsupportedSyntaxError& e) {
    switch (e.kind) {
        case UnsupportedSyntaxKind::Match: return "Cannot use `match` statement";
        case UnsupportedSyntaxKind::Walrus: return "Cannot use named assignment expression (`:=`)";
        case UnsupportedSyntaxKind::ExceptStar: return "Cannot use `except*`";
        case UnsupportedSyntaxKind::UnparenthesizedNamedExpression:
            switch (static_cast<UnparenthesizedNamedExpressionContext>(e.sub_kind)) {
                case UnparenthesizedNamedExpressionContext::SequenceIndex:
                    return "Cannot use unparenthesized assignment expression in a sequence index";
                case UnparenthesizedNamedExpressionContext::SetLiteral:
                    return "Cannot use unparenthesized assignment expression as an element in a "
                           "set literal";
                case UnparenthesizedNamedExpressionContext::SetComprehension:
                    return "Cannot use unparenthesized assignment expression as an element in a "
                           "set comprehension";
            }
            break;
        case UnsupportedSyntaxKind::ParenthesizedKeywordArgumentName:
            return "Cannot use parenthesized keyword argument name";
        case UnsupportedSyntaxKind::StarTuple:
            return static_cast<StarTupleContext>(e.sub_kind) == StarTupleContext::Return
                       ? "Cannot use iterable unpacking in return statements"
                       : "Cannot use iterable unpacking in yield expressions";
        case UnsupportedSyntaxKind::RelaxedDecorator: break;  // composed by the caller
        case UnsupportedSyntaxKind::PositionalOnlyParameter:
            return "Cannot use positional-only parameter separator";
        case UnsupportedSyntaxKind::TypeParameterList: return "Cannot use type parameter lists";
        case UnsupportedSyntaxKind::LazyImportStatement: return "Cannot use `lazy` import statement";
        case UnsupportedSyntaxKind::TypeAliasStatement: return "Cannot use `type` alias statement";
        case UnsupportedSyntaxKind::TypeParamDefault:
            return "Cannot set default type for a type parameter";
        case UnsupportedSyntaxKind::FStringSyntax:
            switch (static_cast<FStringFieldSyntax>(e.sub_kind)) {
                case FStringFieldSyntax::BackslashInField:
                    return "Cannot use an escape sequence (backslash) in f-strings";
                case FStringFieldSyntax::CommentInField: return "Cannot use comments in f-strings";
                case FStringFieldSyntax::LineBreakInField:
                    return "Cannot use line breaks in non-triple-quoted f-string replacement "
                           "fields";
                case FStringFieldSyntax::OuterQuoteInField:
                    return "Cannot reuse outer quote character in f-strings";
            }
            break;
        case UnsupportedSyntaxKind::ParenthesizedContextManager:
            return "Cannot use parentheses within a `with` statement";
        case UnsupportedSyntaxKind::StarExpressionInIndex:
            return "Cannot use star expression in index";
        case UnsupportedSyntaxKind::StarAnnotation: return "Cannot use star annotation";
        case UnsupportedSyntaxKind::UnpackingInComprehension:
            switch (static_cast<ComprehensionKind>(e.sub_kind)) {
                case ComprehensionKind::ListComprehension:
                    return "Cannot use iterable unpacking in a list comprehension";
                case ComprehensionKind::SetComprehension:
                    return "Cannot use iterable unpacking in a set comprehension";
                case ComprehensionKind::GeneratorExpression:
                    return "Cannot use iterable unpacking in a generator expression";
                case ComprehensionKind::DictComprehension:
                    return "Cannot use dictionary unpacking in a dict comprehension";
            }
            break;
        case UnsupportedSyntaxKind::UnparenthesizedUnpackInFor:
            return "Cannot use iterable unpacking in `for` statements";
        case UnsupportedSyntaxKind::UnparenthesizedExceptionTypes:
            return "Multiple exception types must be parenthesized";
        case UnsupportedSyntaxKind::TemplateStrings: return "Cannot use t-strings";
        case UnsupportedSyntaxKind::UnaryPlusInLiteralPattern:
            return "Unary '+' is not allowed in a literal pattern";
    }
    return {};
}

}  // namespace

ast::PythonVersion UnsupportedSyntaxError::changed_in() const {
    switch (kind) {
        case UnsupportedSyntaxKind::Match: return {3, 10};
        case UnsupportedSyntaxKind::Walrus: return {3, 8};
        case UnsupportedSyntaxKind::ExceptStar: return {3, 11};
        case UnsupportedSyntaxKind::UnparenthesizedNamedExpression: return {3, 9};
        case UnsupportedSyntaxKind::ParenthesizedKeywordArgumentName: return {3, 8};
        case UnsupportedSyntaxKind::StarTuple: return {3, 8};
        case UnsupportedSyntaxKind::RelaxedDecorator: return {3, 9};
        case UnsupportedSyntaxKind::PositionalOnlyParameter: return {3, 8};
        case UnsupportedSyntaxKind::TypeParameterList: return {3, 12};
        case UnsupportedSyntaxKind::LazyImportStatement: return {3, 15};
        case UnsupportedSyntaxKind::TypeAliasStatement: return {3, 12};
        case UnsupportedSyntaxKind::TypeParamDefault: return {3, 13};
        case UnsupportedSyntaxKind::FStringSyntax: return {3, 12};
        case UnsupportedSyntaxKind::ParenthesizedContextManager: return {3, 9};
        case UnsupportedSyntaxKind::StarExpressionInIndex: return {3, 11};
        case UnsupportedSyntaxKind::StarAnnotation: return {3, 11};
        case UnsupportedSyntaxKind::UnpackingInComprehension: return {3, 15};
        case UnsupportedSyntaxKind::UnparenthesizedUnpackInFor: return {3, 9};
        case UnsupportedSyntaxKind::UnparenthesizedExceptionTypes: return {3, 14};
        case UnsupportedSyntaxKind::TemplateStrings: return {3, 14};
        case UnsupportedSyntaxKind::UnaryPlusInLiteralPattern: return {3, 15};
    }
    return {3, 0};
}

std::string UnsupportedSyntaxError::message() const {
    std::string change = fmt::format("{} in Python {}", was_removed() ? "removed" : "added",
                                     changed_in().to_string());
    std::string target = target_version.to_string();
    if (kind == UnsupportedSyntaxKind::RelaxedDecorator) {
        if (description) {
            return fmt::format(
                "Cannot use {} outside function call arguments in a decorator on Python {} "
                "(syntax was {})",
                *description, target, change);
        }
        return fmt::format(
            "Cannot use a call expression in a decorator on Python {} unless it is the "
            "top-level expression or it occurs in the argument list of a top-level call "
            "expression (relaxed decorator syntax was {})",
            target, change);
    }
    return fmt::format("{} on Python {} (syntax was {})", unsupported_base_message(*this), target,
                       change);
}

std::string_view clause_text(Clause clause) noexcept {
    switch (clause) {
        case Clause::If: return "`if` statement";
        case Clause::Else: return "`else` clause";
        case Clause::ElIf: return "`elif` clause";
        case Clause::For: return "`for` statement";
        case Clause::With: return "`with` statement";
        case Clause::Class: return "`class` definition";
        case Clause::While: return "`while` statement";
        case Clause::FunctionDef: return "function definition";
        case Clause::Case: return "`case` block";
        case Clause::Try: return "`try` statement";
        case Clause::Except: return "`except` clause";
        case Clause::Finally: return "`finally` clause";
    }
    return {};
}

std::optional<RelaxedDecoratorFinding> relaxed_decorator_description(Expr expr) {
    // Walk down an attribute chain to the object it starts from.
    while (const auto* attribute = expr.dyn<ast::ExprAttribute>()) expr = attribute->value;
    auto found = [&](std::optional<std::string_view> description) {
        return std::optional<RelaxedDecoratorFinding>(RelaxedDecoratorFinding{description, expr.range()});
    };
    switch (expr.kind()) {
        case NodeKind::ExprName: return std::nullopt;
        case NodeKind::ExprCall: return found(std::nullopt);
        case NodeKind::ExprNumberLiteral:
            switch (expr.as<ast::ExprNumberLiteral>()->value.kind()) {
                case ast::NumberValue::Kind::Int: return found("an int literal");
                case ast::NumberValue::Kind::Float: return found("a float literal");
                case ast::NumberValue::Kind::Complex: return found("a complex literal");
            }
            break;
        case NodeKind::ExprBoolOp: return found("boolean expression");
        case NodeKind::ExprNamed: return found("assignment expression");
        case NodeKind::ExprBinOp: return found("binary-operation expression");
        case NodeKind::ExprUnaryOp: return found("unary-operation expression");
        case NodeKind::ExprLambda: return found("lambda expression");
        case NodeKind::ExprIf: return found("conditional expression");
        case NodeKind::ExprDict: return found("a dict literal");
        case NodeKind::ExprSet: return found("a set literal");
        case NodeKind::ExprListComp: return found("a list comprehension");
        case NodeKind::ExprSetComp: return found("a set comprehension");
        case NodeKind::ExprDictComp: return found("a dict comprehension");
        case NodeKind::ExprGenerator: return found("generator expression");
        case NodeKind::ExprAwait: return found("`await` expression");
        case NodeKind::ExprYield: return found("`yield` expression");
        case NodeKind::ExprYieldFrom: return found("`yield from` expression");
        case NodeKind::ExprCompare: return found("comparison expression");
        case NodeKind::ExprFString: return found("f-string");
        case NodeKind::ExprTString: return found("t-string");
        case NodeKind::ExprStringLiteral: return found("a string literal");
        case NodeKind::ExprBytesLiteral: return found("a bytes literal");
        case NodeKind::ExprBooleanLiteral: return found("a boolean literal");
        case NodeKind::ExprNoneLiteral: return found("a `None` literal");
        case NodeKind::ExprEllipsisLiteral: return found("an ellipsis literal");
        case NodeKind::ExprSubscript: return found("subscript expression");
        case NodeKind::ExprStarred: return found("starred expression");
        case NodeKind::ExprList: return found("a list literal");
        case NodeKind::ExprTuple: return found("a tuple literal");
        case NodeKind::ExprSlice: return found("slice expression");
        case NodeKind::ExprIpyEscapeCommand: return found("IPython escape command");
        default: break;
    }
    ORVIK_UNREACHABLE("not an expression kind");
}

}  // namespace yarl::parser
