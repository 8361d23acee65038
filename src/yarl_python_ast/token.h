// The token vocabulary shared by the lexer, the parser and every reader of a parse result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "yarl_text_size/text_size.h"

namespace yarl::ast {

// One byte; the numbering is fixed (token sets are bit masks indexed by it).
enum class TokenKind : uint8_t {
#define YARL_TOKEN_KIND(name, display) name,
#define YARL_TOKEN_TEXT(name, text) name,
#include "yarl_python_ast/token_kinds.def"
#undef YARL_TOKEN_KIND
#undef YARL_TOKEN_TEXT
};

inline constexpr unsigned kTokenKindCount = static_cast<unsigned>(TokenKind::Unknown) + 1;
static_assert(kTokenKindCount == 107);
static_assert(static_cast<unsigned>(TokenKind::Question) == 18);
static_assert(static_cast<unsigned>(TokenKind::And) == 67);
static_assert(static_cast<unsigned>(TokenKind::Case) == 102);

// The kind's name as written in the enumeration ("Identifier", "DoubleStarEqual").
std::string_view debug_name(TokenKind kind) noexcept;
// The text used in syntax-error messages ("identifier", "`**=`", "`lambda`").
std::string_view display_text(TokenKind kind) noexcept;
// The source text of an operator, delimiter or keyword; empty for the other kinds.
std::string_view source_text(TokenKind kind) noexcept;

constexpr bool is_trivia(TokenKind kind) noexcept {
    return kind == TokenKind::Comment || kind == TokenKind::NonLogicalNewline;
}
constexpr bool is_keyword(TokenKind kind) noexcept {
    return kind >= TokenKind::And && kind <= TokenKind::Type;
}
constexpr bool is_soft_keyword(TokenKind kind) noexcept {
    return kind >= TokenKind::Case && kind <= TokenKind::Type;
}
constexpr bool is_operator(TokenKind kind) noexcept {
    return kind >= TokenKind::Question && kind <= TokenKind::Ellipsis;
}
constexpr bool is_opening_bracket(TokenKind kind) noexcept {
    return kind == TokenKind::Lpar || kind == TokenKind::Lsqb || kind == TokenKind::Lbrace;
}
constexpr bool is_closing_bracket(TokenKind kind) noexcept {
    return kind == TokenKind::Rpar || kind == TokenKind::Rsqb || kind == TokenKind::Rbrace;
}

// How a string-like token was written, split from its flags (TokenFlags::prefix).
enum class StringKind : uint8_t { Plain, Bytes, FString, TString };
enum class RawState : uint8_t { None, RawLower, RawUpper, Unicode };

struct StringPrefix {
    StringKind kind = StringKind::Plain;
    RawState raw = RawState::None;

    // The canonical prefix text: "", "r", "R", "u", "b", "rb", "Rb", "f", "rf", "Rf", "t", ...
    // (the kind letter always lower case, after the r or R).
    std::string_view text() const noexcept;
    constexpr bool operator==(const StringPrefix&) const = default;
};

// 16 bits of facts about a token: quotes and prefix of strings, non-ASCII identifiers.
class TokenFlags {
public:
    static const TokenFlags DOUBLE_QUOTES;
    static const TokenFlags TRIPLE_QUOTED_STRING;
    static const TokenFlags UNICODE_STRING;
    static const TokenFlags BYTE_STRING;
    static const TokenFlags F_STRING;
    static const TokenFlags T_STRING;
    static const TokenFlags RAW_STRING_LOWERCASE;
    static const TokenFlags RAW_STRING_UPPERCASE;
    static const TokenFlags UNCLOSED_STRING;
    static const TokenFlags NON_ASCII_IDENTIFIER;
    static const TokenFlags RAW_STRING;

    constexpr TokenFlags() = default;
    constexpr explicit TokenFlags(uint16_t bits) : bits_(bits) {}

    constexpr uint16_t bits() const noexcept { return bits_; }
    constexpr bool is_empty() const noexcept { return bits_ == 0; }
    // Every bit of other is set.
    constexpr bool contains(TokenFlags other) const noexcept {
        return (bits_ & other.bits_) == other.bits_;
    }
    // Some bit of other is set.
    constexpr bool intersects(TokenFlags other) const noexcept {
        return (bits_ & other.bits_) != 0;
    }
    constexpr TokenFlags operator|(TokenFlags other) const noexcept {
        return TokenFlags(static_cast<uint16_t>(bits_ | other.bits_));
    }
    constexpr TokenFlags operator&(TokenFlags other) const noexcept {
        return TokenFlags(static_cast<uint16_t>(bits_ & other.bits_));
    }
    constexpr TokenFlags without(TokenFlags other) const noexcept {
        return TokenFlags(static_cast<uint16_t>(bits_ & ~other.bits_));
    }
    constexpr TokenFlags& operator|=(TokenFlags other) noexcept {
        bits_ = static_cast<uint16_t>(bits_ | other.bits_);
        return *this;
    }
    constexpr bool operator==(const TokenFlags&) const = default;

    // The string kind (f-string, else t-string, else bytes, else plain) and the raw state
    // (r, else R, else u for a plain string, else none).
    StringPrefix prefix() const noexcept;
    constexpr bool is_interpolated_string() const noexcept {
        return (bits_ & 0x030) != 0;
    }
    constexpr bool is_triple_quoted() const noexcept { return (bits_ & 0x002) != 0; }
    constexpr char quote_char() const noexcept { return (bits_ & 0x001) ? '"' : '\''; }

    // The set flags by name in table order, joined by " | " ("DOUBLE_QUOTES | F_STRING").
    std::string names() const;

private:
    uint16_t bits_ = 0;
};

inline constexpr TokenFlags TokenFlags::DOUBLE_QUOTES{0x001};
inline constexpr TokenFlags TokenFlags::TRIPLE_QUOTED_STRING{0x002};
inline constexpr TokenFlags TokenFlags::UNICODE_STRING{0x004};
inline constexpr TokenFlags TokenFlags::BYTE_STRING{0x008};
inline constexpr TokenFlags TokenFlags::F_STRING{0x010};
inline constexpr TokenFlags TokenFlags::T_STRING{0x020};
inline constexpr TokenFlags TokenFlags::RAW_STRING_LOWERCASE{0x040};
inline constexpr TokenFlags TokenFlags::RAW_STRING_UPPERCASE{0x080};
inline constexpr TokenFlags TokenFlags::UNCLOSED_STRING{0x100};
inline constexpr TokenFlags TokenFlags::NON_ASCII_IDENTIFIER{0x200};
inline constexpr TokenFlags TokenFlags::RAW_STRING{0x0C0};

// One token of a parse: a plain value, copied freely.
struct Token {
    TextRange range;
    TokenFlags flags;
    TokenKind kind = TokenKind::EndOfFile;

    constexpr bool operator==(const Token&) const = default;
};
static_assert(sizeof(Token) == 12);

// "Identifier 4..7", "String 0..6 (flags = DOUBLE_QUOTES | TRIPLE_QUOTED_STRING)".
std::string to_debug_string(const Token& token);

}  // namespace yarl::ast
