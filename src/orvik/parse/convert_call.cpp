// Calls: the callee's shape picks the call node, the argument list's shape the argument form.
// Arguments are converted before the callee.
#include <fmt/format.h>

#include <string_view>

#include "orvik/parse/convert.h"

namespace orvik {

namespace {

// A starred positional argument before the last one, two `**` entries, or a named keyword after
// a `**` entry (the keywords then reach the callee in the order they are written).
bool needs_general_args(ast::Span<ast::Expr> args, ast::Span<ast::Keyword> keywords) {
    for (uint32_t i = 0; i + 1 < args.size(); ++i)
        if (args[i].is<ast::ExprStarred>()) return true;
    uint32_t double_stars = 0;
    for (const ast::Keyword& k : keywords) {
        if (!k.arg.has_value()) {
            ++double_stars;
        } else if (double_stars > 0) {
            return true;
        }
    }
    return double_stars >= 2;
}

Converted<Kwarg> convert_keyword(ConvertContext& cx, const ast::Keyword& keyword) {
    const ast::Identifier& name = *keyword.arg;
    const Identifier key{std::nullopt, cx.range(name.range()), cx.intern(name.id.as_str()), NameScope::Local};
    CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, keyword.value));
    return Kwarg{value, key};
}

// The form by the shape of the collected arguments.
ArgExprs make_arg_exprs(ConvertContext& cx, Span<ExprLoc> positional, std::optional<ExprLoc> star,
                        Span<Kwarg> keywords, std::optional<ExprLoc> double_star) {
    if (!star && !double_star) {
        if (keywords.empty()) {
            switch (positional.size()) {
                case 0: return ArgExprs(arg_exprs::Empty{});
                case 1: return ArgExprs::make(cx.arena, arg_exprs::One{positional[0]});
                case 2: return ArgExprs::make(cx.arena, arg_exprs::Two{positional[0], positional[1]});
                default: return ArgExprs::make(cx.arena, arg_exprs::Args{positional});
            }
        }
        if (positional.empty()) return ArgExprs::make(cx.arena, arg_exprs::Kwargs{keywords});
        return ArgExprs::make(cx.arena, arg_exprs::ArgsKargs{positional, keywords, {}, {}});
    }
    Option<Box<ExprLoc>> var_args, var_kwargs;
    if (star) var_args = Option<Box<ExprLoc>>(boxed(cx, *star));
    if (double_star) var_kwargs = Option<Box<ExprLoc>>(boxed(cx, *double_star));
    return ArgExprs::make(cx.arena, arg_exprs::ArgsKargs{positional, keywords, var_args, var_kwargs});
}

Converted<ArgExprs> convert_call_args(ConvertContext& cx, const ast::Arguments& arguments) {
    ListBuilder<ExprLoc> positional(cx.arena, arguments.args.size());
    std::optional<ExprLoc> star;
    for (ast::Expr arg : arguments.args) {
        if (const auto* starred = arg.dyn<ast::ExprStarred>()) {
            CONVERT_TRY(star, convert_sub_expression(cx, starred->value));
            continue;
        }
        CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, arg));
        positional.push(e);
    }
    ListBuilder<Kwarg> keywords(cx.arena, arguments.keywords.size());
    std::optional<ExprLoc> double_star;
    for (const ast::Keyword& keyword : arguments.keywords) {
        if (!keyword.arg.has_value()) {
            CONVERT_TRY(double_star, convert_sub_expression(cx, keyword.value));
            continue;
        }
        CONVERT_TRY(Kwarg k, convert_keyword(cx, keyword));
        keywords.push(k);
    }
    return make_arg_exprs(cx, positional.finish(), star, keywords.finish(), double_star);
}

Converted<ArgExprs> convert_general_call_args(ConvertContext& cx, const ast::Arguments& arguments) {
    ListBuilder<SequenceItem> positional(cx.arena, arguments.args.size());
    for (ast::Expr arg : arguments.args) {
        CONVERT_TRY(SequenceItem item, convert_positional_item(cx, arg));
        positional.push(item);
    }
    ListBuilder<KeywordItem> keywords(cx.arena, arguments.keywords.size());
    for (const ast::Keyword& keyword : arguments.keywords) {
        if (!keyword.arg.has_value()) {
            CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, keyword.value));
            keywords.push(KeywordItem{KeywordItem::Kind::Unpack, Kwarg{value, Identifier{}}});
            continue;
        }
        CONVERT_TRY(Kwarg k, convert_keyword(cx, keyword));
        keywords.push(KeywordItem{KeywordItem::Kind::Keyword, k});
    }
    return ArgExprs::make(cx.arena, arg_exprs::General{positional.finish(), keywords.finish()});
}

}  // namespace

Converted<std::monostate> check_duplicate_keywords(ConvertContext& cx, ast::Span<ast::Keyword> keywords) {
    // Calls have few keywords: a linear search is cheaper than a set until there are many.
    for (uint32_t i = 0; i < keywords.size(); ++i) {
        if (!keywords[i].arg.has_value()) continue;
        const std::string_view name = keywords[i].arg->id.as_str();
        for (uint32_t j = 0; j < i; ++j) {
            if (keywords[j].arg.has_value() && keywords[j].arg->id.as_str() == name)
                return std::unexpected(ParseError::syntax(
                    cx.range(keywords[i].range()), fmt::format("keyword argument repeated: {}", name)));
        }
    }
    return std::monostate{};
}

Converted<ExprLoc> convert_call(ConvertContext& cx, const ast::ExprCall& call) {
    const CodeRange position = cx.range(call.range());
    CONVERT_CHECK(check_duplicate_keywords(cx, call.arguments.keywords));
    CONVERT_TRY(ArgExprs arguments, needs_general_args(call.arguments.args, call.arguments.keywords)
                                        ? convert_general_call_args(cx, call.arguments)
                                        : convert_call_args(cx, call.arguments));
    const Box<ArgExprs> args = box(cx.arena, arguments);
    if (const auto* attribute = call.func.dyn<ast::ExprAttribute>()) {
        CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, attribute->value));
        const StringId attr = cx.intern(attribute->attr.id.as_str());
        return ExprLoc::make(cx.arena, position, expr::AttrCall{attr, boxed(cx, object), args});
    }
    if (const auto* name = call.func.dyn<ast::ExprName>()) {
        const Identifier id{std::nullopt, cx.range(name->range()), cx.intern(name->id.as_str()),
                            NameScope::Local};
        return ExprLoc::make(cx.arena, position, expr::Call{Callable(callable::Name{id}), args});
    }
    CONVERT_TRY(ExprLoc callee, convert_sub_expression(cx, call.func));
    return ExprLoc::make(cx.arena, position, expr::IndirectCall{boxed(cx, callee), args});
}

}  // namespace orvik
