// The tokens of a parse, in source order, with lookups by offset and by range.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "yarl_python_ast/token.h"

namespace yarl::ast {

// The tokens touching an offset (Tokens::at_offset).
struct TokensAtOffset {
    enum class Kind : uint8_t { None, Single, Between };
    Kind kind = Kind::None;
    // Single: first. Between: first ends at the offset, second starts there.
    Token first{};
    Token second{};

    bool operator==(const TokensAtOffset&) const = default;
};

// Every token of a parse, trivia included. Ranges do not overlap and increase, so every
// lookup is a binary search returning a borrowed slice.
class Tokens {
public:
    Tokens() = default;
    explicit Tokens(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::span<const Token> all() const noexcept { return tokens_; }
    size_t size() const noexcept { return tokens_.size(); }
    bool empty() const noexcept { return tokens_.empty(); }
    const Token& operator[](size_t i) const noexcept { return tokens_[i]; }
    auto begin() const noexcept { return tokens_.begin(); }
    auto end() const noexcept { return tokens_.end(); }

    // From the first token that ends after the offset to the end. Fatal when that token
    // starts before the offset (the offset is inside it).
    std::span<const Token> after(TextSize offset) const;
    // From the start up to, excluding, the first token that starts at or after the offset.
    // Fatal when the last returned token ends after the offset.
    std::span<const Token> before(TextSize offset) const;
    // The tokens inside the range; fatal when the range cuts a token.
    std::span<const Token> in_range(TextRange range) const;
    // The token or the two adjacent tokens touching the offset.
    TokensAtOffset at_offset(TextSize offset) const;
    // The tokens before the offset and those from it on; fatal when the offset cuts a token.
    std::pair<std::span<const Token>, std::span<const Token>> split_at(TextSize offset) const;

private:
    std::vector<Token> tokens_;
};

}  // namespace yarl::ast
