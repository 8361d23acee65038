// The coarse reference that an indexed module records for every numbered node: one of 27
// families and the node's address. Families 0 to 6 stand for a whole enumeration (a root, a
// statement, an expression, an exception handler, an interpolated-string element, a pattern,
// a type parameter); families 7 to 26 for one node type each, in the order of the node kinds
// 74 to 93.
#pragma once

#include <cstdint>

#include "yarl_python_ast/node.h"

namespace yarl::ast {

class IndexedNodeRef {
public:
    static constexpr uint8_t kFamilyCount = 27;

    static constexpr uint8_t family_of(NodeKind kind) {
        auto k = static_cast<uint8_t>(kind);
        if (k <= 1) return 0;
        if (k <= 26) return 1;
        if (k <= 59) return 2;
        if (k == 60) return 3;
        if (k <= 62) return 4;
        if (k <= 70) return 5;
        if (k <= 73) return 6;
        return static_cast<uint8_t>(k - 67);
    }

    explicit IndexedNodeRef(AnyNodeRef node) : node_(node.node()), family_(family_of(node.kind())) {}

    uint8_t family() const { return family_; }
    AnyNodeRef node() const { return AnyNodeRef(node_); }
    // The same range as the node's AnyNodeRef gives (a call's range built from its parts).
    TextRange range() const { return node_->range(); }

private:
    const Node* node_;
    uint8_t family_;
};

}  // namespace yarl::ast
