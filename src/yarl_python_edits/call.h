// A call replaced by one of its arguments (the fix that removes a redundant `cast(T, x)`): the
// argument's text, in parentheses when it could read differently in the call's place.
#pragma once

#include <string>
#include <string_view>

#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_ast/tokens.h"

namespace yarl::edits {

// The text that replaces the whole `call` by `argument` (one of its arguments). `parent` is
// the call's parent node, `tokens` the tokens of the parse of `source`.
std::string call_argument_replacement(const ast::ExprCall& call, ast::Expr argument, ast::AnyNodeRef parent,
                                      const ast::Tokens& tokens, std::string_view source);

}  // namespace yarl::edits
