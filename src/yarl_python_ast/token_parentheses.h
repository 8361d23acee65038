// The parentheses around an expression, found from the tokens alone.
#pragma once

#include <optional>
#include <span>

#include "yarl_python_ast/node.h"
#include "yarl_python_ast/tokens.h"

namespace yarl::ast {

// The node that bounds the search: parentheses must lie inside it. A call's own closing
// parenthesis never counts as a parenthesis of one of its arguments, so an `Arguments` parent
// is marked.
struct ParenthesesBound {
    TextRange range;
    bool is_arguments = false;
};

// Yields, innermost first, the range of each pair of parentheses that encloses the expression
// (and lies inside the bound, when there is one). Lazy: looks only at the tokens next to the
// expression, skipping trivia, and stops at the first token that is not a parenthesis.
class EnclosingParentheses {
public:
    EnclosingParentheses(TextRange expression, std::optional<ParenthesesBound> bound,
                         const Tokens& tokens);

    std::optional<TextRange> next();

private:
    std::span<const Token> right_;  // consumed from the front
    std::span<const Token> left_;   // consumed from the back
};

inline EnclosingParentheses enclosing_parentheses(TextRange expression,
                                                  std::optional<ParenthesesBound> bound,
                                                  const Tokens& tokens) {
    return EnclosingParentheses(expression, bound, tokens);
}

// The outermost range enclosing_parentheses yields, or none when the expression is not
// parenthesized.
std::optional<TextRange> parenthesized_extent(TextRange expression, ParenthesesBound bound,
                                              const Tokens& tokens);

// The same for a node of a tree: the expression's range, inside the parent node (an
// `Arguments` parent leaves out the call's own closing parenthesis).
EnclosingParentheses enclosing_parentheses(AnyNodeRef expression,
                                           std::optional<AnyNodeRef> parent,
                                           const Tokens& tokens);
std::optional<TextRange> parenthesized_extent(AnyNodeRef expression, AnyNodeRef parent,
                                              const Tokens& tokens);

}  // namespace yarl::ast
