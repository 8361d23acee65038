// The builder's walk over one expression: scopes of expressions, places with their uses and
// definitions, lambda and comprehension scopes, comparisons, and the points at which an
// exception may be raised.
#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_ast/queries.h"
#include "yarl_python_ast/source_order.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/nested_bindings.h"
#include "zu_python_core/builder/syntax_checks.h"

namespace zu::core {

namespace detail_expression_visitor {

using namespace yarl::ast;

bool is_comprehension_scope(NodeScopeKind kind) {
    return kind == NodeScopeKind::ListComp || kind == NodeScopeKind::SetComp || kind == NodeScopeKind::DictComp ||
           kind == NodeScopeKind::Generator;
}

// A string or bytes literal, or a list or tuple display of operands that cannot raise: the
// first iteration over it runs no user code.
bool iteration_cannot_raise(Expr iter) {
    if (iter.is<ExprStringLiteral>() || iter.is<ExprBytesLiteral>()) return true;
    Span<Expr> elts;
    if (auto* list = iter.dyn<ExprList>()) {
        elts = list->elts;
    } else if (auto* tuple = iter.dyn<ExprTuple>()) {
        elts = tuple->elts;
    } else {
        return false;
    }
    for (Expr e : elts)
        if (!operand_cannot_raise(e)) return false;
    return true;
}

// Whether evaluating the expression as an operand can run user code; the test that `not`,
// conditional expressions and boolean operations apply to their operands.
bool expr_cannot_raise(Expr e) { return condition_cannot_raise(e); }

Span<Comprehension> generators_of(Expr e) {
    switch (e.kind()) {
        case NodeKind::ExprListComp:
            return e.as<ExprListComp>()->generators;
        case NodeKind::ExprSetComp:
            return e.as<ExprSetComp>()->generators;
        case NodeKind::ExprDictComp:
            return e.as<ExprDictComp>()->generators;
        case NodeKind::ExprGenerator:
            return e.as<ExprGenerator>()->generators;
        default:
            ORVIK_UNREACHABLE("not a comprehension");
    }
}

NodeScopeKind comprehension_scope_kind(Expr e) {
    switch (e.kind()) {
        case NodeKind::ExprListComp:
            return NodeScopeKind::ListComp;
        case NodeKind::ExprSetComp:
            return NodeScopeKind::SetComp;
        case NodeKind::ExprDictComp:
            return NodeScopeKind::DictComp;
        default:
            return NodeScopeKind::Generator;
    }
}

// A list, dict or set display, or a call of the plain name `list`, `dict` or `set` without
// arguments.
bool creates_fresh_collection(AnyNodeRef value) {
    if (value.is<ExprList>() || value.is<ExprDict>() || value.is<ExprSet>()) return true;
    auto* call = value.dyn<ExprCall>();
    if (call == nullptr || !call->arguments.args.empty() || !call->arguments.keywords.empty()) return false;
    auto* name = call->func.dyn<ExprName>();
    return name != nullptr && (name->id == "list" || name->id == "dict" || name->id == "set");
}

}  // namespace detail_expression_visitor

void SemanticIndexBuilder::visit_expr(yarl::ast::Expr expr, PredicateContext context) {
    using namespace yarl::ast;
    using namespace detail_expression_visitor;
    orvik::platform::grow_stack_if_needed([&] {
        run_expression_syntax_checks(*this, expr);
        expression_scopes.emplace_back(expr.node_index(), current_scope());

        switch (expr.kind()) {
            case NodeKind::ExprBoolOp:
                visit_bool_op(*expr.as<ExprBoolOp>(), context);
                return;
            case NodeKind::ExprNamed: {
                auto* named = expr.as<ExprNamed>();
                visit_expr(named->value);
                if (named->target.is<ExprName>()) {
                    current_assignments.push_back(AssignmentContext::named(*named));
                    visit_expr(named->target);
                    if (!current_assignments.empty()) current_assignments.pop_back();
                } else {
                    visit_expr(named->target);
                }
                return;
            }
            case NodeKind::ExprBinOp:
            case NodeKind::ExprCall:
                walk_expr(expr);
                record_possible_exception(*this);
                return;
            case NodeKind::ExprUnaryOp: {
                auto* unary = expr.as<ExprUnaryOp>();
                if (unary->op == UnaryOperator::Not) {
                    // A `not` chain alternates between this visitor and `visit_condition`.
                    visit_condition(unary->operand, context);
                    if (!expr_cannot_raise(unary->operand)) record_possible_exception(*this);
                } else {
                    visit_expr(unary->operand);
                    record_possible_exception(*this);
                }
                return;
            }
            case NodeKind::ExprLambda:
                visit_lambda(*expr.as<ExprLambda>());
                return;
            case NodeKind::ExprIf:
                visit_if_expr(*expr.as<ExprIf>(), context);
                return;
            case NodeKind::ExprListComp:
            case NodeKind::ExprSetComp:
            case NodeKind::ExprDictComp:
            case NodeKind::ExprGenerator:
                visit_comprehension(expr);
                return;
            case NodeKind::ExprAwait:
                if (is_comprehension_scope(scope(current_scope()).node_kind()))
                    async_comprehensions.insert(current_scope().raw());
                walk_expr(expr);
                record_possible_exception(*this);
                return;
            case NodeKind::ExprYield:
            case NodeKind::ExprYieldFrom:
                if (scope(current_scope()).node_kind() == NodeScopeKind::Function)
                    generator_functions.insert(current_scope().raw());
                walk_expr(expr);
                record_possible_exception(*this);
                return;
            case NodeKind::ExprCompare:
                visit_compare(*expr.as<ExprCompare>());
                return;
            case NodeKind::ExprAttribute:
            case NodeKind::ExprSubscript:
            case NodeKind::ExprName:
                visit_place(expr);
                return;
            default:
                walk_expr(expr);
                return;
        }
    });
}

void SemanticIndexBuilder::walk_expr(yarl::ast::Expr expr) {
    // The children in source order; a keyword argument goes to the keyword visitor and a
    // lambda's parameter list is the lambda's own business.
    yarl::ast::for_each_source_child(yarl::ast::AnyNodeRef(expr), [&](yarl::ast::AnyNodeRef child) {
        if (yarl::ast::is_expr_kind(child.kind())) {
            visit_expr(yarl::ast::Expr::from_node(const_cast<yarl::ast::Node*>(child.node())));
        } else if (child.kind() == yarl::ast::NodeKind::Keyword) {
            visit_keyword(*child.as<yarl::ast::Keyword>());
        } else {
            walk_children_of(child);
        }
    });
}

void SemanticIndexBuilder::visit_compare(const yarl::ast::ExprCompare& compare) {
    if (compare.operands.empty()) orvik::platform::panic("A comparison has a left operand");
    visit_expr(compare.operands[0]);
    for (uint32_t i = 0; i < compare.ops.size() && i + 1 < compare.operands.size(); ++i) {
        visit_expr(compare.operands[i + 1]);
        const auto op = compare.ops[i];
        if (op != yarl::ast::ComparisonOperator::Is && op != yarl::ast::ComparisonOperator::IsNot)
            record_possible_exception(*this);
    }
}

void SemanticIndexBuilder::visit_lambda(const yarl::ast::ExprLambda& lambda) {
    using namespace yarl::ast;
    if (statement_frames.empty()) orvik::platform::panic("every lambda expression is part of a statement");
    statement_frames.back().lambdas.push_back(&lambda);
    const Parameters* parameters = lambda.parameters.get();
    if (parameters != nullptr) {
        for (const ParameterWithDefault& p : parameters->posonlyargs)
            if (p.default_) visit_expr(*p.default_);
        for (const ParameterWithDefault& p : parameters->args)
            if (p.default_) visit_expr(*p.default_);
        for (const ParameterWithDefault& p : parameters->kwonlyargs)
            if (p.default_) visit_expr(*p.default_);
    }
    push_scope(NodeScopeRef{NodeScopeKind::Lambda, &lambda});
    if (parameters != nullptr) {
        size_t index = 0;
        auto add = [&](const Parameter& parameter, ParameterSite site) {
            const ScopedSymbolId symbol = add_symbol(parameter.name.id.as_str());
            add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{LambdaParameterSite{&lambda, index++, site}});
            current_place_table().symbol_mut(symbol).flags |= SymbolFlags::PARAMETER;
        };
        using Tag = ParameterNodeKind::Tag;
        for (const ParameterWithDefault& p : parameters->posonlyargs) add(p.parameter, ParameterSite{Tag::Parameter, &p, nullptr});
        for (const ParameterWithDefault& p : parameters->args) add(p.parameter, ParameterSite{Tag::Parameter, &p, nullptr});
        if (parameters->vararg) {
            const Parameter& p = *parameters->vararg.get();
            add(p, ParameterSite{Tag::VariadicPositionalParameter, nullptr, &p});
        }
        for (const ParameterWithDefault& p : parameters->kwonlyargs) add(p.parameter, ParameterSite{Tag::Parameter, &p, nullptr});
        if (parameters->kwarg) {
            const Parameter& p = *parameters->kwarg.get();
            add(p, ParameterSite{Tag::VariadicKeywordParameter, nullptr, &p});
        }
    }
    visit_expr(lambda.body);
    pop_scope();
}

