// Syntax trees printed the way CPython 3.11's `ast.dump(tree)` prints its own: CPython's node
// and field names, optional fields left out when absent, no positions. The mapping:
// - literals become Constant (a string's kind 'u' when its first part has the u prefix; big
//   integers in decimal); comparisons split into left, ops and comparators; call arguments
//   into args and keywords; dict items into keys and values; a lambda without parameters
//   gets an empty `arguments`; parameters split into CPython's arguments fields.
// - an f-string becomes JoinedStr over all its parts, adjacent literal text merged and empty
//   text dropped; a self-documenting field writes its text before the FormattedValue, whose
//   conversion becomes 'r' when it has neither conversion nor format spec.
// - statements: `If` chains its `elif` clauses as nested `If`s in `orelse`; `FunctionDef` /
//   `AsyncFunctionDef`, `For` / `AsyncFor`, `With` / `AsyncWith`, `Try` / `TryStar` by their
//   flags; a class's argument list splits into bases and keywords; identifiers are plain
//   strings; a module is `Module(body, type_ignores=[])`.
// - the syntax of later versions follows CPython 3.14 (`TypeAlias`, `TypeVar`, `ParamSpec`,
//   `TypeVarTuple`, `TemplateStr` with `Interpolation`); `type_params` is written only when it
//   is not empty (CPython 3.11 has no such field).
// - nodes CPython has no counterpart for (the flags of tuples and generators, identifiers,
//   format-spec nodes) leave no trace.
#pragma once

#include <string>
#include <string_view>

#include "yarl_python_ast/tree.h"

namespace yarl::cpython_dump {

struct DumpOptions {
    // Write every expression context as Load() (for expressions parsed out of their place).
    bool contexts_as_load = false;
    // The parsed text: t-string fields quote it (their `str`).
    std::string_view source = {};
};

void dump_expr(ast::Expr expr, std::string& out, DumpOptions options = {});
std::string dump_expr(ast::Expr expr, DumpOptions options = {});
void dump_stmt(ast::Stmt stmt, std::string& out, DumpOptions options = {});
std::string dump_stmt(ast::Stmt stmt, DumpOptions options = {});
// `Module(...)` or `Expression(...)`: what `ast.dump(ast.parse(source))` prints.
void dump_root(ast::Root root, std::string& out, DumpOptions options = {});
std::string dump_root(ast::Root root, DumpOptions options = {});

}  // namespace yarl::cpython_dump
