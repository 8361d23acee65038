// Sets of token kinds as one 128-bit mask (bit n for the kind numbered n): membership is a
// single bit test, and the sets the grammar tests are constants.
#pragma once

#include <initializer_list>

#include "yarl_python_ast/token.h"

namespace yarl::parser {

class TokenSet {
public:
    constexpr TokenSet() = default;
    constexpr TokenSet(std::initializer_list<ast::TokenKind> kinds) {
        for (ast::TokenKind kind : kinds) bits_ |= bit(kind);
    }

    constexpr bool contains(ast::TokenKind kind) const noexcept { return (bits_ & bit(kind)) != 0; }
    constexpr TokenSet operator|(TokenSet other) const noexcept { return from_bits(bits_ | other.bits_); }
    constexpr TokenSet operator-(TokenSet other) const noexcept { return from_bits(bits_ & ~other.bits_); }
    constexpr bool operator==(const TokenSet&) const = default;

private:
    static constexpr __uint128_t bit(ast::TokenKind kind) noexcept {
        return __uint128_t{1} << static_cast<unsigned>(kind);
    }
    static constexpr TokenSet from_bits(__uint128_t bits) noexcept {
        TokenSet s;
        s.bits_ = bits;
        return s;
    }
    __uint128_t bits_ = 0;
};

namespace token_sets {

using K = ast::TokenKind;

inline constexpr TokenSet kSoftKeywords{K::Case, K::Lazy, K::Match, K::Type};

// Tokens that can begin an expression (the soft keywords, which may be names, included).
inline constexpr TokenSet kExpressionStart =
    TokenSet{K::Identifier, K::Int,    K::Float,    K::Complex, K::String,     K::FStringStart,
             K::TStringStart, K::IpyEscapeCommand, K::Lpar, K::Lsqb,    K::Plus,       K::Minus,
             K::Star,       K::Lbrace, K::Tilde,    K::DoubleStar, K::Ellipsis, K::Await,
             K::False,      K::Lambda, K::None,     K::Not,     K::True,       K::Yield} |
    kSoftKeywords;

inline constexpr TokenSet kStatementStart =
    kExpressionStart | TokenSet{K::At,     K::Assert, K::Async,  K::Break,    K::Class,
                                K::Continue, K::Def, K::Del,    K::For,      K::From,
                                K::Global, K::If,     K::Import, K::Nonlocal, K::Pass,
                                K::Raise,  K::Return, K::Try,    K::While,    K::With};

inline constexpr TokenSet kPatternStart =
    TokenSet{K::Identifier, K::Int,  K::Float, K::Complex, K::String, K::Lpar, K::Lsqb,
             K::Plus,       K::Minus, K::Star, K::Lbrace,  K::False,  K::None, K::True} |
    kSoftKeywords;

inline constexpr TokenSet kMappingKeyStart =
    TokenSet{K::Identifier, K::Int,  K::Float,      K::Complex, K::String, K::Plus,
             K::Minus,      K::DoubleStar, K::False, K::None,   K::True} |
    kSoftKeywords;

inline constexpr TokenSet kCompoundStatementStart{K::At,  K::Async, K::Class, K::Def,  K::For,
                                                  K::If,  K::Try,   K::While, K::With, K::Match};

// Tokens that end a tuple written without parentheses; after the first element of a display
// they also keep a missing comma from being reported.
inline constexpr TokenSet kBareTupleEnd{K::Newline, K::Dedent, K::EndOfFile, K::Exclamation,
                                        K::Rpar,    K::Rsqb,   K::Colon,     K::Semi,
                                        K::Equal,   K::Rbrace, K::As,        K::Async,
                                        K::Else,    K::For,    K::From,      K::If,
                                        K::In};

inline constexpr TokenSet kParameterListEnd{K::Rarrow, K::At,  K::Async, K::Class, K::Def, K::For,
                                            K::If,     K::Try, K::While, K::With,  K::Match};

inline constexpr TokenSet kKeywords = [] {
    TokenSet s;
    for (unsigned k = static_cast<unsigned>(K::And); k <= static_cast<unsigned>(K::Type); ++k)
        s = s | TokenSet{static_cast<K>(k)};
    return s;
}();

inline constexpr TokenSet kNewlineOrEnd{K::Newline, K::EndOfFile};

}  // namespace token_sets

}  // namespace yarl::parser