void SemanticIndexBuilder::visit_comprehension(yarl::ast::Expr expr) {
    using namespace yarl::ast;
    using namespace detail_expression_visitor;
    Span<Comprehension> generators = generators_of(expr);
    if (generators.empty())
        ORVIK_UNREACHABLE("Expression must contain at least one generator");

    const Comprehension& first = generators[0];
    const Expression first_iter = add_standalone_expression(first.iter, ExpressionKind::normal());
    visit_expr(first.iter);

    bool iteration_may_raise;
    if (first.is_async || !iteration_cannot_raise(first.iter)) {
        record_possible_exception(*this);
        iteration_may_raise = true;
    } else {
        iteration_may_raise = !first.target.is<ExprName>();
    }

    std::vector<AssignmentContext> outer_assignments = std::move(current_assignments);
    current_assignments.clear();
    push_scope(NodeScopeRef{comprehension_scope_kind(expr), expr.node()});
    for (const Comprehension& g : generators)
        if (g.is_async) {
            async_comprehensions.insert(current_scope().raw());
            break;
        }

    std::vector<FlowSnapshot> failed_conditions;
    add_unpackable_assignment(*this, Unpackable::comprehension(first, /*first=*/true), first.target, first_iter);
    for (Expr condition : first.ifs) failed_conditions.push_back(visit_comprehension_condition(*this, condition));

    for (uint32_t i = 1; i < generators.size(); ++i) {
        const Comprehension& g = generators[i];
        const Expression iter = add_standalone_expression(g.iter, ExpressionKind::normal());
        visit_expr(g.iter);
        if (g.is_async || !iteration_cannot_raise(g.iter)) {
            record_possible_exception(*this);
            iteration_may_raise = true;
        } else if (!g.target.is<ExprName>()) {
            iteration_may_raise = true;
        }
        add_unpackable_assignment(*this, Unpackable::comprehension(g, /*first=*/false), g.target, iter);
        for (Expr condition : g.ifs) failed_conditions.push_back(visit_comprehension_condition(*this, condition));
    }

    switch (expr.kind()) {
        case NodeKind::ExprListComp:
            visit_expr(expr.as<ExprListComp>()->elt);
            break;
        case NodeKind::ExprSetComp:
            visit_expr(expr.as<ExprSetComp>()->elt);
            break;
        case NodeKind::ExprGenerator:
            visit_expr(expr.as<ExprGenerator>()->elt);
            break;
        default: {
            auto* dict = expr.as<ExprDictComp>();
            if (dict->key) visit_expr(*dict->key);
            visit_expr(dict->value);
            break;
        }
    }
    for (FlowSnapshot& snapshot : failed_conditions) flow_merge(std::move(snapshot));
    if (iteration_may_raise) record_possible_exception(*this);

    const FileScopeId closed = current_scope();
    add_comprehension_nested_bindings(*this, pop_scope());
    record_possible_exception(*this);
    current_assignments = std::move(outer_assignments);

    if (!expr.is<ExprGenerator>() && async_comprehensions.contains(closed.raw()) &&
        is_comprehension_scope(scope(current_scope()).node_kind()))
        async_comprehensions.insert(current_scope().raw());
}

