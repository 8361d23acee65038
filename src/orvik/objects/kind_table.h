// The table of value kinds and the operations each answers with an arm of its own.
//
// Every per-kind operation (subscription, item and attribute assignment, method call by name,
// str, call, context-manager enter and exit, iteration, advancing an iterator, the type name) has
// one dispatcher, and every dispatcher is one switch over `ValueViewKind` generated from this
// table (`dispatch_view_kind`). A dispatcher names its arms as a class template over the kinds:
// the primary template is the operation's default body (it derives from `DefaultArm`), and a kind
// with an arm of its own has an explicit specialisation. `kArmsAgree` then asserts, per
// kind, that the specialisations and the table's bits agree: a kind given an arm that the table
// does not list, or listed without one, does not compile. The rows follow `ValueViewKind`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "orvik/heap/heap_entry.h"
#include "orvik/value/value.h"
#include "orvik/value/value_view.h"
#include "orvik_platform/panic.h"

namespace orvik {

// The operations of the table, one bit each.
namespace kind_op {
enum : uint32_t {
    None = 0,
    GetItem = 1u << 0,
    SetItem = 1u << 1,
    SetAttr = 1u << 2,
    CallAttr = 1u << 3,
    Str = 1u << 4,
    Call = 1u << 5,
    Enter = 1u << 6,
    Exit = 1u << 7,
    Iter = 1u << 8,
    Next = 1u << 9,
    // A type name derived from the object (or its class) rather than its builtin type's name.
    TypeName = 1u << 10,
};
}  // namespace kind_op

// X(view kind, the operations it answers with an arm of its own). The immediates come first;
// where an immediate has an arm, it is the dispatcher's own body for that value (a builtin type's
// subscription and methods, bool and float methods, calls of builtins and defined functions).
// An instance's `__enter__` and `__exit__` are methods of its class, called with the statement's
// own arguments by the dunder road (`dispatch_dunder`), so the enter and exit dispatchers give an
// instance no arm.
#define ORVIK_VIEW_KINDS(X)                                                                      \
    X(Str, GetItem | CallAttr | Str | Iter)                                                      \
    X(Bytes, GetItem | CallAttr | Iter)                                                          \
    X(Int, CallAttr)                                                                             \
    X(Undefined, None)                                                                           \
    X(Ellipsis, None)                                                                            \
    X(NotImplemented, None)                                                                      \
    X(None, None)                                                                                \
    X(Bool, CallAttr)                                                                            \
    X(Float, CallAttr)                                                                           \
    X(Builtin, GetItem | CallAttr | Call)                                                        \
    X(ModuleFunction, Call)                                                                      \
    X(DefFunction, CallAttr | Call)                                                              \
    X(Marker, GetItem)                                                                           \
    X(Property, None)                                                                            \
    X(List, GetItem | SetItem | CallAttr | Iter)                                                 \
    X(Deque, GetItem | SetItem | SetAttr | CallAttr | Iter)                                      \
    X(Tuple, GetItem | CallAttr | Iter)                                                          \
    X(NamedTuple, GetItem | CallAttr | Iter | TypeName)                                          \
    X(NamedTupleClass, GetItem | CallAttr | Call)                                                \
    X(Dict, GetItem | SetItem | SetAttr | CallAttr | Iter | TypeName)                            \
    X(DictKeysView, CallAttr | Iter)                                                             \
    X(DictItemsView, CallAttr | Iter)                                                            \
    X(DictValuesView, Iter)                                                                      \
    X(Set, CallAttr | Iter)                                                                      \
    X(FrozenSet, CallAttr | Iter)                                                                \
    X(Closure, CallAttr | Call)                                                                  \
    X(Function, CallAttr | Call)                                                                 \
    X(Cell, None)                                                                                \
    X(Range, GetItem | Iter)                                                                     \
    X(Slice, CallAttr)                                                                           \
    X(Exception, Str)                                                                            \
    X(HostClass, SetAttr | CallAttr | Call | TypeName)                                           \
    X(HostClassType, GetItem | CallAttr | Call)                                                  \
    X(Class, GetItem | SetAttr | CallAttr | Call)                                                \
    X(Instance, GetItem | SetItem | SetAttr | CallAttr | Str | Call | Iter | Next | TypeName)     \
    X(BoundMethod, CallAttr | Call)                                                              \
    X(DataclassField, None)                                                                      \
    X(DataclassMethod, Call)                                                                     \
    X(ListIterator, Iter | Next)                                                                 \
    X(DequeIterator, Iter | Next)                                                                \
    X(TupleIterator, Iter | Next)                                                                \
    X(StringIterator, Iter | Next)                                                               \
    X(BytesIterator, Iter | Next)                                                                \
    X(RangeIterator, Iter | Next)                                                                \
    X(DictKeyIterator, Iter | Next)                                                              \
    X(DictItemIterator, Iter | Next)                                                             \
    X(DictValueIterator, Iter | Next)                                                            \
    X(SetIterator, Iter | Next)                                                                  \
    X(CallableIterator, Iter | Next)                                                             \
    X(MapFilter, Iter | Next)                                                                    \
    X(Complex, CallAttr)                                                                         \
    X(Module, SetAttr | CallAttr)                                                                \
    X(Coroutine, None)                                                                           \
    X(GatherFuture, None)                                                                        \
    X(ExternalFuture, None)                                                                      \
    X(Task, CallAttr)                                                                            \
    X(WaitFuture, None)                                                                          \
    X(Path, CallAttr | Str)                                                                      \
    X(OpenFile, CallAttr | Enter | Exit | Iter | Next)                                           \
    X(RePattern, CallAttr)                                                                       \
    X(ReMatch, GetItem | CallAttr)                                                               \
    X(ExtFunction, Call)                                                                         \
    X(Date, CallAttr | Str)                                                                      \
    X(DateTime, CallAttr | Str)                                                                  \
    X(TimeDelta, CallAttr | Str)                                                                 \
    X(TimeZone, CallAttr | Str)                                                                  \
    X(Itertools, Iter | Next)                                                                    \
    X(DataclassParams, None)                                                                     \
    X(Time, CallAttr | Str)                                                                      \
    X(Partial, Call)                                                                             \
    X(GenericAlias, GetItem | CallAttr | Call)                                                   \
    X(Union, GetItem)                                                                            \
    X(ForwardRef, GetItem | CallAttr | Call)                                                     \
    X(Random, CallAttr | TypeName)                                                               \
    X(LruCache, CallAttr | Call)                                                                 \
    X(HashObject, SetAttr | CallAttr)                                                            \
    X(DirScan, CallAttr | Enter | Exit | Iter | Next)                                            \
    X(Csv, SetAttr | CallAttr | Iter | Next)                                                     \
    X(Decimal, SetAttr | CallAttr | Str)                                                         \
    X(DecimalContext, SetAttr | CallAttr)                                                        \
    X(DecimalSignalDict, GetItem | SetItem | CallAttr | Iter)                                    \
    X(DecimalContextManager, CallAttr | Enter | Exit)

inline constexpr size_t kViewKindCount = 0
#define ORVIK_X(name, ops) +1
    ORVIK_VIEW_KINDS(ORVIK_X)
#undef ORVIK_X
    ;

namespace kind_op {
// The rows' kinds and bits, in table order.
inline constexpr std::array<ValueViewKind, kViewKindCount> kRowKinds = {{
#define ORVIK_X(name, ops) ValueViewKind::name,
    ORVIK_VIEW_KINDS(ORVIK_X)
#undef ORVIK_X
}};
inline constexpr std::array<uint32_t, kViewKindCount> kRowOps = {{
#define ORVIK_X(name, ops) static_cast<uint32_t>(ops),
    ORVIK_VIEW_KINDS(ORVIK_X)
#undef ORVIK_X
}};
}  // namespace kind_op

// One row per view kind, in the kinds' own order, and the last row the last kind.
static_assert(kViewKindCount == static_cast<size_t>(ValueViewKind::DecimalContextManager) + 1);
static_assert([] {
    for (size_t i = 0; i < kViewKindCount; ++i)
        if (kind_op::kRowKinds[i] != static_cast<ValueViewKind>(i)) return false;
    return true;
}());

// Whether the table gives `kind` an arm of its own for `op`.
constexpr bool kind_owns(ValueViewKind kind, uint32_t op) {
    return (kind_op::kRowOps[static_cast<size_t>(kind)] & op) != 0;
}

// The base of every dispatcher's primary (default) arm.
struct DefaultArm {};

// Whether the arm of `K` is a specialisation of its own rather than the default body.
template <template <ValueViewKind> class Arm, ValueViewKind K>
inline constexpr bool kArmIsOwn = !std::is_base_of_v<DefaultArm, Arm<K>>;

// Whether the arms `Arm` of a dispatcher agree with the table's bit `Op` for every kind; a kind
// that disagrees fails the assertion in `arm_agrees`, whose instantiation names the kind. Use it
// after the dispatcher's specialisations: `static_assert(kArmsAgree<GetItemArm, kind_op::GetItem>);`
template <template <ValueViewKind> class Arm, uint32_t Op, ValueViewKind K>
constexpr bool arm_agrees() {
    static_assert(kArmIsOwn<Arm, K> == kind_owns(K, Op), "a kind's arm disagrees with the kind table");
    return true;
}
template <template <ValueViewKind> class Arm, uint32_t Op, size_t... I>
constexpr bool arms_agree(std::index_sequence<I...>) {
    return (arm_agrees<Arm, Op, static_cast<ValueViewKind>(I)>() && ...);
}
template <template <ValueViewKind> class Arm, uint32_t Op>
inline constexpr bool kArmsAgree = arms_agree<Arm, Op>(std::make_index_sequence<kViewKindCount>{});

// Declares the own arm of kind `K` among the arms `Arm` and opens the definition of its body:
//   ORVIK_KIND_ARM(SetItemArm, List, Result, (VM& vm, const Value& c, Value key, Value value)) { ... }
#define ORVIK_KIND_ARM(Arm, K, Result, Params)     \
    template <>                                     \
    struct Arm<::orvik::ValueViewKind::K> {         \
        static Result run Params;                   \
    };                                              \
    inline Result Arm<::orvik::ValueViewKind::K>::run Params

// The view kind of a heap kind: Str, Bytes and LongInt fold into the immediates' Str, Bytes, Int.
inline constexpr std::array<ValueViewKind, kHeapKindCount> kViewKindOfHeapKind = {{
#define ORVIK_X(name, snapshot, rule) ValueViewKind::name,
    ORVIK_HEAP_KINDS(ORVIK_X)
#undef ORVIK_X
}};

// The view kind of a value, read without a guard (the caller holds the value).
inline ValueViewKind view_kind_of(const Value& v) {
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString: return ValueViewKind::Str;
        case ValueKind::InternBytes: return ValueViewKind::Bytes;
        case ValueKind::Int:
        case ValueKind::InternLongInt: return ValueViewKind::Int;
        case ValueKind::Undefined: return ValueViewKind::Undefined;
        case ValueKind::Ellipsis: return ValueViewKind::Ellipsis;
        case ValueKind::NotImplemented: return ValueViewKind::NotImplemented;
        case ValueKind::None: return ValueViewKind::None;
        case ValueKind::Bool: return ValueViewKind::Bool;
        case ValueKind::Float: return ValueViewKind::Float;
        case ValueKind::Builtin: return ValueViewKind::Builtin;
        case ValueKind::ModuleFunction: return ValueViewKind::ModuleFunction;
        case ValueKind::DefFunction: return ValueViewKind::DefFunction;
        case ValueKind::Marker: return ValueViewKind::Marker;
        case ValueKind::Property: return ValueViewKind::Property;
        case ValueKind::Ref: return kViewKindOfHeapKind[static_cast<size_t>(v.entry()->kind())];
    }
    ORVIK_UNREACHABLE("view_kind_of: tag {:#x}", v.tag());
}

// Calls f.template operator()<K>() for the view kind `kind`: one switch, generated from the table.
template <class F>
decltype(auto) dispatch_view_kind(ValueViewKind kind, F&& f) {
    switch (kind) {
#define ORVIK_X(name, ops) \
    case ValueViewKind::name: return f.template operator()<ValueViewKind::name>();
        ORVIK_VIEW_KINDS(ORVIK_X)
#undef ORVIK_X
    }
    ORVIK_UNREACHABLE("view kind {} out of range", static_cast<unsigned>(kind));
}

}  // namespace orvik
