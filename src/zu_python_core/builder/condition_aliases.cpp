#include "zu_python_core/builder/condition_aliases.h"

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"

namespace zu::core {

namespace detail_condition_aliases {

namespace ast = yarl::ast;

// The names a test reaches through `and`/`or` operands, `not`, the value of `:=`, the three
// parts of a conditional expression and call arguments (not the callee).
template <class F>
void for_each_test_name(ast::Expr expr, F& on_name) {
    orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case ast::NodeKind::ExprBoolOp:
                for (ast::Expr value : expr.as<ast::ExprBoolOp>()->values) for_each_test_name(value, on_name);
                return;
            case ast::NodeKind::ExprUnaryOp: {
                const auto* unary = expr.as<ast::ExprUnaryOp>();
                if (unary->op == ast::UnaryOperator::Not) for_each_test_name(unary->operand, on_name);
                return;
            }
            case ast::NodeKind::ExprNamed: for_each_test_name(expr.as<ast::ExprNamed>()->value, on_name); return;
            case ast::NodeKind::ExprIf: {
                const auto* e = expr.as<ast::ExprIf>();
                for_each_test_name(e->test, on_name);
                for_each_test_name(e->body, on_name);
                for_each_test_name(e->orelse, on_name);
                return;
            }
            case ast::NodeKind::ExprCall: {
                const auto* call = expr.as<ast::ExprCall>();
                for (ast::Expr arg : call->arguments.args) for_each_test_name(arg, on_name);
                for (const ast::Keyword& keyword : call->arguments.keywords) for_each_test_name(keyword.value, on_name);
                return;
            }
            case ast::NodeKind::ExprName: on_name(*expr.as<ast::ExprName>()); return;
            default: return;
        }
    });
}

void add_places(NarrowedPlaces& into, const NarrowedPlaces& from) {
    for (ScopedPlaceId place : from) {
        if (std::find(into.begin(), into.end(), place) == into.end()) into.push_back(place);
    }
}

bool contains(const NarrowedPlaces& places, ScopedPlaceId place) {
    return std::find(places.begin(), places.end(), place) != places.end();
}

}  // namespace detail_condition_aliases

bool may_alias_condition(yarl::ast::Expr expr) {
    namespace ast = yarl::ast;
    return orvik::platform::grow_stack_if_needed([&] {
        switch (expr.kind()) {
            case ast::NodeKind::ExprCompare:
            case ast::NodeKind::ExprCall: return true;
            case ast::NodeKind::ExprBoolOp:
                for (ast::Expr value : expr.as<ast::ExprBoolOp>()->values) {
                    if (may_alias_condition(value)) return true;
                }
                return false;
            case ast::NodeKind::ExprUnaryOp: {
                const auto* unary = expr.as<ast::ExprUnaryOp>();
                return unary->op == ast::UnaryOperator::Not && may_alias_condition(unary->operand);
            }
            case ast::NodeKind::ExprIf: {
                const auto* e = expr.as<ast::ExprIf>();
                return may_alias_condition(e->test) || may_alias_condition(e->body) || may_alias_condition(e->orelse);
            }
            default: return false;
        }
    });
}

void record_condition_alias_uses(SemanticIndexBuilder& builder, yarl::ast::Expr test) {
    if (builder.condition_aliases.empty()) return;
    auto on_name = [&](const yarl::ast::ExprName& name) {
        auto alias = builder.condition_aliases.find(std::string(name.id.as_str()));
        if (alias == builder.condition_aliases.end()) return;
        yarl::ast::NodeIndex index = name.node_index().load();
        // Aliases never leave the scope they were made in: the alias's scope is the current one.
        Expression expression = Expression::create(
            builder.db(), ExpressionData{builder.current_scope_id(), AstNodeRef::of(alias->second.condition.node()), std::nullopt,
                                         ExpressionKind::normal()});
        builder.condition_alias_uses.insert_or_assign(index, expression);
    };
    detail_condition_aliases::for_each_test_name(test, on_name);
}

void add_condition_alias_places(SemanticIndexBuilder& builder, yarl::ast::Expr test, NarrowedPlaces& places) {
    if (builder.condition_alias_uses.empty()) return;
    auto on_name = [&](const yarl::ast::ExprName& name) {
        auto use = builder.condition_alias_uses.find(name.node_index().load());
        if (use == builder.condition_alias_uses.end()) return;
        yarl::ast::AnyNodeRef node = builder.module().node_by_index(use->second.node_ref(builder.db()).node_index()).node();
        if (!yarl::ast::is_expr_kind(node.kind())) orvik::platform::panic("AST indices should never change within the same revision");
        yarl::ast::Expr condition = yarl::ast::Expr::from_node(const_cast<yarl::ast::Node*>(node.node()));
        detail_condition_aliases::add_places(places, narrowing_targets(builder.current_place_table(), condition));
    };
    detail_condition_aliases::for_each_test_name(test, on_name);
}

