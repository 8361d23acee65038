#include "zu_python_core/lib/ast_node_ref.h"

#include "orvik_platform/panic.h"

namespace zu::core {

void ast_indices_changed() { orvik::platform::panic("AST indices should never change within the same revision"); }

void node_index_unset() { orvik::platform::panic("value stored was a valid `NodeIndex`"); }

AstNodeRef::AstNodeRef(yarl::ast::NodeIndex index) : raw_(index.raw()) {
    if (index.is_none() || raw_ == 0) node_index_unset();
}

AstNodeRef AstNodeRef::of(yarl::ast::AnyNodeRef node) { return AstNodeRef(node.node_index().load()); }

yarl::ast::NodeIndex AstNodeRef::node_index() const {
    if (raw_ == 0) node_index_unset();
    return yarl::ast::NodeIndex::from_ordinal(raw_ - 1);
}

void debug(yarl::ast::DebugWriter& w, const AstNodeRef&) { w.raw("AstNodeRef(..)"); }

}  // namespace zu::core
