// Assignment, loop, `with` and comprehension targets, with the rules on starred and empty
// unpacking targets.
#include <fmt/format.h>

#include "orvik/parse/convert.h"

namespace orvik {

namespace {

ParseError target_error(ConvertContext& cx, yarl::TextRange range, std::string_view text) {
    return ParseError::syntax(cx.range(range), text);
}

// The elements of a list or tuple target, each converted with one unit; then the star count.
Converted<Span<UnpackTarget>> convert_elements(ConvertContext& cx, ast::Expr list) {
    const ast::Span<ast::Expr> elts =
        list.is<ast::ExprList>() ? list.as<ast::ExprList>()->elts : list.as<ast::ExprTuple>()->elts;
    ListBuilder<UnpackTarget> targets(cx.arena, elts.size());
    uint32_t stars = 0;
    for (ast::Expr elt : elts) {
        CONVERT_TRY(UnpackTarget t, guarded(cx, elt.range(), [&] { return convert_unpack_target(cx, elt); }));
        stars += t.is<unpack_target::Starred>();
        targets.push(t);
    }
    if (stars > 1)
        return std::unexpected(target_error(cx, list.range(), "multiple starred expressions in assignment"));
    return targets.finish();
}

}  // namespace

Converted<Identifier> convert_name_target(ConvertContext& cx, ast::Expr expr) {
    if (const auto* name = expr.dyn<ast::ExprName>())
        return Identifier{std::nullopt, cx.range(expr.range()), cx.intern(name->id.as_str()), NameScope::Local};
    return std::unexpected(ParseError::syntax(
        cx.range(expr.range()), fmt::format("Expected name, got {}", expr_kind_description(expr.kind()))));
}

Converted<AssignTarget> convert_assign_target(ConvertContext& cx, ast::Expr expr) {
    const CodeRange position = cx.range(expr.range());
    if (const auto* attribute = expr.dyn<ast::ExprAttribute>()) {
        CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, attribute->value));
        return AssignTarget::make(cx.arena, assign_target::Attr{object, cx.intern(attribute->attr.id.as_str()), position});
    }
    if (const auto* subscript = expr.dyn<ast::ExprSubscript>()) {
        CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, subscript->value));
        CONVERT_TRY(ExprLoc index, convert_sub_expression(cx, subscript->slice));
        return AssignTarget::make(cx.arena, assign_target::Subscript{object, index, position});
    }
    if (expr.is<ast::ExprStarred>())
        return std::unexpected(
            target_error(cx, expr.range(), "starred assignment target must be in a list or tuple"));
    if (expr.is<ast::ExprList>() || expr.is<ast::ExprTuple>()) {
        CONVERT_TRY(Span<UnpackTarget> targets, convert_elements(cx, expr));
        return AssignTarget(assign_target::Unpack{targets, position});
    }
    CONVERT_TRY(Identifier id, convert_name_target(cx, expr));
    return AssignTarget(assign_target::Name{id});
}

Converted<UnpackTarget> convert_unpack_target(ConvertContext& cx, ast::Expr expr) {
    const CodeRange position = cx.range(expr.range());
    switch (expr.kind()) {
        case ast::NodeKind::ExprAttribute: {
            const auto& attribute = *expr.as<ast::ExprAttribute>();
            CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, attribute.value));
            return UnpackTarget(
                unpack_target::Attr{cx.intern(attribute.attr.id.as_str()), boxed(cx, object), position});
        }
        case ast::NodeKind::ExprSubscript: {
            const auto& subscript = *expr.as<ast::ExprSubscript>();
            CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, subscript.value));
            CONVERT_TRY(ExprLoc index, convert_sub_expression(cx, subscript.slice));
            return UnpackTarget(unpack_target::Subscript{boxed(cx, object), boxed(cx, index), position});
        }
        case ast::NodeKind::ExprStarred: {
            const ast::Expr inner = expr.as<ast::ExprStarred>()->value;
            CONVERT_TRY(UnpackTarget target,
                        guarded(cx, inner.range(), [&] { return convert_unpack_target(cx, inner); }));
            return UnpackTarget(unpack_target::Starred{box(cx.arena, target)});
        }
        case ast::NodeKind::ExprName:
            return UnpackTarget(unpack_target::Name{
                Identifier{std::nullopt, position, cx.intern(expr.as<ast::ExprName>()->id.as_str()), NameScope::Local}});
        case ast::NodeKind::ExprList:
        case ast::NodeKind::ExprTuple: {
            CONVERT_TRY(Span<UnpackTarget> targets, convert_elements(cx, expr));
            if (targets.empty())
                return std::unexpected(target_error(cx, expr.range(),
                                                    expr.is<ast::ExprList>() ? "empty list in unpack target"
                                                                             : "empty tuple in unpack target"));
            return UnpackTarget(unpack_target::Tuple{targets, position});
        }
        default:
            return std::unexpected(ParseError::syntax(
                position, fmt::format("invalid unpacking target: {}", expr_kind_description(expr.kind()))));
    }
}

Converted<UnpackTarget> convert_single_target(ConvertContext& cx, ast::Expr expr) {
    if (expr.is<ast::ExprStarred>())
        return std::unexpected(
            target_error(cx, expr.range(), "starred assignment target must be in a list or tuple"));
    return guarded(cx, expr.range(), [&] { return convert_unpack_target(cx, expr); });
}

}  // namespace orvik
