// Borrowed views of values and the questions answered on them: the Python type of a value,
// whether the interpreter can iterate it natively, whether it is an iterator.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_kinds.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/type_ref.h"
#include "orvik/value/value.h"

namespace orvik {


// The variants of a view, in order: the three representations-bearing kinds (str, bytes, int),
// the other immediates of `Value`, then one variant per remaining heap kind in heap-kind order.
enum class ValueViewKind : uint8_t {
    Str,
    Bytes,
    Int,
    Undefined,
    Ellipsis,
    NotImplemented,
    None,
    Bool,
    Float,
    Builtin,
    ModuleFunction,
    DefFunction,
    Marker,
    Property,
    // Every heap kind but Str, Bytes and LongInt, in heap-kind order.
    List, Deque, Tuple, NamedTuple, NamedTupleClass, Dict, DictKeysView, DictItemsView,
    DictValuesView, Set, FrozenSet, Closure, Function, Cell, Range, Slice, Exception, HostClass,
    HostClassType, Class, Instance, BoundMethod, DataclassField, DataclassMethod, ListIterator,
    DequeIterator, TupleIterator, StringIterator, BytesIterator, RangeIterator, DictKeyIterator,
    DictItemIterator, DictValueIterator, SetIterator, CallableIterator, MapFilter, Complex, Module,
    Coroutine, GatherFuture, ExternalFuture, Task, WaitFuture, Path, OpenFile, RePattern, ReMatch,
    ExtFunction, Date, DateTime, TimeDelta, TimeZone, Itertools, DataclassParams, Time, Partial,
    GenericAlias, Union, ForwardRef, Random, LruCache, HashObject, DirScan, Csv, Decimal,
    DecimalContext, DecimalSignalDict, DecimalContextManager,
    // The heap kind LongInt is viewed as Int (selector 2).
    LongInt = Int,
};

// A borrowed view. An immediate is copied into it; a heap reference holds a reader guard on its
// slot for the view's life (the slot's reader count is one higher meanwhile).
class ValueView {
public:
    // Reads a heap reference through the heap ("HeapReader::read_ptr - id out of bounds",
    // "HeapPtr::entry: slot has been freed" for ids that name no live slot).
    static ValueView of(const Value& v, Heap& heap);
    // The view of a heap object: Str and Bytes in their heap representation, LongInt as `Int`
    // with selector 2, every other kind as the variant of its name.
    static ValueView from_heap_entry(HeapView guard);

    ValueViewKind kind() const { return kind_; }
    // For `Int`: 0 a 64-bit integer, 1 an interned big integer, 2 a heap big integer.
    uint32_t int_selector() const { return selector_; }
    const Value& value() const { return value_; }
    // The slot's guard, for heap objects.
    const HeapView* guard() const { return guard_ ? &*guard_ : nullptr; }
    // The heap id of a heap object's view; none for every immediate.
    std::optional<HeapId> heap_id() const;

    // The Python type of the viewed value. `Undefined` has none: the worker stops with "Cannot get
    // type of undefined value".
    TypeRef py_type(Heap& heap, const Interns& interns) const;
    // Whether the interpreter iterates the value without calling user code other than
    // `__iter__`.
    bool is_iterable(Heap& heap, const Interns& interns) const;

private:
    ValueView(ValueViewKind kind, Value v) : kind_(kind), value_(v) {}
    ValueViewKind kind_;
    uint32_t selector_ = 0;
    Value value_;
    std::optional<HeapView> guard_;
};

// The same questions on a value; a heap reference is viewed for the answer and the view dropped.
TypeRef value_py_type(const Value& v, Heap& heap, const Interns& interns);
bool value_is_iterable(const Value& v, Heap& heap, const Interns& interns);
// False for every immediate; for an instance whether its class or a base defines `__next__`;
// otherwise the iterator flag of the object's builtin type (`type_is_iterator`).
bool value_is_iterator(const Value& v, Heap& heap, const Interns& interns);

// Whether a builtin type's objects are iterators (39 types; the generic "iterator" is not one).
bool type_is_iterator(Type t);

// The method resolution order of a class object (C3; the class first), as heap classes and
// builtin types; a hierarchy without a consistent order falls back to depth-first order.
std::vector<TypeRef> class_mro(Heap& heap, HeapId class_id);
// The first value stored under `name` in the namespaces along the class's order (borrowed; no
// count is added). Builtin bases are not searched.
std::optional<Value> lookup_class_attr(Heap& heap, const Interns& interns, HeapId class_id, std::string_view name);

}  // namespace orvik
