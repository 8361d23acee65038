#include "yarl_python_parser/target.h"

#include "yarl_python_parser/parser.h"

namespace yarl::parser {

using ast::NodeKind;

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
            case NodeKind::ExprList: {
                auto* list = expr.as<ast::ExprList>();
                list->ctx = ctx;
                for (ast::Expr element : list->elts) {
                    orvik::platform::grow_stack_if_needed([&] { set_expr_ctx(element, ctx); });
                }
                return;
            }
            case NodeKind::ExprTuple: {
                auto* tuple = expr.as<ast::ExprTuple>();
                tuple->ctx = ctx;
                for (ast::Expr element : tuple->elts) {
                    orvik::platform::grow_stack_if_needed([&] { set_expr_ctx(element, ctx); });
                }
                return;
            }
            default: return;
        }
    }
}

void Parser::validate_assignment_target(ast::Expr expr) {
    while (const auto* starred = expr.dyn<ast::ExprStarred>()) expr = starred->value;
    switch (expr.kind()) {
        case NodeKind::ExprName:
        case NodeKind::ExprAttribute:
        case NodeKind::ExprSubscript: return;
        case NodeKind::ExprList:
            for (ast::Expr element : expr.as<ast::ExprList>()->elts) {
                orvik::platform::grow_stack_if_needed([&] { validate_assignment_target(element); });
            }
            return;
        case NodeKind::ExprTuple:
            for (ast::Expr element : expr.as<ast::ExprTuple>()->elts) {
                orvik::platform::grow_stack_if_needed([&] { validate_assignment_target(element); });
            }
            return;
        default: add_error(ParseErrorTag::InvalidAssignmentTarget, expr); return;
    }
}

}  // namespace yarl::parser
