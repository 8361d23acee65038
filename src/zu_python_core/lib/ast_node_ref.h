// A syntax node kept in an index record: its `NodeIndex`, resolved through the parsed module
// when read. Records never hold node addresses, so they stay valid while the module's nodes
// are re-created with the same indices.
#pragma once

#include <cstdint>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_ast/node.h"
#include "yarl_python_ast/node_index.h"
#include "yarl_query/hash.h"

namespace zu::core {

// The stop for a stored node index that no longer designates a node of the expected kind.
[[noreturn]] void ast_indices_changed();
// The stop for a node whose index was never assigned.
[[noreturn]] void node_index_unset();

class AstNodeRef {
public:
    constexpr AstNodeRef() = default;
    explicit AstNodeRef(yarl::ast::NodeIndex index);
    // The index of a node (stops with "value stored was a valid `NodeIndex`" when unset).
    static AstNodeRef of(yarl::ast::AnyNodeRef node);
    template <class T>
    static AstNodeRef of(const T* node) {
        return of(yarl::ast::AnyNodeRef(node));
    }

    constexpr uint32_t raw() const { return raw_; }
    constexpr bool is_unset() const { return raw_ == 0; }
    yarl::ast::NodeIndex node_index() const;

    // The node of kind T at this index in `module`; stops with "AST indices should never
    // change within the same revision" when the node there has another kind.
    template <class T>
    const T& get(const yarl::db::ParsedModuleRef& module) const {
        const yarl::ast::AnyNodeRef node = module.node_by_index(node_index()).node();
        const T* typed = node.dyn<T>();
        if (!typed) ast_indices_changed();
        return *typed;
    }
    yarl::ast::AnyNodeRef any(const yarl::db::ParsedModuleRef& module) const { return module.node_by_index(node_index()).node(); }

    constexpr auto operator<=>(const AstNodeRef&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(raw_); }

private:
    uint32_t raw_ = 0;
};

// Always `AstNodeRef(..)`, on one line: the node itself is never shown.
void debug(yarl::ast::DebugWriter& w, const AstNodeRef& node);

}  // namespace zu::core
