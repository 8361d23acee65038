// The covering-node search: the path from a root down to the deepest node whose range contains
// a target range, following the source-order walk.
#pragma once

#include <optional>
#include <vector>

#include "yarl_python_ast/source_order.h"

namespace yarl::ast {

// The root first, each further node a child of the one before, the deepest covering node last.
// Never empty.
class CoveringPath {
public:
    explicit CoveringPath(std::vector<AnyNodeRef> nodes) : nodes_(std::move(nodes)) {}

    const std::vector<AnyNodeRef>& nodes() const { return nodes_; }
    // The deepest node that contains the target.
    AnyNodeRef covering_node() const { return nodes_.back(); }
    // Its parent; absent when the path holds only the root.
    std::optional<AnyNodeRef> parent() const {
        if (nodes_.size() < 2) return std::nullopt;
        return nodes_[nodes_.size() - 2];
    }

private:
    std::vector<AnyNodeRef> nodes_;
};

// Descends through the first child, in source order, whose range contains `target` (both ends
// inclusive), and stops after leaving the deepest such node; later siblings are passed over.
// A target outside the root's range stops the worker ("Range is not contained within root").
CoveringPath find_covering_node(AnyNodeRef root, TextRange target);

}  // namespace yarl::ast
