// `def`: the parts evaluated in the enclosing scope (decorators, then defaults), the optional
// type-parameter scope, the function scope, then the name's binding. The name gets a recorded
// use just before its binding, so that it sees the bindings of earlier `def`s of the name.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_function_def(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* def = stmt.as<ast::StmtFunctionDef>();
    for (const ast::Decorator& decorator : def->decorator_list) builder.visit_expr(decorator.expression);
    const ast::Parameters& parameters = *def->parameters;
    for (auto list : {parameters.posonlyargs, parameters.args, parameters.kwonlyargs}) {
        for (const ast::ParameterWithDefault& parameter : list) {
            if (parameter.default_) builder.visit_expr(*parameter.default_);
        }
    }
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> nested;
    if (def->type_params) {
        builder.push_scope(NodeScopeRef{NodeScopeKind::FunctionTypeParams, def});
        declare_type_parameters(builder, **def->type_params);
        nested = builder.visit_function_signature_and_body(*def);
        builder.pop_scope();
    } else {
        nested = builder.visit_function_signature_and_body(*def);
    }
    add_nested_bindings(builder, std::move(nested));
    if (!def->decorator_list.empty()) record_possible_exception(builder);
    ScopedSymbolId symbol = builder.add_symbol(def->name.id.as_str());
    builder.record_use(symbol, node_index_of(def->name));
    builder.add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{FunctionSite{def}});
    builder.mark_symbol_used(symbol);
}

}  // namespace zu::core
