// Syntax trees printed the way CPython 3.11's `ast.dump(tree)` prints its own: CPython's node
// and field names, optional fields left out when absent, no positions. The mapping:
// - literals become Constant (a string's kind 'u' when its first part has the u prefix; big
//   integers in decimal); comparisons split into left, ops and comparators; call arguments
//   into args and keywords; dict items into keys and values; a lambda without parameters
//   gets an empty `arguments`; parameters split into CPython's arguments fields.
// - an f-string becomes JoinedStr over all its parts, adjacent literal text merged and empty
//   text dropped; a self-documenting field writes its text before the FormattedValue, whose
//   conversion becomes 'r' when it has neither conversion nor format spec.
// - nodes CPython has no counterpart for (the flags of tuples and generators, identifiers,
//   format-spec nodes) leave no trace.
#pragma once

#include <string>

#include "yarl_python_ast/tree.h"

namespace yarl::cpython_dump {

struct DumpOptions {
    // Write every expression context as Load() (for expressions parsed out of their place).
    bool contexts_as_load = false;
};

void dump_expr(ast::Expr expr, std::string& out, DumpOptions options = {});
std::string dump_expr(ast::Expr expr, DumpOptions options = {});

}  // namespace yarl::cpython_dump
