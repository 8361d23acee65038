// Debug text, equality, deep copies and child visits of the field holders (lists, options,
// boxes) and of plain field values; the generated node functions build on these.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "yarl_python_ast/containers.h"
#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_ast/literals.h"
#include "yarl_python_ast/node.h"
#include "yarl_python_ast/text.h"

namespace yarl::ast {

inline void debug(DebugWriter& w, bool v) { w.boolean(v); }
inline void debug(DebugWriter& w, uint32_t v) { w.unsigned_int(v); }
void debug(DebugWriter& w, TextRange range);
void debug(DebugWriter& w, Name name);
void debug(DebugWriter& w, Text text);
void debug(DebugWriter& w, Bytes bytes);

template <class T>
void debug(DebugWriter& w, const Span<T>& items) {
    w.begin_list();
    for (const T& item : items) {
        w.item();
        debug(w, item);
    }
    w.end_list();
}

template <class T>
void debug(DebugWriter& w, const Option<T>& value) {
    if (!value) {
        w.raw("None");
        return;
    }
    w.begin_tuple("Some");
    w.item();
    debug(w, *value);
    w.end_tuple();
}

// A box prints as what it holds.
template <class T>
void debug(DebugWriter& w, const Box<T>& value) {
    debug(w, *value);
}

template <class E>
    requires std::is_enum_v<E>
bool equal(E a, E b) {
    return a == b;
}
inline bool equal(Name a, Name b) { return a == b; }
inline bool equal(Text a, Text b) { return a == b; }
inline bool equal(Bytes a, Bytes b) { return a == b; }
inline bool equal(const NumberValue& a, const NumberValue& b) { return a == b; }
inline bool equal(const DebugText& a, const DebugText& b) { return a == b; }

// Same length, then the elements pairwise.
template <class T>
bool equal(const Span<T>& a, const Span<T>& b) {
    if (a.size() != b.size()) return false;
    for (uint32_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i])) return false;
    return true;
}

template <class T>
bool equal(const Option<T>& a, const Option<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || equal(*a, *b);
}

template <class T>
bool equal(const Box<T>& a, const Box<T>& b) {
    return equal(*a, *b);
}

template <class E>
    requires std::is_enum_v<E>
E clone(Cloner&, E value) {
    return value;
}
inline Name clone(Cloner& c, Name v) { return c.name(v); }
inline Text clone(Cloner& c, Text v) { return c.text(v); }
inline Bytes clone(Cloner& c, Bytes v) { return c.bytes(v); }
NumberValue clone(Cloner& c, const NumberValue& v);
DebugText clone(Cloner& c, const DebugText& v);

template <class T>
Span<T> clone(Cloner& c, const Span<T>& items) {
    return c.span(items, [&](const T& item) { return clone(c, item); });
}

template <class T>
Option<T> clone(Cloner& c, const Option<T>& value) {
    if (!value) return Option<T>();
    return Option<T>(clone(c, *value));
}

template <class T>
Box<T> clone(Cloner& c, const Box<T>& value) {
    return Box<T>(c.arena().make<T>(clone(c, *value)));
}

// Hands a field's nodes to the visitor: a node held in place, a handle's node, a boxed node,
// every element of a list, a present option.
template <class T>
    requires std::derived_from<T, Node>
void visit_as_child(const T& node, ChildVisitor visit) {
    visit(AnyNodeRef(&node));
}

template <class H>
    requires std::derived_from<H, NodeHandle>
void visit_as_child(H handle, ChildVisitor visit) {
    visit(AnyNodeRef(handle));
}

template <class T>
void visit_as_child(const Box<T>& value, ChildVisitor visit) {
    visit_as_child(*value, visit);
}

template <class T>
void visit_as_child(const Option<T>& value, ChildVisitor visit) {
    if (value) visit_as_child(*value, visit);
}

template <class T>
void visit_as_child(const Span<T>& items, ChildVisitor visit) {
    for (const T& item : items) visit_as_child(item, visit);
}

}  // namespace yarl::ast
