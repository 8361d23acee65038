#include "yarl_python_ast/tokens.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace yarl::ast {
namespace {

[[noreturn]] void inside_token(TextSize offset, const Token& token) {
    orvik::platform::panic(
        fmt::format("Offset {} is inside token `{}`", offset.raw, to_debug_string(token)));
}

std::span<const Token> after_in(std::span<const Token> tokens, TextSize offset) {
    auto it = std::partition_point(tokens.begin(), tokens.end(),
                                   [&](const Token& t) { return t.range.end() <= offset; });
    if (it != tokens.end() && it->range.start() < offset) inside_token(offset, *it);
    return tokens.subspan(static_cast<size_t>(it - tokens.begin()));
}

size_t first_starting_at_or_after(std::span<const Token> tokens, TextSize offset) {
    auto it = std::partition_point(tokens.begin(), tokens.end(),
                                   [&](const Token& t) { return t.range.start() < offset; });
    return static_cast<size_t>(it - tokens.begin());
}

}  // namespace

std::span<const Token> Tokens::after(TextSize offset) const { return after_in(tokens_, offset); }

std::span<const Token> Tokens::before(TextSize offset) const {
    return split_at(offset).first;
}

std::span<const Token> Tokens::in_range(TextRange range) const {
    std::span<const Token> tail = after_in(tokens_, range.start());
    size_t n = first_starting_at_or_after(tail, range.end());
    if (n > 0 && tail[n - 1].range.end() > range.end()) inside_token(range.end(), tail[n - 1]);
    return tail.first(n);
}

TokensAtOffset Tokens::at_offset(TextSize offset) const {
    std::span<const Token> all = tokens_;
    size_t i = first_starting_at_or_after(all, offset);
    if (i < all.size() && all[i].range.start() == offset) {
        if (i > 0 && all[i - 1].range.end() == offset) {
            return {TokensAtOffset::Kind::Between, all[i - 1], all[i]};
        }
        return {TokensAtOffset::Kind::Single, all[i], {}};
    }
    if (i == 0) return {};
    const Token& prev = all[i - 1];
    if (prev.range.start() <= offset && offset <= prev.range.end()) {
        return {TokensAtOffset::Kind::Single, prev, {}};
    }
    return {};
}

std::pair<std::span<const Token>, std::span<const Token>> Tokens::split_at(
    TextSize offset) const {
    std::span<const Token> all = tokens_;
    size_t n = first_starting_at_or_after(all, offset);
    if (n > 0 && all[n - 1].range.end() > offset) inside_token(offset, all[n - 1]);
    return {all.first(n), all.subspan(n)};
}

}  // namespace yarl::ast
