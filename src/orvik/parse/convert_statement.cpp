// Blocks and statements: every parsed statement is converted, folded into a simpler node or
// refused.
#include <fmt/format.h>

#include <array>

#include "orvik/parse/convert.h"

namespace orvik {

namespace {

ParseError refused(ConvertContext& cx, yarl::TextRange range, std::string_view feature) {
    return ParseError::not_implemented(cx.range(range), feature);
}

Node make_node(ConvertContext& cx, auto value) { return Node::make(cx.arena, value); }

Converted<std::optional<ExprLoc>> convert_optional(ConvertContext& cx, ast::Option<ast::Expr> expr) {
    if (!expr.has_value()) return std::optional<ExprLoc>();
    CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, *expr));
    return std::optional<ExprLoc>(e);
}

// Whether a statement leaves `future_imports_allowed` set: an import from `__future__`, or a
// docstring in first position.
bool keeps_future_imports_allowed(ast::Stmt stmt, bool first) {
    if (const auto* from = stmt.dyn<ast::StmtImportFrom>())
        return from->module.has_value() && from->level == 0 && is_future_module(from->module->id.as_str());
    if (const auto* e = stmt.dyn<ast::StmtExpr>()) return first && e->value.is<ast::ExprStringLiteral>();
    return false;
}

// The node a single-target assignment makes, by the target's form.
Converted<Node> convert_single_assign(ConvertContext& cx, ast::Expr target_expr, ast::Expr value_expr) {
    CONVERT_TRY(AssignTarget target, convert_assign_target(cx, target_expr));
    CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, value_expr));
    switch (target.kind()) {
        case AssignTargetKind::Name:
            return make_node(cx, node::Assign{target.as<assign_target::Name>().id, value});
        case AssignTargetKind::Unpack: {
            const auto& unpack = target.as<assign_target::Unpack>();
            return make_node(cx, node::UnpackAssign{unpack.targets, unpack.position, value});
        }
        case AssignTargetKind::Subscript:
            return make_node(cx, node::SubscriptAssign{target.as<assign_target::Subscript>(), value});
        case AssignTargetKind::Attr:
            return make_node(cx, node::AttrAssign{target.as<assign_target::Attr>(), value});
    }
    ORVIK_UNREACHABLE("assignment target kind");
}

Converted<Node> convert_multi_assign(ConvertContext& cx, ast::Span<ast::Expr> targets, ast::Expr value_expr) {
    ListBuilder<AssignTarget> out(cx.arena, targets.size());
    for (ast::Expr t : targets) {
        CONVERT_TRY(AssignTarget target, convert_assign_target(cx, t));
        out.push(target);
    }
    CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, value_expr));
    return make_node(cx, node::MultiAssign{out.finish(), value});
}

Converted<Node> convert_aug_assign(ConvertContext& cx, const ast::StmtAugAssign& s) {
    CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, s.value));
    const Operator op = static_cast<Operator>(s.op);
    const CodeRange position = cx.range(s.target.range());
    const CodeRange statement = cx.range(s.range());
    if (const auto* attribute = s.target.dyn<ast::ExprAttribute>()) {
        CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, attribute->value));
        return make_node(cx, node::AttrOpAssign{op, position, object, cx.intern(attribute->attr.id.as_str()), value, statement});
    }
    if (const auto* subscript = s.target.dyn<ast::ExprSubscript>()) {
        CONVERT_TRY(ExprLoc object, convert_sub_expression(cx, subscript->value));
        CONVERT_TRY(ExprLoc index, convert_sub_expression(cx, subscript->slice));
        return make_node(cx, node::SubscriptOpAssign{op, position, object, index, value, statement});
    }
    CONVERT_TRY(Identifier target, convert_name_target(cx, s.target));
    return make_node(cx, node::OpAssign{op, target, value, statement});
}

