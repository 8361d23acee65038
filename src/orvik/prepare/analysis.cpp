// Scope analysis of one body before it is prepared: what it declares, binds, reads, and which of
// its names nested scopes capture. A pure walk of the unprepared tree; it changes nothing.
#include "orvik/prepare/preparer.h"
#include "orvik/prepare/walk.h"

namespace orvik {

namespace {

void collect_reads(Node& s, NameSet& reads);
void collect_expr_reads(ExprLoc& e, NameSet& reads);
void collect_captures(Node& s, const NameSet& locals, NameSet& cells);

void collect_target_names(UnpackTarget& t, NameSet& assigned) {
    switch (t.kind()) {
        case UnpackTargetKind::Name:
            assigned.insert(t.as<unpack_target::Name>().id.name);
            break;
        case UnpackTargetKind::Starred:
            collect_target_names(*t.as<unpack_target::Starred>().target, assigned);
            break;
        case UnpackTargetKind::Tuple:
            for (UnpackTarget& inner : t.as<unpack_target::Tuple>().targets) collect_target_names(inner, assigned);
            break;
        case UnpackTargetKind::Attr:
        case UnpackTargetKind::Subscript:
            walk::each_target_expr(t, [&](ExprLoc& e) { collect_named_expr_targets(e, assigned); });
            break;
    }
}

void collect_pattern_names(MatchPattern& pattern, NameSet& assigned) {
    walk::each_pattern_part(pattern, [](ExprLoc&) {}, [&](std::optional<Identifier>& name) {
        if (name) assigned.insert(name->name);
    });
}

void binders_of_block(Span<Node> block, NameSet& globals, NameSet& nonlocals, NameSet& assigned) {
    for (Node& s : block) collect_binders(s, globals, nonlocals, assigned);
}

void collect_target_reads(UnpackTarget& t, NameSet& reads) {
    walk::each_target_expr(t, [&](ExprLoc& e) { collect_expr_reads(e, reads); });
}

void reads_of_block(Span<Node> block, NameSet& reads) {
    for (Node& s : block) collect_reads(s, reads);
}

// The reads of a list, set or dict comprehension: the first iterable in the enclosing scope, the
// rest without the comprehension's own targets.
void collect_comprehension_reads(ExprLoc& e, Span<CompGenerator> generators, NameSet& reads) {
    NameSet inner;
    NameSet targets;
    bool first = true;
    for (CompGenerator& g : generators) {
        collect_expr_reads(g.iter, first ? reads : inner);
        first = false;
        collect_target_names(g.target, targets);
        for (ExprLoc& c : g.ifs) collect_expr_reads(c, inner);
    }
    if (auto* c = e.get_if<expr::ListComp>()) collect_expr_reads(*c->elt, inner);
    if (auto* c = e.get_if<expr::SetComp>()) collect_expr_reads(*c->elt, inner);
    if (auto* c = e.get_if<expr::DictComp>()) {
        collect_expr_reads(*c->key, inner);
        collect_expr_reads(*c->value, inner);
    }
    for (StringId n : inner)
        if (!targets.contains(n)) reads.insert(n);
}

std::vector<StringId> lambda_parameters(const expr::LambdaRaw& l) {
    return parameter_names(l.positional_only, l.params, l.var_args, l.keyword_only, l.var_kwargs);
}

bool contains(const std::vector<StringId>& names, StringId n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

void collect_expr_reads(ExprLoc& e, NameSet& reads) {
    switch (e.kind()) {
        case ExprKind::Name:
            reads.insert(e.as<expr::Name>().id.name);
            return;
        case ExprKind::Call: {
            auto& c = e.as<expr::Call>();
            if (auto* n = c.callable.get_if<callable::Name>()) reads.insert(n->id.name);
            walk::each_arg_expr(*c.args, [&](ExprLoc& a) { collect_expr_reads(a, reads); });
            return;
        }
        case ExprKind::LambdaRaw: {
            auto& l = e.as<expr::LambdaRaw>();
            NameSet body;
            collect_expr_reads(*l.body, body);
            const auto params = lambda_parameters(l);
            for (StringId n : body)
                if (!contains(params, n)) reads.insert(n);
            walk::each_default(l.positional_only, l.params, l.keyword_only,
                               [&](ExprLoc& d) { collect_expr_reads(d, reads); });
            return;
        }
        case ExprKind::ListComp:
            collect_comprehension_reads(e, e.as<expr::ListComp>().generators, reads);
            return;
        case ExprKind::SetComp:
            collect_comprehension_reads(e, e.as<expr::SetComp>().generators, reads);
            return;
        case ExprKind::DictComp:
            collect_comprehension_reads(e, e.as<expr::DictComp>().generators, reads);
            return;
        case ExprKind::Lambda:
            ORVIK_UNREACHABLE("Expr::Lambda should not exist during scope analysis");
        default:
            walk::each_child_expr(e, [&](ExprLoc& child) { collect_expr_reads(child, reads); });
            return;
    }
}

// What a nested definition's body tells about it: its reads, binders and parameters.
struct NestedBody {
    NameSet reads;
    NameSet globals;
    NameSet nonlocals;
    NameSet assigned;
    std::vector<StringId> parameters;

    NestedBody(RawFunctionDef& def)
        : parameters(parameter_names(def.positional_only, def.params, def.var_args, def.keyword_only,
                                     def.var_kwargs)) {
        reads_of_block(def.body, reads);
        binders_of_block(def.body, globals, nonlocals, assigned);
    }
    bool own(StringId n) const { return assigned.contains(n) || contains(parameters, n) || globals.contains(n); }
};

void collect_nested_reads(RawFunctionDef& def, NameSet& reads) {
    NestedBody nested(def);
    for (StringId n : nested.reads)
        if (!nested.own(n)) reads.insert(n);
}

void collect_expr_captures(ExprLoc& e, const NameSet& locals, NameSet& cells) {
    auto* l = e.get_if<expr::LambdaRaw>();
    if (l == nullptr) {
        walk::each_child_expr(e, [&](ExprLoc& child) { collect_expr_captures(child, locals, cells); });
        return;
    }
    walk::each_default(l->positional_only, l->params, l->keyword_only, [&](ExprLoc& d) {
        NameSet reads;
        collect_expr_reads(d, reads);
        for (StringId n : reads)
            if (locals.contains(n)) cells.insert(n);
    });
    const auto params = lambda_parameters(*l);
    NameSet body;
    collect_expr_reads(*l->body, body);
    for (StringId n : body)
        if (!contains(params, n) && locals.contains(n)) cells.insert(n);
    NameSet pass_through;
    for (StringId n : locals)
        if (!contains(params, n)) pass_through.insert(n);
    collect_expr_captures(*l->body, pass_through, cells);
}

void collect_target_captures(UnpackTarget& t, const NameSet& locals, NameSet& cells) {
    walk::each_target_expr(t, [&](ExprLoc& e) { collect_expr_captures(e, locals, cells); });
}

void collect_nested_captures(RawFunctionDef& def, const NameSet& locals, NameSet& cells) {
    walk::each_default(def.positional_only, def.params, def.keyword_only, [&](ExprLoc& d) {
        NameSet reads;
        collect_expr_reads(d, reads);
        for (StringId n : reads)
            if (locals.contains(n)) cells.insert(n);
    });
    NestedBody nested(def);
    for (StringId n : nested.reads)
        if (!nested.own(n) && locals.contains(n)) cells.insert(n);
    for (StringId n : nested.nonlocals)
        if (locals.contains(n)) cells.insert(n);
    NameSet pass_through;
    for (StringId n : locals)
        if (!nested.own(n)) pass_through.insert(n);
    if (pass_through.empty()) return;
    for (Node& s : def.body) collect_captures(s, pass_through, cells);
}

void collect_captures(Node& s, const NameSet& locals, NameSet& cells) {
    auto expr = [&](ExprLoc& e) { collect_expr_captures(e, locals, cells); };
    switch (s.kind()) {
        case NodeKind::FunctionDef: {
            auto& f = s.as<node::FunctionDef>();
            collect_nested_captures(*f.definition, locals, cells);
            // A function's annotations read their names from where the function is defined.
            if (f.definition->annotate) collect_nested_captures(*f.definition->annotate.get(), locals, cells);
            for (ExprLoc& d : f.decorators) expr(d);
            return;
        }
        case NodeKind::ClassDef: {
            auto& c = s.as<node::ClassDef>();
            for (SequenceItem& b : c.bases) expr(b.value);
            for (Kwarg& k : c.keywords) expr(k.value);
            collect_nested_captures(*c.class_body, locals, cells);
            for (ExprLoc& d : c.decorators) expr(d);
            return;
        }
        default:
            walk::each_statement_part(
                s, expr, [&](UnpackTarget& t) { collect_target_captures(t, locals, cells); },
                [&](Span<Node> block) {
                    for (Node& inner : block) collect_captures(inner, locals, cells);
                });
    }
}

void collect_reads(Node& s, NameSet& reads) {
    auto expr = [&](ExprLoc& e) { collect_expr_reads(e, reads); };
    switch (s.kind()) {
        case NodeKind::OpAssign: {
            auto& a = s.as<node::OpAssign>();
            reads.insert(a.target.name);
            expr(a.value);
            return;
        }
        case NodeKind::FunctionDef: {
            auto& f = s.as<node::FunctionDef>();
            RawFunctionDef& def = *f.definition;
            if (def.is_annotate_function) return;
            walk::each_default(def.positional_only, def.params, def.keyword_only, expr);
            collect_nested_reads(def, reads);
            for (ExprLoc& d : f.decorators) expr(d);
            return;
        }
        case NodeKind::ClassDef: {
            auto& c = s.as<node::ClassDef>();
            for (SequenceItem& b : c.bases) expr(b.value);
            for (Kwarg& k : c.keywords) expr(k.value);
            for (ExprLoc& d : c.decorators) expr(d);
            return;
        }
        default:
            walk::each_statement_part(
                s, expr, [&](UnpackTarget& t) { collect_target_reads(t, reads); },
                [&](Span<Node> block) { reads_of_block(block, reads); });
    }
}

}  // namespace

std::vector<StringId> parameter_names(Span<RawParam> positional_only, Span<RawParam> params,
                                      std::optional<StringId> var_args, Span<RawParam> keyword_only,
                                      std::optional<StringId> var_kwargs) {
    std::vector<StringId> names;
    names.reserve(positional_only.size() + params.size() + keyword_only.size() + 2);
    for (const RawParam& p : positional_only) names.push_back(p.name);
    for (const RawParam& p : params) names.push_back(p.name);
    if (var_args) names.push_back(*var_args);
    for (const RawParam& p : keyword_only) names.push_back(p.name);
    if (var_kwargs) names.push_back(*var_kwargs);
    return names;
}

void collect_named_expr_targets(ExprLoc& e, NameSet& assigned) {
    if (auto* n = e.get_if<expr::Named>()) {
        assigned.insert(n->target.name);
        collect_named_expr_targets(*n->value, assigned);
        return;
    }
    if (e.is<expr::LambdaRaw>()) return;
    walk::each_child_expr(e, [&](ExprLoc& child) { collect_named_expr_targets(child, assigned); });
}

void collect_binders(Node& s, NameSet& globals, NameSet& nonlocals, NameSet& assigned) {
    auto named = [&](ExprLoc& e) { collect_named_expr_targets(e, assigned); };
    auto block = [&](Span<Node> b) { binders_of_block(b, globals, nonlocals, assigned); };
    switch (s.kind()) {
        case NodeKind::Assign: {
            auto& a = s.as<node::Assign>();
            assigned.insert(a.target.name);
            named(a.value);
            return;
        }
        case NodeKind::OpAssign: {
            auto& a = s.as<node::OpAssign>();
            assigned.insert(a.target.name);
            named(a.value);
            return;
        }
        case NodeKind::MultiAssign: {
            auto& a = s.as<node::MultiAssign>();
            for (AssignTarget& t : a.targets) {
                if (auto* n = t.get_if<assign_target::Name>()) {
                    assigned.insert(n->id.name);
                } else if (auto* u = t.get_if<assign_target::Unpack>()) {
                    for (UnpackTarget& inner : u->targets) collect_target_names(inner, assigned);
                } else {
                    walk::each_assign_target_expr(t, named);
                }
            }
            named(a.value);
            return;
        }
        case NodeKind::FunctionDef: {
            auto& f = s.as<node::FunctionDef>();
            RawFunctionDef& def = *f.definition;
            assigned.insert(def.name.name);
            for (ExprLoc& d : f.decorators) named(d);
            walk::each_default(def.positional_only, def.params, def.keyword_only, named);
            return;
        }
        case NodeKind::ClassDef: {
            auto& c = s.as<node::ClassDef>();
            assigned.insert(c.name.name);
            for (SequenceItem& b : c.bases) named(b.value);
            for (Kwarg& k : c.keywords) named(k.value);
            for (ExprLoc& d : c.decorators) named(d);
            return;
        }
        case NodeKind::Global:
            for (StringId n : s.as<node::Global>().names) globals.insert(n);
            return;
        case NodeKind::Nonlocal:
            for (StringId n : s.as<node::Nonlocal>().names) nonlocals.insert(n);
            return;
        case NodeKind::Try:
            // The handler names; the blocks (and the handler types) come in the walk below.
            for (ExceptHandlerNode& h : s.as<node::Try>().handlers)
                if (h.name) assigned.insert(h.name->name);
            break;
        case NodeKind::Match:
            // The pattern captures; the subject, the pattern expressions, the guards and the
            // bodies come in the walk below.
            for (MatchCaseNode& c : s.as<node::Match>().cases) collect_pattern_names(c.pattern, assigned);
            break;
        case NodeKind::Import:
            for (ImportItem& item : s.as<node::Import>().items) assigned.insert(item.binding.name);
            return;
        case NodeKind::ImportFrom:
            for (ImportFromName& n : s.as<node::ImportFrom>().names) assigned.insert(n.binding.name);
            return;
        default:
            break;
    }
    walk::each_statement_part(s, named, [&](UnpackTarget& t) { collect_target_names(t, assigned); }, block);
}

namespace {

// The names declared `global` in the functions and class bodies among the statements, at any
// depth.
void nested_global_declarations(Span<Node> statements, bool nested, NameSet& out) {
    for (Node& s : statements) {
        if (auto* g = s.get_if<node::Global>(); g && nested) {
            for (StringId n : g->names) out.insert(n);
        } else if (auto* f = s.get_if<node::FunctionDef>()) {
            nested_global_declarations(f->definition->body, true, out);
        } else if (auto* c = s.get_if<node::ClassDef>()) {
            nested_global_declarations(c->class_body->body, true, out);
        } else {
            walk::each_statement_part(
                s, [](ExprLoc&) {}, [](UnpackTarget&) {},
                [&](Span<Node> block) { nested_global_declarations(block, nested, out); });
        }
    }
}

}  // namespace

NameSet module_bound_names(Span<Node> statements) {
    NameSet globals;
    NameSet nonlocals;
    NameSet bound;
    binders_of_block(statements, globals, nonlocals, bound);
    nested_global_declarations(statements, false, bound);
    return bound;
}

ScopeInfo analyze_scope(Span<Node> body, const std::vector<StringId>& parameters) {
    ScopeInfo info;
    binders_of_block(body, info.declared_globals, info.declared_nonlocals, info.assigned_names);
    NameSet locals;
    for (StringId n : parameters)
        if (!info.declared_globals.contains(n)) locals.insert(n);
    for (StringId n : info.assigned_names)
        if (!info.declared_globals.contains(n)) locals.insert(n);
    for (Node& s : body) collect_captures(s, locals, info.cell_names);
    NameSet reads;
    reads_of_block(body, reads);
    for (StringId n : reads)
        if (!locals.contains(n) && !info.declared_globals.contains(n) && !info.declared_nonlocals.contains(n))
            info.free_names.insert(n);
    return info;
}

}  // namespace orvik
