#include "yarl_python_parser/target.h"

#include "yarl_python_parser/parser.h"

namespace yarl::parser {

using ast::NodeKind;

namespace {

// The elements of a list or tuple display, or null for any other expression.
const ast::Span<ast::Expr>* sequence_elements(ast::Expr expr) {
    if (const auto* list = expr.dyn<ast::ExprList>()) return &list->elts;
    if (const auto* tuple = expr.dyn<ast::ExprTuple>()) return &tuple->elts;
    return nullptr;
}

}  // namespace

void set_expr_ctx(ast::Expr expr, ast::ExpressionContext ctx) {
    // Loops along starred values and unary operands; recurses only into list and tuple
    // elements, which a target written in source nests only as deep as its brackets.
    while (true) {
        switch (expr.kind()) {
            case NodeKind::ExprName: expr.as<ast::ExprName>()->ctx = ctx; return;
            case NodeKind::ExprAttribute: expr.as<ast::ExprAttribute>()->ctx = ctx; return;
            case NodeKind::ExprSubscript: expr.as<ast::ExprSubscript>()->ctx = ctx; return;
            case NodeKind::ExprStarred: {
                auto* starred = expr.as<ast::ExprStarred>();
                starred->ctx = ctx;
                expr = starred->value;
                continue;
            }
            case NodeKind::ExprUnaryOp: expr = expr.as<ast::ExprUnaryOp>()->operand; continue;
            case NodeKind::ExprList: expr.as<ast::ExprList>()->ctx = ctx; break;
            case NodeKind::ExprTuple: expr.as<ast::ExprTuple>()->ctx = ctx; break;
            default: return;
        }
        for (ast::Expr element : *sequence_elements(expr)) {
            orvik::platform::grow_stack_if_needed([&] { set_expr_ctx(element, ctx); });
        }
        return;
    }
}

void Parser::validate_assignment_target(ast::Expr expr) {
    while (const auto* starred = expr.dyn<ast::ExprStarred>()) expr = starred->value;
    switch (expr.kind()) {
        case NodeKind::ExprName:
        case NodeKind::ExprAttribute:
        case NodeKind::ExprSubscript: return;
        default: break;
    }
    const ast::Span<ast::Expr>* elements = sequence_elements(expr);
    if (elements == nullptr) {
        add_error(ParseErrorTag::InvalidAssignmentTarget, expr);
        return;
    }
    for (ast::Expr element : *elements) {
        orvik::platform::grow_stack_if_needed([&] { validate_assignment_target(element); });
    }
}

}  // namespace yarl::parser
