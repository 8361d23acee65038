// The statement pass, the match-case and assignment-target walks, and the module entry.
#include <fmt/format.h>

#include "orvik/prepare/preparer.h"

namespace orvik {

namespace {

// Records a binding in the scope, then resolves it as a store.
Prepared<> bind(Preparer& p, Identifier& id, bool class_member) {
    p.names_assigned.insert(id.name);
    CONVERT_CHECK(resolve_identifier(p, id, false));
    if (class_member && p.is_class_body) p.class_members_bound.insert(id.name);
    return {};
}

Prepared<> prepare_optional(Preparer& p, std::optional<ExprLoc>& e) {
    if (e) return prepare_expression(p, *e);
    return {};
}

ParseError declaration_error(CodeRange at, std::string_view name, std::string_view what) {
    return ParseError::syntax(at, fmt::format("name '{}' {} declaration", name, what));
}

Prepared<> check_global(Preparer& p, const node::Global& g) {
    if (!p.function_scope) return {};
    for (StringId n : g.names) {
        if (p.names_assigned.contains(n))
            return std::unexpected(declaration_error(g.position, p.text(n), "is assigned to before global"));
        if (p.names_used.contains(n))
            return std::unexpected(declaration_error(g.position, p.text(n), "is used prior to global"));
    }
    return {};
}

Prepared<> check_nonlocal(Preparer& p, const node::Nonlocal& d) {
    if (!p.function_scope)
        return std::unexpected(ParseError::syntax(d.position, "nonlocal declaration not allowed at module level"));
    for (StringId n : d.names) {
        if (p.names_assigned.contains(n))
            return std::unexpected(declaration_error(d.position, p.text(n), "is assigned to before nonlocal"));
        if (p.names_used.contains(n))
            return std::unexpected(declaration_error(d.position, p.text(n), "is used prior to nonlocal"));
        if (!p.function_scope->enclosing_names.contains(n))
            return std::unexpected(
                ParseError::syntax(d.position, fmt::format("no binding for nonlocal '{}' found", p.text(n))));
    }
    return {};
}

// `raise E` of a builtin exception class raises `E()`. Any other builtin value is raised as it
// is, and the machine refuses what is not an exception.
void call_raised_exception_class(Preparer& p, ExprLoc& exception) {
    auto* builtin = exception.get_if<expr::Builtin>();
    if (builtin == nullptr || !builtin_is_exception_type(builtin->id)) return;
    exception = ExprLoc::make(p.arena, exception.position(),
                              expr::Call{Callable(callable::Builtin{builtin->id}), box(p.arena, ArgExprs(arg_exprs::Empty{}))});
}

// Prepares one statement; false when the statement leaves its block.
Prepared<bool> prepare_statement(Preparer& p, Node& s) {
    switch (s.kind()) {
        case NodeKind::Pass:
            return false;
        case NodeKind::Expr:
            CONVERT_CHECK(prepare_expression(p, s.as<node::Expr>().value));
            break;
        case NodeKind::Return:
            CONVERT_CHECK(prepare_optional(p, s.as<node::Return>().value));
            break;
        case NodeKind::Raise: {
            auto& r = s.as<node::Raise>();
            if (r.exception) {
                CONVERT_CHECK(prepare_expression(p, *r.exception));
                call_raised_exception_class(p, *r.exception);
            }
            CONVERT_CHECK(prepare_optional(p, r.cause));
            break;
        }
        case NodeKind::Assert: {
            auto& a = s.as<node::Assert>();
            CONVERT_CHECK(prepare_expression(p, a.test));
            CONVERT_CHECK(prepare_optional(p, a.message));
            break;
        }
        case NodeKind::Assign: {
            auto& a = s.as<node::Assign>();
            CONVERT_CHECK(prepare_expression(p, a.value));
            CONVERT_CHECK(bind(p, a.target, true));
            break;
        }
        case NodeKind::UnpackAssign: {
            auto& a = s.as<node::UnpackAssign>();
            CONVERT_CHECK(prepare_expression(p, a.value));
            for (UnpackTarget& t : a.targets) CONVERT_CHECK(prepare_target(p, t));
            break;
        }
        case NodeKind::OpAssign: {
            auto& a = s.as<node::OpAssign>();
            CONVERT_CHECK(bind(p, a.target, false));
            CONVERT_CHECK(prepare_expression(p, a.value));
            break;
        }
        case NodeKind::SubscriptOpAssign: {
            auto& a = s.as<node::SubscriptOpAssign>();
            CONVERT_CHECK(prepare_expression(p, a.object));
            CONVERT_CHECK(prepare_expression(p, a.index));
            CONVERT_CHECK(prepare_expression(p, a.value));
            break;
        }
        case NodeKind::SubscriptAssign: {
            auto& a = s.as<node::SubscriptAssign>();
            CONVERT_CHECK(prepare_expression(p, a.target.object));
            CONVERT_CHECK(prepare_expression(p, a.target.index));
            CONVERT_CHECK(prepare_expression(p, a.value));
            break;
        }
        case NodeKind::AttrOpAssign: {
            auto& a = s.as<node::AttrOpAssign>();
            CONVERT_CHECK(prepare_expression(p, a.object));
            CONVERT_CHECK(prepare_expression(p, a.value));
            break;
        }
        case NodeKind::AttrAssign: {
            auto& a = s.as<node::AttrAssign>();
            CONVERT_CHECK(prepare_expression(p, a.target.object));
            CONVERT_CHECK(prepare_expression(p, a.value));
            break;
        }
        case NodeKind::SubscriptDelete: {
            for (AssignTarget& t : s.as<node::SubscriptDelete>().targets) {
                auto& d = t.as<assign_target::Subscript>();
                CONVERT_CHECK(prepare_expression(p, d.object));
                CONVERT_CHECK(prepare_expression(p, d.index));
            }
            break;
        }
        case NodeKind::MultiAssign: {
            auto& a = s.as<node::MultiAssign>();
            CONVERT_CHECK(prepare_expression(p, a.value));
            CONVERT_CHECK(prepare_assign_targets(p, a.targets));
            break;
        }
        case NodeKind::For: {
            auto& f = s.as<node::For>();
            CONVERT_CHECK(prepare_target(p, f.target));
            CONVERT_CHECK(prepare_expression(p, f.iter));
            CONVERT_CHECK(prepare_statements(p, f.body));
            CONVERT_CHECK(prepare_statements(p, f.orelse));
            break;
        }
        case NodeKind::While: {
            auto& w = s.as<node::While>();
            CONVERT_CHECK(prepare_expression(p, w.test));
            CONVERT_CHECK(prepare_statements(p, w.body));
            CONVERT_CHECK(prepare_statements(p, w.orelse));
            break;
        }
        case NodeKind::If: {
            auto& i = s.as<node::If>();
            CONVERT_CHECK(prepare_expression(p, i.test));
            CONVERT_CHECK(prepare_statements(p, i.body));
            CONVERT_CHECK(prepare_statements(p, i.orelse));
            break;
        }
        case NodeKind::Break:
        case NodeKind::Continue:
            break;
        case NodeKind::FunctionDef: {
            auto& f = s.as<node::FunctionDef>();
            for (ExprLoc& d : f.decorators) CONVERT_CHECK(prepare_expression(p, d));
            RawFunctionDef& def = *f.definition;
            p.names_assigned.insert(def.name.name);
            CONVERT_CHECK(resolve_identifier(p, def.name, false));
            CONVERT_TRY(f.prepared, prepare_function_def(p, def));
            // A class body's annotate function is stored under its member name like a method.
            f.prepared->name = def.name;
            if (p.is_class_body) p.class_members_bound.insert(def.name.name);
            break;
        }
        case NodeKind::ClassDef: {
            auto& c = s.as<node::ClassDef>();
            CONVERT_TRY(c.prepared, prepare_class_def(p, c));
            break;
        }
        case NodeKind::Global:
            CONVERT_CHECK(check_global(p, s.as<node::Global>()));
            return false;
        case NodeKind::Nonlocal:
            CONVERT_CHECK(check_nonlocal(p, s.as<node::Nonlocal>()));
            return false;
        case NodeKind::Try: {
            auto& t = s.as<node::Try>();
            CONVERT_CHECK(prepare_statements(p, t.body));
            for (ExceptHandlerNode& h : t.handlers) {
                CONVERT_CHECK(prepare_optional(p, h.type));
                if (h.name) CONVERT_CHECK(bind(p, *h.name, false));
                CONVERT_CHECK(prepare_statements(p, h.body));
            }
            CONVERT_CHECK(prepare_statements(p, t.orelse));
            CONVERT_CHECK(prepare_statements(p, t.finalbody));
            break;
        }
        case NodeKind::Match: {
            auto& m = s.as<node::Match>();
            CONVERT_CHECK(prepare_expression(p, m.subject));
            CONVERT_CHECK(prepare_match_cases(p, m.cases));
            break;
        }
        case NodeKind::With: {
            auto& w = s.as<node::With>();
            CONVERT_CHECK(prepare_expression(p, w.item.context));
            if (w.item.target) CONVERT_CHECK(prepare_target(p, *w.item.target));
            CONVERT_CHECK(prepare_statements(p, w.body));
            break;
        }
        case NodeKind::Import:
            // Import bindings are not recorded as assignments: `import os` then `global os` in
            // one function is accepted.
            for (ImportItem& item : s.as<node::Import>().items)
                CONVERT_CHECK(resolve_identifier(p, item.binding, false));
            break;
        case NodeKind::ImportFrom:
            for (ImportFromName& n : s.as<node::ImportFrom>().names)
                CONVERT_CHECK(resolve_identifier(p, n.binding, false));
            break;
        case NodeKind::ImportStar:
            if (p.function_scope)
                return std::unexpected(
                    ParseError::syntax(s.as<node::ImportStar>().position, "import * only allowed at module level"));
            break;
    }
    return true;
}

}  // namespace

Prepared<> prepare_statements(Preparer& p, Span<Node>& statements) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < statements.size(); ++i) {
        Node& s = statements[i];
        CONVERT_TRY(bool keep, prepare_statement(p, s));
        if (!keep) continue;
        if (kept != i) statements[kept] = s;
        ++kept;
    }
    statements = Span<Node>(statements.data(), kept);
    return {};
}