Converted<Node> convert_with(ConvertContext& cx, const ast::StmtWith& s) {
    const CodeRange position = cx.range(s.range());
    if (s.is_async) return std::unexpected(refused(cx, s.range(), "async context managers (async with)"));
    if (s.items.empty())
        return std::unexpected(ParseError::syntax(position, "with statement requires at least one context manager"));
    CONVERT_TRY(Span<Node> body, convert_block(cx, s.body));
    CONVERT_TRY(Span<WithItem> items, convert_with_items(cx, s.items));
    if (items.empty()) platform::panic("checked non-empty above");
    Node built = make_node(cx, node::With{position, items.back(), body});
    uint16_t spent = 0;
    for (uint32_t i = items.size() - 1; i-- > 0;) {
        if (cx.depth_budget == 0) {
            cx.depth_budget = static_cast<uint16_t>(cx.depth_budget + spent);
            return std::unexpected(ParseError::too_deeply_nested(position));
        }
        --cx.depth_budget;
        ++spent;
        ListBuilder<Node> inner(cx.arena, 1);
        inner.push(built);
        built = make_node(cx, node::With{position, items[i], inner.finish()});
    }
    cx.depth_budget = static_cast<uint16_t>(cx.depth_budget + spent);
    return built;
}

Converted<Node> convert_import(ConvertContext& cx, const ast::StmtImport& s) {
    const CodeRange position = cx.range(s.range());
    ListBuilder<ImportItem> items(cx.arena, s.names.size());
    for (const ast::Alias& alias : s.names) {
        CONVERT_TRY(DottedName module, split_dotted_name(cx, alias.name.id.as_str(), position));
        const StringId binding = alias.asname.has_value() ? cx.intern(alias.asname->id.as_str()) : module.first;
        items.push(ImportItem{module, Identifier{std::nullopt, position, binding, NameScope::Local},
                              !alias.asname.has_value() && !module.rest.empty()});
    }
    return make_node(cx, node::Import{items.finish()});
}

constexpr std::array<std::string_view, 9> kFutureFeatures = {
    "nested_scopes",  "generators",       "division",       "absolute_import", "with_statement",
    "print_function", "unicode_literals", "generator_stop", "annotations",
};

bool is_future_feature(std::string_view name) {
    for (std::string_view f : kFutureFeatures)
        if (f == name) return true;
    return false;
}

Converted<Node> convert_future_import(ConvertContext& cx, const ast::StmtImportFrom& s) {
    if (!cx.future_imports_allowed)
        return std::unexpected(ParseError::syntax(
            cx.range(s.range()), "from __future__ imports must occur at the beginning of the file"));
    for (const ast::Alias& alias : s.names) {
        const std::string_view name = alias.name.id.as_str();
        const bool known = is_future_feature(name);
        if (known && !alias.asname.has_value()) continue;
        const CodeRange at = cx.range(alias.range());
        if (known) return std::unexpected(ParseError::not_implemented(at, "aliasing a `__future__` feature"));
        if (name == "barry_as_FLUFL")
            return std::unexpected(ParseError::not_implemented(at, fmt::format("the '{}' future feature", name)));
        return std::unexpected(ParseError::syntax(at, fmt::format("future feature {} is not defined", name)));
    }
    for (const ast::Alias& alias : s.names)
        if (alias.name.id.as_str() == "annotations") cx.future_annotations = true;
    return Node(node::Pass{});
}

Converted<Node> convert_import_from(ConvertContext& cx, const ast::StmtImportFrom& s) {
    const CodeRange position = cx.range(s.range());
    if (s.level > 0 || !s.module.has_value())
        return std::unexpected(ParseError::import(position, "attempted relative import with no known parent package"));
    const std::string_view module_name = s.module->id.as_str();
    if (is_future_module(module_name)) return convert_future_import(cx, s);
    CONVERT_TRY(DottedName module, split_dotted_name(cx, module_name, position));
    if (s.names.size() == 1 && s.names[0].name.id.as_str() == "*")
        return make_node(cx, node::ImportStar{module, position, cx.range(s.names[0].range())});
    return make_node(cx, node::ImportFrom{module, position, convert_import_from_names(cx, s.names, position)});
}

