// The source-order walk: every node of a tree in the order in which the nodes appear in the
// source, each entered before its children and left after them.
//
// The children of most nodes are their fields in declaration order; a few kinds differ: a
// conditional expression walks its body before its test, a comparison walks one operand per
// operator, call and class-pattern arguments and parameter lists are merged by start offset, a
// mapping pattern places its rest name by offset, and a replacement field walks the elements
// of its format spec without entering the spec node itself.
//
// A visitor has two hooks:
//
//     TraversalSignal enter(AnyNodeRef node);   // Traverse: walk the children; Skip: don't
//     void leave(AnyNodeRef node);              // after the children, or right after a Skip
//
// Every node that is entered is left exactly once. The walk keeps its pending nodes on an
// explicit stack rather than the native one, so trees of any depth are walked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"

namespace yarl::ast {

enum class TraversalSignal : uint8_t { Traverse, Skip };

// Hands the node's children to `visit` in source order. A comparison without operands stops
// the worker ("A comparison has a left operand").
void for_each_source_child(AnyNodeRef node, ChildVisitor visit);

namespace detail {

// A pending step: enter a node, or leave one whose children are pending above it.
class PendingNode {
public:
    PendingNode(const Node* node, bool leave)
        : bits_(reinterpret_cast<uintptr_t>(node) | static_cast<uintptr_t>(leave)) {}
    const Node* node() const { return reinterpret_cast<const Node*>(bits_ & ~uintptr_t{1}); }
    bool leave() const { return bits_ & 1; }

private:
    uintptr_t bits_;
};
static_assert(alignof(Node) >= 2);

template <class V>
void run_walk(V& visitor, std::vector<PendingNode>& stack) {
    while (!stack.empty()) {
        PendingNode step = stack.back();
        stack.pop_back();
        AnyNodeRef node(step.node());
        if (step.leave()) {
            visitor.leave(node);
            continue;
        }
        if (visitor.enter(node) == TraversalSignal::Skip) {
            visitor.leave(node);
            continue;
        }
        stack.emplace_back(step.node(), true);
        size_t first_child = stack.size();
        for_each_source_child(node, [&](AnyNodeRef child) { stack.emplace_back(child.node(), false); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first_child), stack.end());
    }
}

}  // namespace detail

// Walks the node and, as the visitor decides, everything below it.
template <class V>
void walk_node(V& visitor, AnyNodeRef node) {
    std::vector<detail::PendingNode> stack;
    stack.reserve(64);
    stack.emplace_back(node.node(), false);
    detail::run_walk(visitor, stack);
}

// Walks each statement of a body in order (the body's owner is not entered).
template <class V>
void walk_body(V& visitor, Span<Stmt> body) {
    std::vector<detail::PendingNode> stack;
    stack.reserve(64 + body.size());
    for (uint32_t i = body.size(); i > 0; --i) stack.emplace_back(body[i - 1].node(), false);
    detail::run_walk(visitor, stack);
}

}  // namespace yarl::ast