Prepared<> prepare_match_cases(Preparer& p, Span<MatchCaseNode> cases) {
    for (MatchCaseNode& c : cases) {
        CONVERT_CHECK(prepare_pattern(p, c.pattern));
        if (c.guard) CONVERT_CHECK(prepare_expression(p, *c.guard));
        CONVERT_CHECK(prepare_statements(p, c.body));
    }
    return {};
}

Prepared<> prepare_assign_targets(Preparer& p, Span<AssignTarget> targets) {
    for (AssignTarget& t : targets) {
        switch (t.kind()) {
            case AssignTargetKind::Name:
                CONVERT_CHECK(bind(p, t.as<assign_target::Name>().id, false));
                break;
            case AssignTargetKind::Attr:
                CONVERT_CHECK(prepare_expression(p, t.as<assign_target::Attr>().object));
                break;
            case AssignTargetKind::Subscript: {
                auto& s = t.as<assign_target::Subscript>();
                CONVERT_CHECK(prepare_expression(p, s.object));
                CONVERT_CHECK(prepare_expression(p, s.index));
                break;
            }
            case AssignTargetKind::Unpack:
                for (UnpackTarget& inner : t.as<assign_target::Unpack>().targets)
                    CONVERT_CHECK(prepare_target(p, inner));
                break;
        }
    }
    return {};
}

