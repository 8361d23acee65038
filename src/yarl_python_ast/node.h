// The common shape of syntax-tree nodes, handles on node families and references to nodes of
// any kind.
//
// Every node type derives from `Node`: its kind (one of the 94 of `NodeKind`), its index
// holder and its range. A call (`ExprCall`) keeps only its start there; its end is the end of
// its arguments, so ranges are always read through `range()`.
//
// A family of node types that a field may hold (`Expr`, `Stmt`, `Pattern`, ...) is a handle:
// one pointer to the node, whose kind tells the variant. `AnyNodeRef` refers to a node of any
// kind. Neither owns the node; both are valid while the tree's arena lives.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/containers.h"
#include "yarl_python_ast/generated/node_kind.h"
#include "yarl_python_ast/node_index.h"
#include "yarl_python_ast/text.h"
#include "yarl_text_size/text_size.h"

namespace yarl::ast {

class Node {
public:
    NodeKind kind() const { return kind_; }
    // The node's range; for a call, from its stored start to the end of its arguments.
    TextRange range() const {
        if (kind_ == NodeKind::ExprCall) [[unlikely]]
            return call_range();
        return range_;
    }
    // For a call only the start is kept.
    void set_range(TextRange range) { range_ = range; }
    void set_start(TextSize start) { range_ = TextRange(start, range_.end() < start ? start : range_.end()); }
    // The holder, writable through a const node.
    const AtomicNodeIndex& node_index() const { return node_index_; }

protected:
    Node(NodeKind kind, TextRange range) : kind_(kind), range_(range) {}

private:
    TextRange call_range() const;

    NodeKind kind_;
    AtomicNodeIndex node_index_;
    TextRange range_;
};

class AnyNodeRef;

// The shared part of the family handles.
class NodeHandle {
public:
    static constexpr bool kNullable = true;

    Node* node() const { return node_; }
    NodeKind kind() const { return node_->kind(); }
    TextRange range() const { return node_->range(); }
    // The loaded index (checked).
    NodeIndex node_index() const { return node_->node_index().load(); }

    template <class T>
    bool is() const {
        return node_->kind() == T::KIND;
    }
    // The variant's node; stops the worker when the handle holds another variant.
    template <class T>
    T* as() const {
        ORVIK_ASSERT(node_->kind() == T::KIND);
        return static_cast<T*>(node_);
    }
    // The variant's node, or null.
    template <class T>
    T* dyn() const {
        return node_->kind() == T::KIND ? static_cast<T*>(node_) : nullptr;
    }

    // Only an absent Option holds a null handle.
    bool is_null() const { return node_ == nullptr; }

protected:
    constexpr NodeHandle() = default;
    explicit NodeHandle(Node* node) : node_(node) {}
    Node* node_ = nullptr;
};

// A reference to a node of any kind.
class AnyNodeRef {
public:
    AnyNodeRef(const Node* node) : node_(node) { ORVIK_ASSERT(node != nullptr); }
    template <class H>
        requires std::derived_from<H, NodeHandle>
    AnyNodeRef(H handle) : AnyNodeRef(static_cast<const Node*>(handle.node())) {}

    const Node* node() const { return node_; }
    NodeKind kind() const { return node_->kind(); }
    TextRange range() const { return node_->range(); }
    const AtomicNodeIndex& node_index() const { return node_->node_index(); }

    template <class T>
    bool is() const {
        return node_->kind() == T::KIND;
    }
    template <class T>
    const T* as() const {
        ORVIK_ASSERT(node_->kind() == T::KIND);
        return static_cast<const T*>(node_);
    }
    template <class T>
    const T* dyn() const {
        return node_->kind() == T::KIND ? static_cast<const T*>(node_) : nullptr;
    }

    // Identity, not content (content equality is `equal`).
    bool is_same(AnyNodeRef other) const { return node_ == other.node_; }

private:
    const Node* node_;
};

// A non-owning reference to a callable, for child visits.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F&& f)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

using ChildVisitor = FunctionRef<void(AnyNodeRef)>;

// Deep copies into an arena; texts are copied too, so the copy does not depend on the source
// of the original.
class Cloner {
public:
    explicit Cloner(Arena& arena) : arena_(arena) {}
    Arena& arena() { return arena_; }

    Name name(Name n) { return Name(arena_.copy_str(n.as_str())); }
    Text text(Text t) { return Text(arena_.copy_str(t.as_str())); }
    Bytes bytes(Bytes b) { return Bytes(arena_.copy_str(b.as_str())); }

    template <class T, class F>
    Span<T> span(Span<T> items, F&& clone_item) {
        if (items.empty()) return {};
        T* data = static_cast<T*>(arena_.allocate(sizeof(T) * items.size(), alignof(T)));
        for (uint32_t i = 0; i < items.size(); ++i) new (data + i) T(clone_item(items[i]));
        return Span<T>(data, items.size());
    }

private:
    Arena& arena_;
};

}  // namespace yarl::ast
