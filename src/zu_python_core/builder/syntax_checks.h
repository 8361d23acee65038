// The semantic syntax checks that run while a module is indexed, with the builder as their
// context: errors that depend on the enclosing scopes, the target version or whether the file
// is a notebook (`yield` outside a function, a repeated parameter, an assignment expression
// that rebinds a comprehension variable, ...). Every error found goes through
// `report_semantic_syntax_error`; no check stops the walk.
#pragma once

#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_parser/semantic_errors.h"

namespace zu::core {

class SemanticIndexBuilder;

// Records one error of the builder's file: the `await` form of "outside a function" is
// dropped (the bridge owns that report), and nothing is kept for a file whose errors are not
// reported (the stub archive's).
void report_semantic_syntax_error(SemanticIndexBuilder& builder, yarl::parser::SemanticSyntaxErrorKind kind,
                                  yarl::TextRange range);

// ---- The context's answers ----

// The file is a notebook, whose top level may `await`.
bool is_notebook(SemanticIndexBuilder& builder);
// The innermost scope is an `async def`.
bool innermost_scope_is_async_function(SemanticIndexBuilder& builder);

// ---- Statement checks the walker runs before an arm ----

// For a function definition the type-parameter checks, then the repeated parameters; for a
// class the type-parameter checks, then the repeated keywords; for a type alias the
// type-parameter checks; for `async for` and `async with` the asynchronous context.
void run_statement_syntax_checks(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);

// ---- Expression checks the expression visitor runs ----

// The checks of one expression by its kind (step 0 of the expression visitor): lambdas,
// comprehensions, `await`, `yield`, `yield from` and calls.
void run_expression_syntax_checks(SemanticIndexBuilder& builder, yarl::ast::Expr expr);

// A lambda: `__debug__` parameters, then repeated parameters.
void check_lambda(SemanticIndexBuilder& builder, const yarl::ast::ExprLambda& lambda);
// A list, set or dict comprehension or a generator expression.
void check_comprehension(SemanticIndexBuilder& builder, yarl::ast::Expr comprehension);
void check_await(SemanticIndexBuilder& builder, yarl::ast::Expr await);
void check_yield(SemanticIndexBuilder& builder, yarl::ast::Expr yield);
void check_yield_from(SemanticIndexBuilder& builder, yarl::ast::Expr yield_from);
// The arguments of a call or of a class definition.
void check_duplicate_keywords(SemanticIndexBuilder& builder, const yarl::ast::Arguments& arguments);

// ---- The routines ----

void check_duplicate_parameters(SemanticIndexBuilder& builder, const yarl::ast::Parameters& parameters);
void check_duplicate_type_parameters(SemanticIndexBuilder& builder, const yarl::ast::TypeParams& type_params);
void check_type_parameter_defaults(SemanticIndexBuilder& builder, const yarl::ast::TypeParams& type_params);
// `construct` is `Await`, `AsyncFor` or `AsyncWith`, reported at `range`.
void check_async_statement_context(SemanticIndexBuilder& builder, yarl::TextRange range,
                                   yarl::parser::AsyncConstruct construct);
void check_yield_outside_function(SemanticIndexBuilder& builder, yarl::ast::Expr expr,
                                  yarl::parser::YieldKeyword keyword);

}  // namespace zu::core