template <class Decl>
Converted<Node> convert_names(ConvertContext& cx, const auto& s) {
    ListBuilder<StringId> names(cx.arena, s.names.size());
    // The parser's identifier text (normalised like every other name), so that a declaration
    // and the bindings it governs agree.
    for (const ast::Identifier& id : s.names) names.push(cx.intern(id.id.as_str()));
    return make_node(cx, Decl{cx.range(s.range()), names.finish()});
}

Converted<Node> convert_try(ConvertContext& cx, const ast::StmtTry& s) {
    if (s.is_star) return std::unexpected(refused(cx, s.range(), "exception groups (try*/except*)"));
    CONVERT_TRY(Span<Node> body, convert_block(cx, s.body));
    CONVERT_TRY(Span<ExceptHandlerNode> handlers, convert_except_handlers(cx, s.handlers));
    CONVERT_TRY(Span<Node> orelse, convert_block(cx, s.orelse));
    CONVERT_TRY(Span<Node> finalbody, convert_block(cx, s.finalbody));
    return make_node(cx, node::Try{body, handlers, orelse, finalbody});
}

Converted<Node> convert_match(ConvertContext& cx, const ast::StmtMatch& s) {
    CONVERT_TRY(ExprLoc subject, convert_sub_expression(cx, s.subject));
    ListBuilder<MatchCaseNode> cases(cx.arena, s.cases.size());
    for (const ast::MatchCase& c : s.cases) {
        CONVERT_TRY(MatchCaseNode converted, convert_match_case(cx, c));
        cases.push(converted);
    }
    return make_node(cx, node::Match{cx.range(s.range()), subject, cases.finish()});
}

}  // namespace

Identifier convert_identifier(ConvertContext& cx, const ast::Identifier& id) {
    return Identifier{std::nullopt, cx.range(id.range()), cx.intern(id.id.as_str()), NameScope::Local};
}

Converted<DottedName> split_dotted_name(ConvertContext& cx, std::string_view name, CodeRange at) {
    size_t components = 1;
    for (char c : name) components += c == '.';
    if (components > 32)
        return std::unexpected(ParseError::syntax(at, fmt::format("dotted import has more than {} components", 32)));
    size_t dot = name.find('.');
    DottedName out{cx.intern(name.substr(0, dot)), {}};
    ListBuilder<DottedComponent> rest(cx.arena, static_cast<uint32_t>(components - 1));
    while (dot != std::string_view::npos) {
        const size_t start = dot + 1;
        dot = name.find('.', start);
        const size_t end = dot == std::string_view::npos ? name.size() : dot;
        const StringId component = cx.intern(name.substr(start, end - start));
        const StringId prefix = cx.intern(name.substr(0, end));
        rest.push(DottedComponent{component, prefix});
    }
    out.rest = rest.finish();
    return out;
}

namespace {

// The first named, await, yield or yield-from expression of an annotation, depth first.
const ast::Node* find_annotation_forbidden(ast::Expr annotation) {
    const ast::Node* found = nullptr;
    ast::any_subexpression(annotation, [&](ast::Expr e) {
        switch (e.kind()) {
            case ast::NodeKind::ExprNamed:
            case ast::NodeKind::ExprAwait:
            case ast::NodeKind::ExprYield:
            case ast::NodeKind::ExprYieldFrom:
                found = e.node();
                return true;
            default:
                return false;
        }
    });
    return found;
}

std::string_view forbidden_description(ast::NodeKind kind) {
    switch (kind) {
        case ast::NodeKind::ExprNamed: return "named expression";
        case ast::NodeKind::ExprAwait: return "await expression";
        default: return "yield expression";
    }
}

}  // namespace