void SemanticIndexBuilder::visit_place(yarl::ast::Expr expr) {
    using namespace yarl::ast;
    using namespace detail_expression_visitor;
    ExpressionContext ctx;
    switch (expr.kind()) {
        case NodeKind::ExprName:
            ctx = expr.as<ExprName>()->ctx;
            break;
        case NodeKind::ExprAttribute:
            ctx = expr.as<ExprAttribute>()->ctx;
            break;
        default:
            ctx = expr.as<ExprSubscript>()->ctx;
            break;
    }

    std::optional<PlaceExpr> place = PlaceExpr::try_from_expr(expr);
    if (place && !place->is_name() && !place->to_member()) place.reset();

    // Instance attributes: `self.x` in a method whose first parameter is `self`.
    uint8_t member_flags = 0;
    if (place && !place->is_name() && expr.is<ExprAttribute>() && place->segments.size() == 1 &&
        segment_kind(place->segments[0]) == MemberSegmentKind::Attribute) {
        if (std::optional<FileScopeId> method = current_method_scope();
            method && current_first_parameter_name) {
            auto* object = expr.as<ExprAttribute>()->value.dyn<ExprName>();
            if (object != nullptr && object->id == *current_first_parameter_name &&
                is_unshadowed_name(expr.as<ExprAttribute>()->value, *current_first_parameter_name, *method))
                member_flags |= MemberFlags::INSTANCE_ATTRIBUTE;
        }
    }

    const AssignmentContext* assignment = current_assignments.empty() ? nullptr : &current_assignments.back();
    bool is_use = false;
    bool is_definition = false;
    switch (ctx) {
        case ExpressionContext::Load:
            is_use = true;
            break;
        case ExpressionContext::Store:
            if (assignment != nullptr && assignment->is_aug_assign()) {
                is_use = true;
            } else {
                is_definition = true;
            }
            break;
        case ExpressionContext::Del:
            is_use = true;
            is_definition = true;
            break;
        case ExpressionContext::Invalid:
            break;
    }

    walk_expr(expr);

    if (!place) {
        if (!expr.is<ExprName>()) record_possible_exception(*this);
        return;
    }
    if (!place->is_name()) {
        record_possible_exception(*this);
    } else if (is_use) {
        name_load_may_raise(place->text.as_str());
    }

    const ScopedPlaceId id = add_place(*place, member_flags);
    if (is_use) {
        if (id.is_symbol()) mark_symbol_used(id.as_symbol());
        const ScopedUseId use = allocate_use_id(expr.node_index());
        current_use_def_map().record_use(id, use);
        // A container built by one fresh-collection assignment reaching this use.
        if (!statement_frames.empty()) {
            std::optional<Definition> fresh;
            int qualifying = 0;
            for (Definition definition : definitions_at_use(use)) {
                const DefinitionKind& kind = definition.kind(db_);
                const auto* assignment = kind.get_if<DefinitionKindTag::Assignment>();
                if (assignment == nullptr) continue;
                if (!creates_fresh_collection(assignment->value.any(module_))) continue;
                ++qualifying;
                fresh = definition;
            }
            if (qualifying == 1) statement_frames.back().container_uses.emplace_back(*fresh, expr.node_index());
        }
    }
    if (is_definition) add_current_assignment_definition(*this, id, expr);
    if (!current_assignments.empty()) current_assignments.back().mark_unpack_position_other();
}

