// The expression pass and what it hands on: call arguments, f-string parts, dict items,
// comprehensions, lambdas, unpacking targets and match patterns.
#include <algorithm>

#include "orvik/prepare/preparer.h"
#include "orvik/prepare/walk.h"

namespace orvik {

namespace {

Prepared<> prepare_list(Preparer& p, Span<ExprLoc> list) {
    for (ExprLoc& e : list) CONVERT_CHECK(prepare_expression(p, e));
    return {};
}

Prepared<> prepare_items(Preparer& p, Span<SequenceItem> items) {
    for (SequenceItem& item : items) CONVERT_CHECK(prepare_expression(p, item.value));
    return {};
}

Prepared<> prepare_optional_box(Preparer& p, Option<Box<ExprLoc>>& e) {
    if (e) return prepare_expression(p, *e.get());
    return {};
}

Prepared<> prepare_fstring_parts(Preparer& p, Span<FStringPart> parts) {
    for (FStringPart& part : parts) {
        auto* field = part.get_if<fstring_part::Interpolation>();
        if (field == nullptr) continue;
        CONVERT_CHECK(prepare_expression(p, *field->expr));
        if (auto* spec = field->format_spec.get_if<format_spec::Dynamic>())
            CONVERT_CHECK(prepare_fstring_parts(p, spec->parts));
    }
    return {};
}

// A named expression's target binds in the scope that owns the preparer, past every open
// comprehension.
Prepared<> prepare_named(Preparer& p, expr::Named& named) {
    CONVERT_CHECK(prepare_expression(p, *named.value));
    p.names_assigned.insert(named.target.name);
    std::vector<CompScope> saved = std::move(p.comp_scopes);
    p.comp_scopes.clear();
    auto resolved = resolve_identifier(p, named.target, false);
    p.comp_scopes = std::move(saved);
    return resolved;
}

template <class T>
Span<T> to_span(TreeArena& arena, const std::vector<T>& items) {
    ListBuilder<T> out(arena, static_cast<uint32_t>(items.size()));
    for (const T& item : items) out.push(item);
    return out.finish();
}

}  // namespace

Prepared<> prepare_arguments(Preparer& p, ArgExprs& args) {
    Prepared<> result;
    walk::each_arg_expr(args, [&](ExprLoc& e) {
        if (result) result = prepare_expression(p, e);
    });
    return result;
}

Prepared<> prepare_dict_items(Preparer& p, Span<DictDisplayEntry> entries) {
    for (DictDisplayEntry& entry : entries) {
        if (entry.key) CONVERT_CHECK(prepare_expression(p, *entry.key));
        CONVERT_CHECK(prepare_expression(p, entry.value));
    }
    return {};
}

Prepared<> prepare_expression(Preparer& p, ExprLoc& e) {
    switch (e.kind()) {
        case ExprKind::Literal:
        case ExprKind::Builtin:
            return {};
        case ExprKind::Name: {
            CONVERT_TRY(auto builtin, resolve_name_or_builtin(p, e.as<expr::Name>().id));
            if (builtin) e = ExprLoc(e.position(), expr::Builtin{*builtin});
            return {};
        }
        case ExprKind::Call: {
            auto& call = e.as<expr::Call>();
            CONVERT_CHECK(prepare_arguments(p, *call.args));
            if (auto* name = call.callable.get_if<callable::Name>()) {
                CONVERT_TRY(auto builtin, resolve_name_or_builtin(p, name->id));
                if (builtin) call.callable = Callable(callable::Builtin{*builtin});
            }
            return {};
        }
        case ExprKind::AttrCall: {
            auto& call = e.as<expr::AttrCall>();
            CONVERT_CHECK(prepare_expression(p, *call.object));
            return prepare_arguments(p, *call.args);
        }
        case ExprKind::IndirectCall: {
            auto& call = e.as<expr::IndirectCall>();
            CONVERT_CHECK(prepare_expression(p, *call.callable));
            return prepare_arguments(p, *call.args);
        }
        case ExprKind::List:
            return prepare_items(p, e.as<expr::List>().items);
        case ExprKind::Tuple:
            return prepare_items(p, e.as<expr::Tuple>().items);
        case ExprKind::Set:
            return prepare_items(p, e.as<expr::Set>().items);
        case ExprKind::Dict:
            return prepare_dict_items(p, e.as<expr::Dict>().entries);
        case ExprKind::Slice: {
            auto& s = e.as<expr::Slice>();
            CONVERT_CHECK(prepare_optional_box(p, s.lower));
            CONVERT_CHECK(prepare_optional_box(p, s.upper));
            return prepare_optional_box(p, s.step);
        }
        case ExprKind::FString:
            return prepare_fstring_parts(p, e.as<expr::FString>().parts);
        case ExprKind::ListComp: {
            auto& c = e.as<expr::ListComp>();
            CONVERT_TRY(c.captured_slots, prepare_comprehension(p, c.generators, &*c.elt, nullptr, nullptr));
            return {};
        }
        case ExprKind::SetComp: {
            auto& c = e.as<expr::SetComp>();
            CONVERT_TRY(c.captured_slots, prepare_comprehension(p, c.generators, &*c.elt, nullptr, nullptr));
            return {};
        }
        case ExprKind::DictComp: {
            auto& c = e.as<expr::DictComp>();
            CONVERT_TRY(c.captured_slots, prepare_comprehension(p, c.generators, nullptr, &*c.key, &*c.value));
            return {};
        }
        case ExprKind::LambdaRaw: {
            CONVERT_TRY(PreparedFunction * function, prepare_lambda(p, e.as<expr::LambdaRaw>(), e.position()));
            e = ExprLoc::make(p.arena, e.position(), expr::Lambda{Box<PreparedFunction>(function)});
            return {};
        }
        case ExprKind::Lambda:
            ORVIK_UNREACHABLE("Expr::Lambda should not exist before prepare phase");
        case ExprKind::Named:
            return prepare_named(p, e.as<expr::Named>());
        default: {
            // Operators, comparisons, attribute reads, subscripts, unary forms, await and the
            // conditional expression: the children in order.
            Prepared<> result;
            walk::each_child_expr(e, [&](ExprLoc& child) {
                if (result) result = prepare_expression(p, child);
            });
            return result;
        }
    }
}

Prepared<Span<NamespaceId>> prepare_comprehension(Preparer& p, Span<CompGenerator> generators, ExprLoc* elt,
                                                  ExprLoc* key, ExprLoc* value) {
    if (generators.empty()) platform::panic("comprehension must have at least one generator");
    NameSet named;
    for (ExprLoc* part : {elt, key, value})
        if (part != nullptr) collect_named_expr_targets(*part, named);
    for (CompGenerator& g : generators)
        for (ExprLoc& c : g.ifs) collect_named_expr_targets(c, named);
    const CodeRange reserve_at = generators[0].iter.position();
    for (StringId n : named) {
        NameMap& map = p.function_scope ? p.function_scope->names : p.module_names;
        CONVERT_CHECK(slot_for(map, n, reserve_at));
        p.names_assigned.insert(n);
    }
    const uint16_t saved_next = p.next_comp_var_slot;
    p.comp_scopes.emplace_back();
    CompGenerator& first = generators[0];
    // The first iterable is evaluated outside the comprehension; comprehensions nested in it use
    // slots from here up, and this comprehension's variables go above them.
    const uint16_t saved_max = p.max_comp_var_slots;
    p.max_comp_var_slots = p.next_comp_var_slot;
    CONVERT_CHECK(prepare_expression(p, first.iter));
    p.next_comp_var_slot = p.max_comp_var_slots;
    p.max_comp_var_slots = std::max(p.max_comp_var_slots, saved_max);
    for (CompGenerator& g : generators) CONVERT_CHECK(alloc_comp_var_slot(p, g.target));
    const bool saved_class = p.in_class_comprehension;
    if (p.is_class_body) p.in_class_comprehension = true;
    for (uint32_t i = 0; i < generators.size(); ++i) {
        if (i > 0) CONVERT_CHECK(prepare_expression(p, generators[i].iter));
        CONVERT_CHECK(prepare_list(p, generators[i].ifs));
    }
    for (ExprLoc* part : {elt, key, value})
        if (part != nullptr) CONVERT_CHECK(prepare_expression(p, *part));
    p.in_class_comprehension = saved_class;
    if (p.comp_scopes.empty()) platform::panic("comprehension scope was pushed");
    std::vector<NamespaceId> captured;
    for (const CompVar& v : p.comp_scopes.back().vars)
        if (v.captured) captured.push_back(v.slot);
    p.comp_scopes.pop_back();
    p.next_comp_var_slot = saved_next;
    return to_span(p.arena, captured);
}

Prepared<> prepare_target(Preparer& p, UnpackTarget& target) {
    switch (target.kind()) {
        case UnpackTargetKind::Name: {
            Identifier& id = target.as<unpack_target::Name>().id;
            p.names_assigned.insert(id.name);
            return resolve_identifier(p, id, false);
        }
        case UnpackTargetKind::Tuple:
            for (UnpackTarget& inner : target.as<unpack_target::Tuple>().targets)
                CONVERT_CHECK(prepare_target(p, inner));
            return {};
        case UnpackTargetKind::Starred:
            return prepare_target(p, *target.as<unpack_target::Starred>().target);
        case UnpackTargetKind::Attr:
            return prepare_expression(p, *target.as<unpack_target::Attr>().object);
        case UnpackTargetKind::Subscript: {
            auto& s = target.as<unpack_target::Subscript>();
            CONVERT_CHECK(prepare_expression(p, *s.object));
            return prepare_expression(p, *s.index);
        }
    }
    ORVIK_UNREACHABLE("unpack target kind");
}

Prepared<> prepare_pattern(Preparer& p, MatchPattern& pattern) {
    Prepared<> result;
    walk::each_pattern_part(
        pattern, [&](ExprLoc& e) { if (result) result = prepare_expression(p, e); },
        [&](std::optional<Identifier>& name) {
            if (!result || !name) return;
            p.names_assigned.insert(name->name);
            result = resolve_identifier(p, *name, false);
        });
    return result;
}

// ---- nested function scopes ------------------------------------------------------------------

namespace {

// The parts of a nested scope's record that its preparer leaves behind.
struct NestedScope {
    std::unique_ptr<FunctionScope> scope;
    ClosureInfo closure;
};

FunctionSignature signature_of(Span<RawParam> positional_only, Span<RawParam> params,
                               std::optional<StringId> var_args, Span<RawParam> keyword_only,
                               std::optional<StringId> var_kwargs) {
    auto names = [](Span<RawParam> list) {
        std::vector<StringId> out;
        for (const RawParam& p : list) out.push_back(p.name);
        return out;
    };
    auto defaults = [](Span<RawParam> list) {
        return static_cast<uint32_t>(
            std::count_if(list.begin(), list.end(), [](const RawParam& p) { return p.default_value.has_value(); }));
    };
    std::vector<std::optional<uint32_t>> kw_defaults;
    uint32_t next = 0;
    for (const RawParam& p : keyword_only)
        kw_defaults.push_back(p.default_value ? std::optional<uint32_t>(next++) : std::nullopt);
    return FunctionSignature(names(positional_only), defaults(positional_only), names(params), defaults(params),
                             var_args, names(keyword_only), std::move(kw_defaults), var_kwargs);
}

// The default values, prepared in the enclosing scope, in parameter order.
Prepared<Span<ExprLoc>> prepare_defaults(Preparer& p, Span<RawParam> positional_only, Span<RawParam> params,
                                         Span<RawParam> keyword_only) {
    ListBuilder<ExprLoc> out(p.arena);
    for (auto list : {positional_only, params, keyword_only}) {
        for (RawParam& param : list) {
            if (!param.default_value) continue;
            CONVERT_CHECK(prepare_expression(p, *param.default_value));
            out.push(*param.default_value);
        }
    }
    return out.finish();
}

// Fills the closure and slot fields of a prepared function from its scope.
void fill_closure(TreeArena& arena, PreparedFunction& f, const FunctionScope& scope, const ClosureInfo& closure) {
    f.free_var_sources = to_span(arena, closure.free_var_sources);
    f.free_var_slots = to_span(arena, closure.free_var_slots);
    std::vector<StringId> names;
    for (NamespaceId slot : closure.free_var_slots) {
        ORVIK_ASSERT(slot < scope.names.size());
        names.push_back(scope.names.names()[slot]);
    }
    f.free_var_names = to_span(arena, names);
    f.cell_var_slots = to_span(arena, closure.cell_var_slots);
    f.cell_param_indexes = to_span(arena, closure.cell_param_indexes);
    f.namespace_size = scope.names.size();
}

}  // namespace

Prepared<PreparedFunction*> prepare_lambda(Preparer& p, const expr::LambdaRaw& lambda, CodeRange range) {
    ListBuilder<Node> body_list(p.arena, 1);
    body_list.push(Node::make(p.arena, node::Return{*lambda.body, std::nullopt}));
    Span<Node> body = body_list.finish();
    const auto params =
        parameter_names(lambda.positional_only, lambda.params, lambda.var_args, lambda.keyword_only, lambda.var_kwargs);
    ScopeInfo info = analyze_scope(body, params);
    NameSet enclosing = capturable_names(p);
    NameSet candidates;
    for (StringId n : info.free_names)
        if (enclosing.contains(n)) candidates.insert(n);
    CONVERT_TRY(Preparer child, new_function(params, range, std::move(info.declared_globals),
                                             std::move(info.assigned_names), info.declared_nonlocals, candidates,
                                             info.cell_names, std::move(enclosing), p.module_names, p.interns,
                                             p.arena));
    CONVERT_CHECK(prepare_statements(child, body));
    if (!child.function_scope) ORVIK_UNREACHABLE("lambda preparer was constructed with new_function");
    std::unique_ptr<FunctionScope> scope = std::move(child.function_scope);
    CONVERT_TRY(ClosureInfo closure, resolve_closure(p, scope->free_vars, scope->cell_vars, params, range));
    PreparedFunction f;
    f.body = body;
    f.signature =
        signature_of(lambda.positional_only, lambda.params, lambda.var_args, lambda.keyword_only, lambda.var_kwargs);
    CONVERT_TRY(f.defaults, prepare_defaults(p, lambda.positional_only, lambda.params, lambda.keyword_only));
    fill_closure(p.arena, f, *scope, closure);
    f.name = Identifier{.namespace_id = 0, .position = range, .name = lambda.name, .scope = NameScope::Local};
    return make_owned(p.arena, std::move(f));
}

Prepared<PreparedFunction*> prepare_function_def(Preparer& p, RawFunctionDef& def) {
    PreparedFunction* annotate = nullptr;
    if (def.annotate) {
        CONVERT_TRY(annotate, prepare_function_def(p, *def.annotate.get()));
    }
    const auto params =
        parameter_names(def.positional_only, def.params, def.var_args, def.keyword_only, def.var_kwargs);
    ScopeInfo info = analyze_scope(def.body, params);
    NameSet visible = capturable_names(p);
    NameSet captured;
    for (StringId n : info.free_names)
        if (visible.contains(n)) captured.insert(n);
    const CodeRange position = def.name.position;
    CONVERT_TRY(Preparer child, new_function(params, position, std::move(info.declared_globals),
                                             std::move(info.assigned_names), info.declared_nonlocals, captured,
                                             info.cell_names, std::move(visible), p.module_names, p.interns,
                                             p.arena));
    if (def.is_annotate_function) {
        // Every statement but the final `return {...}` resolves normally (the `format`
        // parameter, the exception name); the annotations themselves resolve by name.
        if (def.body.empty()) platform::panic("an annotate body ends with its return");
        Span<Node> leading(def.body.data(), def.body.size() - 1);
        CONVERT_CHECK(prepare_statements(child, leading));
        Span<Node> last(&def.body.back(), 1);
        child.resolve_by_name = true;
        CONVERT_CHECK(prepare_statements(child, last));
        child.resolve_by_name = false;
        ListBuilder<Node> body(p.arena, leading.size() + last.size());
        for (Node& s : leading) body.push(s);
        for (Node& s : last) body.push(s);
        def.body = body.finish();
    } else {
        CONVERT_CHECK(prepare_statements(child, def.body));
    }
    if (!child.function_scope) ORVIK_UNREACHABLE("child preparer was constructed with new_function");
    std::unique_ptr<FunctionScope> scope = std::move(child.function_scope);
    CONVERT_TRY(ClosureInfo closure, resolve_closure(p, scope->free_vars, scope->cell_vars, params, position));
    PreparedFunction f;
    f.body = def.body;
    f.signature = signature_of(def.positional_only, def.params, def.var_args, def.keyword_only, def.var_kwargs);
    CONVERT_TRY(f.defaults, prepare_defaults(p, def.positional_only, def.params, def.keyword_only));
    fill_closure(p.arena, f, *scope, closure);
    f.name = def.name;
    if (def.is_annotate_function) f.name = Identifier{.namespace_id = 0, .position = position, .name = def.name.name};
    f.annotate_function = annotate;
    f.is_async = def.is_async;
    f.is_annotate_function = def.is_annotate_function;
    return make_owned(p.arena, std::move(f));
}

Prepared<PreparedClass*> prepare_class_def(Preparer& p, node::ClassDef& def) {
    p.names_assigned.insert(def.name.name);
    CONVERT_CHECK(resolve_identifier(p, def.name, false));
    CONVERT_CHECK(prepare_items(p, def.bases));
    for (Kwarg& k : def.keywords) CONVERT_CHECK(prepare_expression(p, k.value));
    CONVERT_CHECK(prepare_list(p, def.decorators));
    RawFunctionDef& raw = *def.class_body;
    ScopeInfo info = analyze_scope(raw.body, {});
    NameSet enclosing = capturable_names(p);
    NameSet candidates;
    for (StringId n : info.free_names)
        if (enclosing.contains(n)) candidates.insert(n);
    CONVERT_TRY(Preparer child, new_function({}, raw.name.position, std::move(info.declared_globals),
                                             std::move(info.assigned_names), info.declared_nonlocals, candidates,
                                             NameSet(), std::move(enclosing), p.module_names, p.interns, p.arena));
    child.is_class_body = true;
    CONVERT_CHECK(prepare_statements(child, raw.body));
    const std::optional<NamespaceId> class_cell = child.class_cell_slot;
    if (!child.function_scope) ORVIK_UNREACHABLE("class-body preparer was constructed with new_function");
    std::unique_ptr<FunctionScope> scope = std::move(child.function_scope);
    for (Identifier& member : def.member_names) {
        auto slot = scope->names.slot_of(member.name);
        if (!slot)
            platform::panic(fmt::format("class member '{}' missing from class-body locals", p.text(member.name)));
        member.namespace_id = *slot;
        member.scope = NameScope::Local;
    }
    if (!scope->cell_vars.empty())
        return std::unexpected(ParseError::not_implemented(
            def.position, fmt::format("class member '{}' that shadows a captured variable of the same name from "
                                      "an enclosing scope",
                                      p.text(scope->cell_vars.entries().front().first))));
    CONVERT_TRY(ClosureInfo closure, resolve_closure(p, scope->free_vars, scope->cell_vars, {}, def.position));
    if (class_cell) {
        closure.cell_var_slots.push_back(*class_cell);
        closure.cell_param_indexes.push_back(std::nullopt);
    }
    PreparedFunction f;
    f.body = raw.body;
    fill_closure(p.arena, f, *scope, closure);
    f.name = Identifier{.namespace_id = 0, .position = raw.name.position, .name = raw.name.name};
    PreparedClass c{.bases = def.bases,
                    .keywords = def.keywords,
                    .function = make_owned(p.arena, std::move(f)),
                    .members = def.member_names,
                    .decorators = def.decorators,
                    .name = def.name,
                    .position = def.position,
                    .class_cell_slot = class_cell};
    return p.arena.make<PreparedClass>(c);
}

}  // namespace orvik
