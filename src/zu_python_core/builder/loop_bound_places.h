// The places a loop rebinds, found before the loop is walked so that it can get a loop
// header: a walk of the loop's test (for `while`) or target (for `for`) and of its body,
// recording every place a statement or expression there binds, in the order met (repeats
// kept). Nested function and class bodies are not entered; a loop's own `else` body and a
// `for` loop's iterable are not handed to it.
#pragma once

#include <vector>

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/definition/definition_kind.h"
#include "zu_python_core/place/place_expr.h"

namespace zu::core {

class SemanticIndexBuilder;

class LoopBoundPlaceCollector {
public:
    void visit_stmt(yarl::ast::Stmt stmt);
    void visit_expr(yarl::ast::Expr expr);
    void visit_pattern(yarl::ast::Pattern pattern);
    // The places an assignment target binds.
    void record_target(yarl::ast::Expr target);

    // The shared scans' entries.
    void visit_expression(yarl::ast::Expr expr) { visit_expr(expr); }
    void visit_statement(yarl::ast::Stmt stmt) { visit_stmt(stmt); }

    std::vector<PlaceExpr> places;

private:
    void record_name(std::string_view name);
    void visit_body(yarl::ast::Span<yarl::ast::Stmt> body);
    void visit_optional(const yarl::ast::Option<yarl::ast::Expr>& expr) {
        if (expr) visit_expr(*expr);
    }
};

// The places a `while` loop's test and body or a `for` loop's target and body bind, in the
// order met.
std::vector<PlaceExpr> loop_bound_places(yarl::ast::Stmt loop);

// Gives the loop one `LoopHeader` definition per collected place (created in the current
// scope when absent) under a new loop-header id.
void add_loop_header(SemanticIndexBuilder& builder, LoopStmtRef::Tag kind, yarl::ast::Stmt loop, std::vector<PlaceExpr> places);

}  // namespace zu::core