void record_condition_alias(SemanticIndexBuilder& builder, yarl::ast::Expr target, const yarl::ast::Option<yarl::ast::Expr>& value) {
    const auto* name = target.dyn<yarl::ast::ExprName>();
    if (!value || name == nullptr || !may_alias_condition(*value)) return;
    NarrowedPlaces places = narrowing_targets(builder.current_place_table(), *value);
    if (places.empty()) return;
    if (std::optional<ScopedSymbolId> symbol = builder.current_place_table().symbol_id_by_name(name->id.as_str())) {
        if (detail_condition_aliases::contains(places, ScopedPlaceId::symbol(*symbol))) return;
    }
    builder.condition_aliases.insert_or_assign(std::string(name->id.as_str()),
                                               ConditionAlias{*value, std::move(places), builder.current_scope()});
}

void forget_condition_aliases(SemanticIndexBuilder& builder, ScopedPlaceId place) {
    if (builder.condition_aliases.empty()) return;
    const PlaceTableBuilder& table = builder.current_place_table();
    const std::vector<ScopedMemberId>& below = table.members_below(place);
    std::string_view own_name = place.is_symbol() ? table.symbol(place.as_symbol()).name.as_str() : std::string_view();
    std::erase_if(builder.condition_aliases, [&](const auto& entry) {
        const auto& [alias_name, alias] = entry;
        if (place.is_symbol() && alias_name == own_name) return true;
        if (detail_condition_aliases::contains(alias.narrowed_places, place)) return true;
        for (ScopedMemberId member : below) {
            if (detail_condition_aliases::contains(alias.narrowed_places, ScopedPlaceId::member(member))) return true;
        }
        return false;
    });
}

NarrowedPlaces narrowed_places(SemanticIndexBuilder& builder, const Predicate& predicate) {
    namespace ast = yarl::ast;
    NarrowedPlaces places;
    auto expression_node = [&](Expression expression) {
        ast::AnyNodeRef node = builder.module().node_by_index(expression.node_ref(builder.db()).node_index()).node();
        if (!ast::is_expr_kind(node.kind())) orvik::platform::panic("AST indices should never change within the same revision");
        return ast::Expr::from_node(const_cast<ast::Node*>(node.node()));
    };
    if (const auto* expression = std::get_if<Expression>(&predicate.node.v)) {
        ast::Expr test = expression_node(*expression);
        places = narrowing_targets(builder.current_place_table(), test);
        add_condition_alias_places(builder, test, places);
        return places;
    }
    if (const auto* pattern = std::get_if<PatternPredicate>(&predicate.node.v)) {
        ast::Expr subject = expression_node(pattern->subject(builder.db()));
        detail_condition_aliases::add_places(places, narrowing_place(builder.current_place_table(), subject));
        if (const auto* attribute = subject.dyn<ast::ExprAttribute>()) {
            detail_condition_aliases::add_places(places, narrowing_place(builder.current_place_table(), attribute->value));
        } else if (const auto* subscript = subject.dyn<ast::ExprSubscript>()) {
            detail_condition_aliases::add_places(places, narrowing_place(builder.current_place_table(), subscript->value));
        }
    }
    return places;
}

FlowSnapshot visit_comprehension_condition(SemanticIndexBuilder& builder, yarl::ast::Expr test) {
    builder.visit_condition(test);
    if (!condition_cannot_raise(test)) record_possible_exception(builder);
    std::optional<ShortCircuitBranches> branches = builder.take_short_circuit_branches(test);
    std::optional<FlowSnapshot> failing;
    if (branches) {
        builder.flow_restore(std::move(branches->when_true));
        failing = std::move(branches->when_false);
    } else {
        failing = builder.flow_snapshot();
    }
    auto [predicate, id] = builder.build_predicate(test);
    ScopedReachabilityConstraintId constraint = builder.record_reachability_constraint(id);
    FlowSnapshot holding = builder.flow_snapshot();
    builder.flow_restore(std::move(*failing));
    builder.record_negated_narrowing_constraint(predicate, id);
    builder.record_negated_reachability_constraint(constraint);
    FlowSnapshot failed = builder.flow_snapshot();
    builder.flow_restore(std::move(holding));
    return failed;
}

}  // namespace zu::core