Converted<std::monostate> check_annotation(ConvertContext& cx, ast::Expr annotation) {
    if (measure_expression_depth(cx.depth_budget, annotation))
        return std::unexpected(cx.too_deep(annotation.range()));
    if (const ast::Node* found = find_annotation_forbidden(annotation))
        return std::unexpected(ParseError::syntax(
            cx.range(found->range()),
            fmt::format("{} cannot be used within an annotation", forbidden_description(found->kind()))));
    return std::monostate{};
}

Converted<Span<Node>> fold_elif_clauses(ConvertContext& cx, ast::Span<ast::ElifElseClause> clauses) {
    Span<Node> block;
    uint16_t held = 0;
    auto give_back = [&] { cx.depth_budget = static_cast<uint16_t>(cx.depth_budget + held); };
    for (uint32_t i = clauses.size(); i-- > 0;) {
        const ast::ElifElseClause& clause = clauses[i];
        if (!clause.test.has_value()) {
            auto body = convert_block(cx, clause.body);
            if (!body) {
                give_back();
                return body;
            }
            block = *body;
            continue;
        }
        if (cx.depth_budget == 0) {
            give_back();
            return std::unexpected(cx.too_deep(clause.test->range()));
        }
        --cx.depth_budget;
        ++held;
        auto test = convert_sub_expression(cx, *clause.test);
        if (!test) {
            give_back();
            return std::unexpected(std::move(test.error()));
        }
        auto body = convert_block(cx, clause.body);
        if (!body) {
            give_back();
            return body;
        }
        ListBuilder<Node> wrapped(cx.arena, 1);
        wrapped.push(Node::make(cx.arena, node::If{*test, *body, block}));
        block = wrapped.finish();
    }
    give_back();
    return block;
}

