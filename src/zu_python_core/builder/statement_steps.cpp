#include "zu_python_core/builder/statement_steps.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"

namespace zu::core {

namespace ast = yarl::ast;

void mark_unreachable(SemanticIndexBuilder& builder) { builder.record_reachability_constraint(ScopedPredicateId::ALWAYS_FALSE); }

void record_ambiguous(SemanticIndexBuilder& builder) {
    builder.current_use_def_map().record_reachability_constraint(ScopedReachabilityConstraintId::AMBIGUOUS);
}

std::optional<ShortCircuitBranches> walk_test(SemanticIndexBuilder& builder, ast::Expr test) {
    builder.visit_condition(test);
    if (!condition_cannot_raise(test)) record_possible_exception(builder);
    return builder.take_short_circuit_branches(test);
}

ast::NodeIndex node_index_of(const ast::Node& node) {
    ast::NodeIndex index = node.node_index().load();
    if (index.is_none()) orvik::platform::panic("value stored was a valid `NodeIndex`");
    return index;
}

void declare_type_parameters(SemanticIndexBuilder& builder, const ast::TypeParams& type_params) {
    for (ast::TypeParam param : type_params.type_params) {
        builder.expression_scopes.emplace_back(node_index_of(*param.node()), builder.current_scope());
        const ast::Identifier* name = nullptr;
        DefinitionNodeRef site;
        ast::Option<ast::Expr> bound;
        ast::Option<ast::Expr> default_;
        if (const auto* var = param.dyn<ast::TypeParamTypeVar>()) {
            name = &var->name;
            bound = var->bound;
            default_ = var->default_;
            site.v = TypeVarSite{var};
        } else if (const auto* tuple = param.dyn<ast::TypeParamTypeVarTuple>()) {
            name = &tuple->name;
            default_ = tuple->default_;
            site.v = TypeVarTupleSite{tuple};
        } else {
            const auto* spec = param.as<ast::TypeParamParamSpec>();
            name = &spec->name;
            default_ = spec->default_;
            site.v = ParamSpecSite{spec};
        }
        ScopedPlaceId place = ScopedPlaceId::symbol(builder.add_symbol(name->id.as_str()));
        builder.mark_place_bound(place);
        builder.mark_place_declared(place);
        if (bound) builder.visit_expr(*bound);
        if (default_) builder.visit_expr(*default_);
        builder.add_definition(place, site);
    }
}

void add_nested_bindings(SemanticIndexBuilder& builder, PendingNestedDeclarations nested) {
    if (nested.empty()) return;
    std::vector<std::string> names;
    names.reserve(nested.size());
    for (const auto& [name, declarations] : nested) {
        if (std::any_of(declarations.begin(), declarations.end(), [](const PendingNestedDeclaration& d) { return d.is_bound; })) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        NestedBindingsDefinitionKind kind;
        kind.name = CompactName(name);
        kind.execution = NestedExecution::Lazy;
        for (const PendingNestedDeclaration& d : nested.at(name)) {
            kind.nested_declarations.push_back(NestedDeclaration{d.kind, d.file_scope_id, d.range, d.is_bound});
        }
        ScopedPlaceId place = ScopedPlaceId::symbol(builder.add_symbol(name));
        Definition definition = Definition::create(
            builder.db(), DefinitionData{builder.current_scope_id(), DefinitionPlaceInfo{place, false},
                                         DefinitionKind::nested_bindings(std::move(kind))});
        // The nested binding joins the name's live bindings, and later bindings of this scope
        // do not shadow it.
        forget_condition_aliases(builder, place);
        builder.current_use_def_map().record_binding(place, definition, /*keep_previous=*/true, /*persistent=*/true,
                                                     ImportDeclarationMode::None);
    }
}

void add_comprehension_nested_bindings(SemanticIndexBuilder& builder, PendingNestedDeclarations nested) {
    // Least form: a comprehension's nested bindings are made like a function's, lazily (the
    // eager form, which weighs how bound the declaring scopes leave the name, is not built).
    add_nested_bindings(builder, std::move(nested));
}

void record_call_constraint(SemanticIndexBuilder& builder, ScopedPredicateId id, bool positive) {
    UseDefMapBuilder& use_def = builder.current_use_def_map();
    ScopedReachabilityConstraintId atom = builder.reachability_constraint_of(id);
    ScopedNarrowingConstraint narrowing = ScopedNarrowingConstraint::ALWAYS_TRUE;
    if (!id.is_terminal()) {
        narrowing = positive ? use_def.narrowing_constraints.add_positive_atom(id) : use_def.narrowing_constraints.add_negative_atom(id);
    } else if (id == ScopedPredicateId::ALWAYS_FALSE) {
        narrowing = positive ? ScopedNarrowingConstraint::ALWAYS_FALSE : ScopedNarrowingConstraint::ALWAYS_TRUE;
    } else {
        narrowing = positive ? ScopedNarrowingConstraint::ALWAYS_TRUE : ScopedNarrowingConstraint::ALWAYS_FALSE;
    }
    if (!positive) atom = use_def.reachability_constraints.add_not_constraint(atom);
    use_def.record_predicate_constraint(atom, narrowing);
}

}  // namespace zu::core
