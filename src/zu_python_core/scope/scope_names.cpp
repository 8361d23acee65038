#include "zu_python_core/scope/scope_names.h"

#include "zu_python_core/lib/ast_node_ref.h"

namespace zu::core {

namespace {

template <class T>
const T& scope_node(const Scope& scope, const yarl::db::ParsedModuleRef& module) {
    if (scope.node.node_index == 0) node_index_unset();
    return AstNodeRef(yarl::ast::NodeIndex::from_ordinal(scope.node.node_index - 1)).get<T>(module);
}

}  // namespace

std::string_view scope_name(const Scope& scope, const yarl::db::ParsedModuleRef& module) {
    namespace ast = yarl::ast;
    switch (scope.node.kind) {
        case NodeScopeKind::Module: return "<module>";
        case NodeScopeKind::Class:
        case NodeScopeKind::ClassTypeParams: return scope_node<ast::StmtClassDef>(scope, module).name.id.as_str();
        case NodeScopeKind::Function:
        case NodeScopeKind::FunctionTypeParams: return scope_node<ast::StmtFunctionDef>(scope, module).name.id.as_str();
        case NodeScopeKind::TypeAliasTypeParams:
        case NodeScopeKind::TypeAlias: {
            const auto& node = scope_node<ast::StmtTypeAlias>(scope, module);
            if (const auto* name = node.name.dyn<ast::ExprName>()) return name->id.as_str();
            return "<type alias>";
        }
        case NodeScopeKind::Lambda: return "<lambda>";
        case NodeScopeKind::ListComp: return "<listcomp>";
        case NodeScopeKind::SetComp: return "<setcomp>";
        case NodeScopeKind::DictComp: return "<dictcomp>";
        case NodeScopeKind::Generator: return "<generator>";
    }
    return "<module>";
}

}  // namespace zu::core
