#include "zu_python_core/scope/scope.h"

namespace zu::core {

ScopeKind scope_kind_of(NodeScopeKind kind) {
    switch (kind) {
        case NodeScopeKind::Module: return ScopeKind::Module;
        case NodeScopeKind::Class: return ScopeKind::Class;
        case NodeScopeKind::ClassTypeParams:
        case NodeScopeKind::FunctionTypeParams:
        case NodeScopeKind::TypeAliasTypeParams: return ScopeKind::TypeParams;
        case NodeScopeKind::Function: return ScopeKind::Function;
        case NodeScopeKind::TypeAlias: return ScopeKind::TypeAlias;
        case NodeScopeKind::Lambda: return ScopeKind::Lambda;
        case NodeScopeKind::ListComp:
        case NodeScopeKind::SetComp:
        case NodeScopeKind::DictComp:
        case NodeScopeKind::Generator: return ScopeKind::Comprehension;
    }
    return ScopeKind::Module;
}

std::string_view node_scope_kind_name(NodeScopeKind kind) {
    switch (kind) {
        case NodeScopeKind::Module: return "Module";
        case NodeScopeKind::Class: return "Class";
        case NodeScopeKind::ClassTypeParams: return "ClassTypeParams";
        case NodeScopeKind::Function: return "Function";
        case NodeScopeKind::FunctionTypeParams: return "FunctionTypeParams";
        case NodeScopeKind::TypeAliasTypeParams: return "TypeAliasTypeParams";
        case NodeScopeKind::TypeAlias: return "TypeAlias";
        case NodeScopeKind::Lambda: return "Lambda";
        case NodeScopeKind::ListComp: return "ListComp";
        case NodeScopeKind::SetComp: return "SetComp";
        case NodeScopeKind::DictComp: return "DictComp";
        case NodeScopeKind::Generator: return "Generator";
    }
    return "Module";
}

const ScopeIdData& scope_id_data(yarl::query::Database& db, ScopeId scope) {
    return yarl::query::detail::peek_data(db, scope);
}

void debug(yarl::ast::DebugWriter& w, const Scope& scope) {
    w.begin_struct("Scope");
    w.field("parent");
    if (scope.parent) {
        w.begin_tuple("Some");
        w.item();
        debug(w, scope.parent);
        w.end_tuple();
    } else {
        w.raw("None");
    }
    w.field("node");
    w.raw(node_scope_kind_name(scope.node.kind));
    w.field("descendants");
    w.unsigned_int(scope.descendants.start.index());
    w.raw("..");
    w.unsigned_int(scope.descendants.end.index());
    w.end_struct();
}

}  // namespace zu::core
