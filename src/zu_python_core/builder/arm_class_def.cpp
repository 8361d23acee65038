// `class`: decorators, the optional type-parameter scope, the bases and the body, then the
// name's binding (after a possible exception: building the class runs user code).
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_class_def(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* def = stmt.as<ast::StmtClassDef>();
    for (const ast::Decorator& decorator : def->decorator_list) builder.visit_expr(decorator.expression);
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> nested;
    if (def->type_params) {
        builder.push_scope(NodeScopeRef{NodeScopeKind::ClassTypeParams, def});
        declare_type_parameters(builder, **def->type_params);
        nested = builder.visit_class_arguments_and_body(*def);
        builder.pop_scope();
    } else {
        nested = builder.visit_class_arguments_and_body(*def);
    }
    add_nested_bindings(builder, std::move(nested));
    record_possible_exception(builder);
    ScopedSymbolId symbol = builder.add_symbol(def->name.id.as_str());
    builder.add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{ClassSite{def}});
}

}  // namespace zu::core
