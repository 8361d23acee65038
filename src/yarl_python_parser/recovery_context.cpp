#include "yarl_python_parser/recovery_context.h"

#include <array>

namespace yarl::parser {

namespace {

using K = TokenKind;
using namespace token_sets;

constexpr RecoveryKindSets sets(TokenSet start, TokenSet ends, TokenSet extra_claims = {}) {
    return RecoveryKindSets{start, ends, start | ends | extra_claims};
}

constexpr TokenSet kTypeParamStart = TokenSet{K::Identifier, K::Star, K::DoubleStar} | kKeywords;
constexpr TokenSet kImportFromStart = TokenSet{K::Identifier, K::Star} | kSoftKeywords;
constexpr TokenSet kImportFromEnd{K::Newline, K::Rpar, K::Semi};
constexpr TokenSet kNameStart = TokenSet{K::Identifier} | kSoftKeywords;
constexpr TokenSet kParameterStart =
    TokenSet{K::Identifier, K::Star, K::Slash, K::DoubleStar} | kSoftKeywords;
constexpr TokenSet kParameterRecovery = kCompoundStatementStart | TokenSet{K::Rarrow};

constexpr std::array<RecoveryKindSets, 32> kSets = {
    sets(kStatementStart, {}),                                     // ModuleStatements
    sets(kStatementStart, {K::Dedent}),                            // BlockStatements
    sets({K::Elif}, {K::Else}),                                    // Elif
    sets({K::Except}, {K::Else, K::Finally}),                      // Except
    sets({K::Equal}, {K::Newline, K::Semi}),                       // AssignmentTargets
    sets(kTypeParamStart, {K::Rsqb}, {K::Newline, K::Lpar, K::Colon, K::Equal}),  // TypeParams
    sets(kImportFromStart, kImportFromEnd),                        // ImportFromAsNames (...)
    sets(kImportFromStart, kImportFromEnd),                        // ImportFromAsNames bare
    sets(kNameStart, {K::Newline, K::Semi}),                       // ImportNames
    sets(kExpressionStart | TokenSet{K::Colon}, {K::Rsqb}),        // Slices
    sets(kExpressionStart, {K::Rsqb}),                             // ListElements
    sets(kExpressionStart, {K::Rbrace}),                           // SetElements
    sets(kExpressionStart, {K::Rbrace}),                           // DictElements
    sets(kExpressionStart, {K::Rpar}),                             // TupleElementsParenthesized
    sets(kExpressionStart, kBareTupleEnd),                         // TupleElementsUnparenthesized
    sets(kPatternStart, {K::Colon, K::If}),                        // SequenceMatchPattern
    sets(kPatternStart, {K::Rsqb}),                                // SequenceMatchPatternList
    sets(kPatternStart, {K::Rpar}),                                // SequenceMatchPatternTuple
    sets(kMappingKeyStart | TokenSet{K::Star}, {K::Rbrace}),       // MatchPatternMapping
    sets(kPatternStart, {K::Rpar}),                                // MatchPatternClassArguments
    sets(kExpressionStart, {K::Rpar}),                             // Arguments
    sets(kExpressionStart, {K::Newline, K::Semi}),                 // DeleteTargets
    sets(kNameStart, {K::Newline, K::Semi}),                       // Identifiers
    sets(kParameterStart, {K::Rpar}, kParameterRecovery),          // FunctionParameters
    sets(kParameterStart, {K::Colon}, kParameterRecovery),         // LambdaParameters
    sets(kExpressionStart, {K::Rpar}, {K::Colon}),                 // WithItemsParenthesized
    sets(kExpressionStart, {K::Colon}),                            // WithItems (expr)
    sets(kExpressionStart, {K::Colon}, {K::Newline}),              // WithItemsUnparenthesized
    sets({K::Lbrace, K::FStringMiddle}, {K::FStringEnd}, {K::Newline}),
    sets({K::Lbrace, K::TStringMiddle}, {K::TStringEnd}, {K::Newline}),
    sets({K::Lbrace, K::FStringMiddle}, {K::Rbrace}, {K::Newline}),
    sets({K::Lbrace, K::TStringMiddle}, {K::Rbrace}, {K::Newline}),
};

}  // namespace

const RecoveryKindSets& recovery_kind_sets(RecoveryContextKind kind) noexcept {
    return kSets[static_cast<unsigned>(kind)];
}

ParseErrorType list_token_error(RecoveryContextKind kind, TokenKind found) {
    using R = RecoveryContextKind;
    auto other = [](std::string_view text) { return ParseErrorType::other(std::string(text)); };
    switch (kind) {
        case R::ModuleStatements:
        case R::BlockStatements:
            if (found == K::Indent) return ParseErrorTag::UnexpectedIndentation;
            return other("Expected a statement");
        case R::Elif:
            return other("Expected an `elif` or `else` clause, or the end of the `if` statement.");
        case R::Except:
            return other(
                "Expected an `except` or `finally` clause or the end of the `try` statement.");
        case R::AssignmentTargets:
            if (ast::is_keyword(found))
                return other("The keyword is not allowed as a variable declaration name");
            return other("Expected an assignment target");
        case R::TypeParams:
            return other("Expected a type parameter or the end of the type parameter list");
        case R::ImportFromAsNamesParenthesized: return other("Expected an import name or a ')'");
        case R::ImportFromAsNamesUnparenthesized:
        case R::ImportNames: return other("Expected an import name");
        case R::Slices: return other("Expected an expression or the end of the slice list");
        case R::ListElements: return other("Expected an expression or a ']'");
        case R::SetElements:
        case R::DictElements: return other("Expected an expression or a '}'");
        case R::TupleElementsParenthesized: return other("Expected an expression or a ')'");
        case R::TupleElementsUnparenthesized: return other("Expected an expression");
        case R::SequenceMatchPattern:
        case R::SequenceMatchPatternList:
        case R::SequenceMatchPatternTuple:
            return other("Expected a pattern or the end of the sequence pattern");
        case R::MatchPatternMapping:
            return other("Expected a mapping pattern or the end of the mapping pattern");
        case R::MatchPatternClassArguments: return other("Expected a pattern or a ')'");
        case R::Arguments: return other("Expected an expression or a ')'");
        case R::DeleteTargets: return other("Expected a delete target");
        case R::Identifiers: return other("Expected an identifier");
        case R::FunctionParameters:
        case R::LambdaParameters:
            return other("Expected a parameter or the end of the parameter list");
        case R::WithItemsParenthesized: return other("Expected an expression or a ')'");
        case R::WithItemsParenthesizedExpression:
        case R::WithItemsUnparenthesized:
            return other("Expected an expression or the end of the with item list");
        case R::FStringElements: return other("Expected an element of or the end of the f-string");
        case R::TStringElements: return other("Expected an element of or the end of the t-string");
        case R::FStringElementsInFormatSpec: return other("Expected an f-string element or a '}'");
        case R::TStringElementsInFormatSpec: return other("Expected an t-string element or a '}'");
    }
    ORVIK_UNREACHABLE("unknown list kind");
}

bool claimed_in_recovery(TokenKind found, RecoveryContext context) noexcept {
    if (context.is_empty()) return false;
    if (found == K::EndOfFile) return true;
    for (uint32_t bits = context.bits(); bits != 0; bits &= bits - 1) {
        auto kind = static_cast<RecoveryContextKind>(std::countr_zero(bits));
        if (kSets[static_cast<unsigned>(kind)].claims.contains(found)) return true;
    }
    return false;
}

}  // namespace yarl::parser
