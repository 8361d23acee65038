#include "yarl_python_ast/token_parentheses.h"

namespace yarl::ast {

EnclosingParentheses::EnclosingParentheses(TextRange expression,
                                           std::optional<ParenthesesBound> bound,
                                           const Tokens& tokens) {
    if (bound) {
        right_ = tokens.in_range(TextRange(expression.end(), bound->range.end()));
        if (bound->is_arguments && !right_.empty() && right_.back().kind == TokenKind::Rpar) {
            right_ = right_.first(right_.size() - 1);
        }
    } else {
        right_ = tokens.after(expression.end());
    }
    left_ = tokens.before(expression.start());
}

std::optional<TextRange> EnclosingParentheses::next() {
    while (!right_.empty() && is_trivia(right_.front().kind)) right_ = right_.subspan(1);
    if (right_.empty() || right_.front().kind != TokenKind::Rpar) return std::nullopt;
    while (!left_.empty() && is_trivia(left_.back().kind)) left_ = left_.first(left_.size() - 1);
    if (left_.empty() || left_.back().kind != TokenKind::Lpar) return std::nullopt;
    TextRange range(left_.back().range.start(), right_.front().range.end());
    right_ = right_.subspan(1);
    left_ = left_.first(left_.size() - 1);
    return range;
}

std::optional<TextRange> parenthesized_extent(TextRange expression, ParenthesesBound bound,
                                              const Tokens& tokens) {
    EnclosingParentheses it(expression, bound, tokens);
    std::optional<TextRange> last;
    while (auto range = it.next()) last = range;
    return last;
}

namespace {

ParenthesesBound bound_of(AnyNodeRef parent) {
    return ParenthesesBound{parent.range(), parent.kind() == NodeKind::Arguments};
}

}  // namespace

EnclosingParentheses enclosing_parentheses(AnyNodeRef expression,
                                           std::optional<AnyNodeRef> parent,
                                           const Tokens& tokens) {
    std::optional<ParenthesesBound> bound;
    if (parent) bound = bound_of(*parent);
    return EnclosingParentheses(expression.range(), bound, tokens);
}

std::optional<TextRange> parenthesized_extent(AnyNodeRef expression, AnyNodeRef parent,
                                              const Tokens& tokens) {
    return parenthesized_extent(expression.range(), bound_of(parent), tokens);
}

}  // namespace yarl::ast