bool contains_import_star(Span<Node> statements) {
    auto any = [](Span<Node> block) { return contains_import_star(block); };
    for (Node& s : statements) {
        switch (s.kind()) {
            case NodeKind::ImportStar:
                return true;
            case NodeKind::For: {
                auto& f = s.as<node::For>();
                if (any(f.body) || any(f.orelse)) return true;
                break;
            }
            case NodeKind::While: {
                auto& w = s.as<node::While>();
                if (any(w.body) || any(w.orelse)) return true;
                break;
            }
            case NodeKind::If: {
                auto& i = s.as<node::If>();
                if (any(i.body) || any(i.orelse)) return true;
                break;
            }
            case NodeKind::Try: {
                auto& t = s.as<node::Try>();
                if (any(t.body) || any(t.orelse) || any(t.finalbody)) return true;
                for (ExceptHandlerNode& h : t.handlers)
                    if (any(h.body)) return true;
                break;
            }
            case NodeKind::Match:
                for (MatchCaseNode& c : s.as<node::Match>().cases)
                    if (any(c.body)) return true;
                break;
            case NodeKind::With:
                if (any(s.as<node::With>().body)) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

Prepared<> prepare_module(Span<Node>& statements, CompileInterner& interns, NameMap& module_names,
                          TreeArena& arena) {
    Preparer p = new_module(module_names, interns, arena);
    p.has_import_star = contains_import_star(statements);
    p.module_bound_names = module_bound_names(statements);
    CONVERT_CHECK(prepare_statements(p, statements));
    if (statements.empty()) return {};
    Node& last = statements.back();
    if (auto* e = last.get_if<node::Expr>()) {
        const auto* lit = e->value.get_if<expr::Literal>();
        if (lit == nullptr || !lit->value.is<literal::None>()) last = Node::make(arena, node::Return{e->value, std::nullopt});
    }
    return {};
}

}  // namespace orvik