Converted<Node> convert_statement(ConvertContext& cx, ast::Stmt stmt) {
    const yarl::TextRange range = stmt.range();
    switch (stmt.kind()) {
        case ast::NodeKind::StmtFunctionDef:
            return convert_function_def(cx, *stmt.as<ast::StmtFunctionDef>());
        case ast::NodeKind::StmtClassDef:
            return convert_class_def(cx, *stmt.as<ast::StmtClassDef>());
        case ast::NodeKind::StmtReturn: {
            CONVERT_TRY(std::optional<ExprLoc> value, convert_optional(cx, stmt.as<ast::StmtReturn>()->value));
            return make_node(cx, node::Return{value, cx.range(range)});
        }
        case ast::NodeKind::StmtDelete: {
            // Only item deletion is in the subset: a name or attribute target refuses the statement.
            const auto& s = *stmt.as<ast::StmtDelete>();
            ListBuilder<AssignTarget> out(cx.arena, s.targets.size());
            for (ast::Expr t : s.targets) {
                if (!t.is<ast::ExprSubscript>()) return std::unexpected(refused(cx, range, "the 'del' statement"));
                CONVERT_TRY(AssignTarget target, convert_assign_target(cx, t));
                out.push(target);
            }
            return make_node(cx, node::SubscriptDelete{out.finish()});
        }
        case ast::NodeKind::StmtTypeAlias:
            return std::unexpected(refused(cx, range, "type aliases"));
        case ast::NodeKind::StmtAssign: {
            const auto& s = *stmt.as<ast::StmtAssign>();
            if (s.targets.empty()) return std::unexpected(ParseError::syntax(cx.range(range), "Assignment with no targets"));
            if (s.targets.size() == 1) return convert_single_assign(cx, s.targets[0], s.value);
            return convert_multi_assign(cx, s.targets, s.value);
        }
        case ast::NodeKind::StmtAugAssign:
            return convert_aug_assign(cx, *stmt.as<ast::StmtAugAssign>());
        case ast::NodeKind::StmtAnnAssign: {
            const auto& s = *stmt.as<ast::StmtAnnAssign>();
            CONVERT_CHECK(check_annotation(cx, s.annotation));
            if (!s.value.has_value()) return Node(node::Pass{});
            return convert_single_assign(cx, s.target, *s.value);
        }
        case ast::NodeKind::StmtFor: {
            const auto& s = *stmt.as<ast::StmtFor>();
            if (s.is_async) return std::unexpected(refused(cx, range, "async for loops"));
            CONVERT_TRY(UnpackTarget target, convert_single_target(cx, s.target));
            CONVERT_TRY(ExprLoc iter, convert_sub_expression(cx, s.iter));
            CONVERT_TRY(Span<Node> body, convert_block(cx, s.body));
            CONVERT_TRY(Span<Node> orelse, convert_block(cx, s.orelse));
            return make_node(cx, node::For{target, iter, body, orelse, cx.range(range)});
        }
        case ast::NodeKind::StmtWhile: {
            const auto& s = *stmt.as<ast::StmtWhile>();
            CONVERT_TRY(ExprLoc test, convert_sub_expression(cx, s.test));
            CONVERT_TRY(Span<Node> body, convert_block(cx, s.body));
            CONVERT_TRY(Span<Node> orelse, convert_block(cx, s.orelse));
            return make_node(cx, node::While{test, body, orelse});
        }
        case ast::NodeKind::StmtIf: {
            const auto& s = *stmt.as<ast::StmtIf>();
            CONVERT_TRY(ExprLoc test, convert_sub_expression(cx, s.test));
            CONVERT_TRY(Span<Node> body, convert_block(cx, s.body));
            CONVERT_TRY(Span<Node> orelse, fold_elif_clauses(cx, s.elif_else_clauses));
            return make_node(cx, node::If{test, body, orelse});
        }
        case ast::NodeKind::StmtWith:
            return convert_with(cx, *stmt.as<ast::StmtWith>());
        case ast::NodeKind::StmtMatch:
            return convert_match(cx, *stmt.as<ast::StmtMatch>());
        case ast::NodeKind::StmtRaise: {
            const auto& s = *stmt.as<ast::StmtRaise>();
            CONVERT_TRY(std::optional<ExprLoc> exception, convert_optional(cx, s.exc));
            CONVERT_TRY(std::optional<ExprLoc> cause, convert_optional(cx, s.cause));
            return make_node(cx, node::Raise{exception, cause, cx.range(range)});
        }
        case ast::NodeKind::StmtTry:
            return convert_try(cx, *stmt.as<ast::StmtTry>());
        case ast::NodeKind::StmtAssert: {
            const auto& s = *stmt.as<ast::StmtAssert>();
            CONVERT_TRY(ExprLoc test, convert_sub_expression(cx, s.test));
            CONVERT_TRY(std::optional<ExprLoc> message, convert_optional(cx, s.msg));
            return make_node(cx, node::Assert{test, message});
        }
        case ast::NodeKind::StmtImport:
            return convert_import(cx, *stmt.as<ast::StmtImport>());
        case ast::NodeKind::StmtImportFrom:
            return convert_import_from(cx, *stmt.as<ast::StmtImportFrom>());
        case ast::NodeKind::StmtGlobal:
            return convert_names<node::Global>(cx, *stmt.as<ast::StmtGlobal>());
        case ast::NodeKind::StmtNonlocal:
            return convert_names<node::Nonlocal>(cx, *stmt.as<ast::StmtNonlocal>());
        case ast::NodeKind::StmtExpr: {
            CONVERT_TRY(ExprLoc value, convert_sub_expression(cx, stmt.as<ast::StmtExpr>()->value));
            return make_node(cx, node::Expr{value});
        }
        case ast::NodeKind::StmtPass:
            return Node(node::Pass{});
        case ast::NodeKind::StmtBreak:
            return Node(node::Break{cx.range(range)});
        case ast::NodeKind::StmtContinue:
            return Node(node::Continue{cx.range(range)});
        case ast::NodeKind::StmtIpyEscapeCommand:
            return std::unexpected(refused(cx, range, "IPython escape commands"));
        default:
            ORVIK_UNREACHABLE("not a statement kind");
    }
}

