// `type A[T] = value`: the name is bound first, then the value is visited in its own scope
// (inside the type-parameter scope when there is one). A type alias adds no nested bindings.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_type_alias(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* alias = stmt.as<ast::StmtTypeAlias>();
    const auto* name = alias->name.dyn<ast::ExprName>();
    ScopedSymbolId symbol = builder.add_symbol(name != nullptr ? name->id.as_str() : std::string_view("<unknown>"));
    builder.add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{TypeAliasSite{alias}});
    builder.visit_expr(alias->name);
    if (alias->type_params) {
        builder.push_scope(NodeScopeRef{NodeScopeKind::TypeAliasTypeParams, alias});
        declare_type_parameters(builder, **alias->type_params);
    }
    builder.push_scope(NodeScopeRef{NodeScopeKind::TypeAlias, alias});
    builder.visit_expr(alias->value);
    builder.pop_scope();
    if (alias->type_params) builder.pop_scope();
}

}  // namespace zu::core
