// The kinds of list the grammar parses, and the recovery context: the set of list kinds open
// around the current position. A list that meets a token it cannot use asks whether an
// enclosing list claims it (then the inner list ends there) or skips it with an error.
#pragma once

#include <bit>
#include <cstdint>

#include "yarl_python_parser/parse_error.h"
#include "yarl_python_parser/token_set.h"

namespace yarl::parser {

// One kind per flag of the recovery context, in bit order.
enum class RecoveryContextKind : uint8_t {
    ModuleStatements = 0,
    BlockStatements = 1,
    Elif = 2,
    Except = 3,
    AssignmentTargets = 4,
    TypeParams = 5,
    ImportFromAsNamesParenthesized = 6,
    ImportFromAsNamesUnparenthesized = 7,
    ImportNames = 8,
    Slices = 9,
    ListElements = 10,
    SetElements = 11,
    DictElements = 12,
    TupleElementsParenthesized = 13,
    TupleElementsUnparenthesized = 14,
    SequenceMatchPattern = 15,
    SequenceMatchPatternList = 16,
    SequenceMatchPatternTuple = 17,
    MatchPatternMapping = 18,
    MatchPatternClassArguments = 19,
    Arguments = 20,
    DeleteTargets = 21,
    Identifiers = 22,
    FunctionParameters = 23,
    LambdaParameters = 24,
    WithItemsParenthesized = 25,
    WithItemsParenthesizedExpression = 26,
    WithItemsUnparenthesized = 27,
    FStringElements = 28,
    TStringElements = 29,
    FStringElementsInFormatSpec = 30,
    TStringElementsInFormatSpec = 31,
};

// What a list kind accepts as the start of an element, what ends it (end of file ends every
// list besides) and what it claims when an inner list asks (its element starts and enders,
// plus the tokens that end it only through recovery).
struct RecoveryKindSets {
    TokenSet element_start;
    TokenSet ends;
    TokenSet claims;
};
const RecoveryKindSets& recovery_kind_sets(RecoveryContextKind kind) noexcept;

inline bool is_list_element_start(RecoveryContextKind kind, TokenKind token) noexcept {
    return recovery_kind_sets(kind).element_start.contains(token);
}
inline bool is_list_terminator(RecoveryContextKind kind, TokenKind token) noexcept {
    return token == TokenKind::EndOfFile || recovery_kind_sets(kind).ends.contains(token);
}

// The error for a token that neither starts an element of the list nor ends it.
ParseErrorType list_token_error(RecoveryContextKind kind, TokenKind found);

// A set of list kinds: one 32-bit word.
class RecoveryContext {
public:
    constexpr RecoveryContext() = default;
    static constexpr uint32_t flag(RecoveryContextKind kind) noexcept {
        return uint32_t{1} << static_cast<unsigned>(kind);
    }
    constexpr RecoveryContext with(RecoveryContextKind kind) const noexcept {
        return from_bits(bits_ | flag(kind));
    }
    constexpr bool contains(RecoveryContextKind kind) const noexcept { return bits_ & flag(kind); }
    constexpr bool is_empty() const noexcept { return bits_ == 0; }
    constexpr uint32_t bits() const noexcept { return bits_; }
    static constexpr RecoveryContext from_bits(uint32_t bits) noexcept {
        RecoveryContext c;
        c.bits_ = bits;
        return c;
    }
    constexpr bool operator==(const RecoveryContext&) const = default;

private:
    uint32_t bits_ = 0;
};

// Whether some list of the context claims the token: never in an empty context; always at
// end of file; otherwise when the claims of one of the set kinds hold it.
bool claimed_in_recovery(TokenKind found, RecoveryContext context) noexcept;

}  // namespace yarl::parser