// A name load inside an open `try` that can catch: it raises `NameError` unless the name is
// surely bound here.
void SemanticIndexBuilder::name_load_may_raise(std::string_view name) {
    if (recording_contexts == 0) return;
    for (size_t i = scope_stack.size(); i > 0; --i) {
        if (exception_context_stacks[i - 1].has_catching_context()) {
            const std::optional<ScopedSymbolId> symbol = current_place_table().symbol_id_by_name(name);
            if (!symbol) {
                record_possible_exception(*this);
                return;
            }
            bool real_definition = false;
            bool unbound = false;
            for (const LiveBinding& binding : current_use_def_map().live_bindings(ScopedPlaceId::symbol(*symbol)).live_bindings) {
                if (binding.reachability_constraint == ScopedReachabilityConstraintId::ALWAYS_FALSE) continue;
                if (binding.position() == ScopedDefinitionId::UNBOUND) {
                    unbound = true;
                } else {
                    real_definition = true;
                }
            }
            if (!real_definition || unbound) record_possible_exception(*this);
            return;
        }
        const NodeScopeKind kind = scope(scope_stack[i - 1].file_scope_id).node_kind();
        if (kind == NodeScopeKind::Function || kind == NodeScopeKind::Lambda || kind == NodeScopeKind::TypeAlias) return;
    }
}

}  // namespace zu::core
