// The statement walker's arms: one function per statement kind, each in its own file, chosen
// by the table of `stmt_arm_for`.
//
// An arm receives the builder and the statement (a handle whose kind is the arm's) after the
// statement-level syntax checks have run and the statement's range has been recorded; it
// records places, definitions, uses and flow facts and visits the statement's expressions and
// nested bodies (nested statements go back through `SemanticIndexBuilder::visit_stmt`).
//
// Adding an arm: declare it below and put it in its kind's slot of the table in
// stmt_arm_table.cpp. A kind without an arm of its own walks its children
// (`walk_statement_children_arm`), which records nothing by itself.
#pragma once

#include "yarl_python_ast/generated/nodes.h"

namespace zu::core {

class SemanticIndexBuilder;

using StmtArm = void (*)(SemanticIndexBuilder&, yarl::ast::Stmt);

// The arm of the statement's kind (never null).
StmtArm stmt_arm_for(yarl::ast::NodeKind kind);

// The default arm: `SemanticIndexBuilder::walk_statement_children`.
void walk_statement_children_arm(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);

// Arms with their own file (one line each).
void walk_function_def(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_class_def(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_return(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_delete(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_type_alias(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_assign(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_aug_assign(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_ann_assign(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_for(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_while(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_if(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_with(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_match(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_raise(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_try(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_assert(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_import(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_import_from(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_global(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_nonlocal(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_expr_stmt(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_break(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);
void walk_continue(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt);

}  // namespace zu::core
