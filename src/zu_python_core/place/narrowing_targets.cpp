#include "zu_python_core/place/narrowing_targets.h"

#include <algorithm>

#include "orvik_platform/stack_guard.h"

namespace zu::core {

namespace ast = yarl::ast;

bool insert_narrowed_place(NarrowedPlaces& places, ScopedPlaceId place) {
    auto at = std::lower_bound(places.begin(), places.end(), place);
    if (at != places.end() && *at == place) return false;
    places.insert(at, place);
    return true;
}

void unite_narrowed_places(NarrowedPlaces& places, const NarrowedPlaces& more) {
    for (ScopedPlaceId place : more) insert_narrowed_place(places, place);
}

namespace {

void add_symbol_by_name(const PlaceTable& table, std::string_view name, NarrowedPlaces& out) {
    if (auto id = table.symbol_id_by_name(name)) insert_narrowed_place(out, ScopedPlaceId::symbol(*id));
}

void add_place_of(const PlaceTable& table, ast::Expr expr, NarrowedPlaces& out) {
    if (const auto* name = expr.dyn<ast::ExprName>()) {
        add_symbol_by_name(table, name->id.as_str(), out);
        return;
    }
    if (const auto* named = expr.dyn<ast::ExprNamed>()) {
        if (const auto* target = named->target.dyn<ast::ExprName>()) add_symbol_by_name(table, target->id.as_str(), out);
        return;
    }
    auto place = PlaceExpr::try_from_expr(expr);
    if (!place) return;
    if (place->is_name()) {
        add_symbol_by_name(table, place->text.as_str(), out);
        return;
    }
    auto member = place->to_member();
    if (!member) return;
    ScopedMemberId id = table.member_id_by_path(member->as_ref());
    if (id.raw() != 0) insert_narrowed_place(out, ScopedPlaceId::member(id));
}

ast::Expr through_named(ast::Expr expr) {
    while (const auto* named = expr.dyn<ast::ExprNamed>()) expr = named->value;
    return expr;
}

void collect_targets(const PlaceTable& table, ast::Expr expr, NarrowedPlaces& out);

// The recursive steps run on a grown stack when little is left (deeply nested tests).
void collect_nested(const PlaceTable& table, ast::Expr expr, NarrowedPlaces& out) {
    orvik::platform::grow_stack_if_needed([&] {
        collect_targets(table, expr, out);
        return 0;
    });
}

void collect_targets(const PlaceTable& table, ast::Expr expr, NarrowedPlaces& out) {
    while (const auto* unary = expr.dyn<ast::ExprUnaryOp>()) {
        if (unary->op != ast::UnaryOperator::Not) return;
        expr = unary->operand;
    }
    if (const auto* bool_op = expr.dyn<ast::ExprBoolOp>()) {
        for (ast::Expr value : bool_op->values) collect_nested(table, value, out);
    } else if (const auto* named = expr.dyn<ast::ExprNamed>()) {
        add_place_of(table, expr, out);
        collect_nested(table, named->value, out);
    } else if (const auto* if_expr = expr.dyn<ast::ExprIf>()) {
        collect_nested(table, if_expr->test, out);
        collect_nested(table, if_expr->body, out);
        collect_nested(table, if_expr->orelse, out);
    } else if (expr.dyn<ast::ExprName>() != nullptr) {
        add_place_of(table, expr, out);
    } else if (const auto* attribute = expr.dyn<ast::ExprAttribute>()) {
        add_place_of(table, expr, out);
        add_place_of(table, attribute->value, out);
    } else if (const auto* subscript = expr.dyn<ast::ExprSubscript>()) {
        add_place_of(table, expr, out);
        add_place_of(table, subscript->value, out);
    } else if (const auto* compare = expr.dyn<ast::ExprCompare>()) {
        for (ast::Expr operand : compare->operands) {
            add_place_of(table, operand, out);
            ast::Expr inner = through_named(operand);
            if (const auto* call = inner.dyn<ast::ExprCall>()) {
                if (call->arguments.args.size() == 1) add_place_of(table, call->arguments.args[0], out);
            } else if (const auto* attr = inner.dyn<ast::ExprAttribute>()) {
                if (attr->attr.id.as_str() == "__class__") add_place_of(table, attr->value, out);
            }
        }
        if (compare->ops.size() == 1) {
            ast::ComparisonOperator op = compare->ops[0];
            if (op == ast::ComparisonOperator::Eq || op == ast::ComparisonOperator::NotEq ||
                op == ast::ComparisonOperator::Is || op == ast::ComparisonOperator::IsNot) {
                for (ast::Expr operand : compare->operands) {
                    if (const auto* sub = through_named(operand).dyn<ast::ExprSubscript>()) add_place_of(table, sub->value, out);
                    if (const auto* attr = operand.dyn<ast::ExprAttribute>()) add_place_of(table, attr->value, out);
                }
            }
        }
    } else if (const auto* call = expr.dyn<ast::ExprCall>()) {
        const ast::Arguments& arguments = call->arguments;
        auto consider = [&](ast::Expr argument) {
            add_place_of(table, argument, out);
            if (const auto* sub = through_named(argument).dyn<ast::ExprSubscript>()) add_place_of(table, sub->value, out);
        };
        size_t positional = std::min<size_t>(arguments.args.size(), 2);
        for (size_t i = 0; i < positional; ++i) consider(arguments.args[i]);
        for (const ast::Keyword& keyword : arguments.keywords) {
            if (keyword.arg) consider(keyword.value);
        }
        if (arguments.args.size() == 1 && arguments.keywords.size() == 0) collect_nested(table, arguments.args[0], out);
    }
}

}  // namespace

NarrowedPlaces narrowing_place(const PlaceTable& table, ast::Expr expr) {
    NarrowedPlaces out;
    add_place_of(table, expr, out);
    return out;
}

NarrowedPlaces narrowing_place(const PlaceTableBuilder& table, ast::Expr expr) { return narrowing_place(table.table(), expr); }

NarrowedPlaces narrowing_targets(const PlaceTable& table, ast::Expr expr) {
    NarrowedPlaces out;
    collect_targets(table, expr, out);
    return out;
}

NarrowedPlaces narrowing_targets(const PlaceTableBuilder& table, ast::Expr expr) { return narrowing_targets(table.table(), expr); }

}  // namespace zu::core