// ---- lists of the statement tree -------------------------------------------------------------

Converted<Span<Node>> convert_block(ConvertContext& cx, ast::Span<ast::Stmt> statements) {
    ListBuilder<Node> out(cx.arena, statements.size());
    for (uint32_t i = 0; i < statements.size(); ++i) {
        const ast::Stmt stmt = statements[i];
        if (cx.future_imports_allowed && !keeps_future_imports_allowed(stmt, i == 0))
            cx.future_imports_allowed = false;
        CONVERT_TRY(Node n, guarded(cx, stmt.range(), [&] { return convert_statement(cx, stmt); }));
        out.push(n);
    }
    return out.finish();
}

Converted<Span<ExprLoc>> convert_expression_list(ConvertContext& cx, ast::Span<ast::Decorator> decorators) {
    ListBuilder<ExprLoc> out(cx.arena, decorators.size());
    for (const ast::Decorator& d : decorators) {
        CONVERT_TRY(ExprLoc e, convert_sub_expression(cx, d.expression));
        out.push(e);
    }
    return out.finish();
}

Converted<Span<ExceptHandlerNode>> convert_except_handlers(ConvertContext& cx,
                                                           ast::Span<ast::ExceptHandler> handlers) {
    ListBuilder<ExceptHandlerNode> out(cx.arena, handlers.size());
    for (ast::ExceptHandler h : handlers) {
        const auto& handler = *h.as<ast::ExceptHandlerExceptHandler>();
        CONVERT_TRY(std::optional<ExprLoc> type, convert_optional(cx, handler.type_));
        std::optional<Identifier> name;
        if (handler.name.has_value()) name = convert_identifier(cx, *handler.name);
        CONVERT_TRY(Span<Node> body, convert_block(cx, handler.body));
        out.push(ExceptHandlerNode{type, name, body});
    }
    return out.finish();
}

Converted<Span<WithItem>> convert_with_items(ConvertContext& cx, ast::Span<ast::WithItem> items) {
    ListBuilder<WithItem> out(cx.arena, items.size());
    for (const ast::WithItem& item : items) {
        CONVERT_TRY(ExprLoc context, convert_sub_expression(cx, item.context_expr));
        std::optional<UnpackTarget> target;
        if (item.optional_vars.has_value()) {
            CONVERT_TRY(target, convert_single_target(cx, *item.optional_vars));
        }
        out.push(WithItem{context, target});
    }
    return out.finish();
}

Converted<Span<RawParam>> convert_parameters(ConvertContext& cx, ast::Span<ast::ParameterWithDefault> parameters) {
    ListBuilder<RawParam> out(cx.arena, parameters.size());
    for (const ast::ParameterWithDefault& p : parameters) {
        const StringId name = cx.intern(p.parameter.name.id.as_str());
        CONVERT_TRY(std::optional<ExprLoc> default_value, convert_optional(cx, p.default_));
        out.push(RawParam{name, default_value});
    }
    return out.finish();
}

Span<ImportFromName> convert_import_from_names(ConvertContext& cx, ast::Span<ast::Alias> aliases, CodeRange statement) {
    ListBuilder<ImportFromName> out(cx.arena, aliases.size());
    for (const ast::Alias& alias : aliases) {
        const StringId name = cx.intern(alias.name.id.as_str());
        const StringId binding = alias.asname.has_value() ? cx.intern(alias.asname->id.as_str()) : name;
        out.push(ImportFromName{name, Identifier{std::nullopt, statement, binding, NameScope::Local}});
    }
    return out.finish();
}

}  // namespace orvik
