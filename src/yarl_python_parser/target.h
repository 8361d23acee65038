// Marking expressions as load, store or delete targets.
#pragma once

#include "yarl_python_ast/tree.h"

namespace yarl::parser {

// Sets the context of a name, attribute or subscript; of a starred expression and its value;
// of a list or tuple and each element; and of the operand of a unary operation. Other
// expressions have no context and are left alone.
void set_expr_ctx(ast::Expr expr, ast::ExpressionContext ctx);

}  // namespace yarl::parser
