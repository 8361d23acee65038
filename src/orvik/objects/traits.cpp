#include "orvik/objects/traits.h"

#include "orvik/args/arg_errors.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/objects/kind_table.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

// The arms of the type name: the primary gives the name of the value's builtin type (which the
// iterator, file, hash, scan, csv and itertools kinds already derive from the object); the kinds
// named after the object or its class have arms of their own.
template <ValueViewKind K>
struct TypeNameArm : DefaultArm {
    static std::string run(const Value& v, Heap& heap, const Interns& interns) {
        return type_ref_name(value_py_type(v, heap, interns), heap);
    }
};

#define ORVIK_TYPE_NAME_ARM(K) \
    ORVIK_KIND_ARM(TypeNameArm, K, std::string, ([[maybe_unused]] const Value& v, [[maybe_unused]] Heap& heap, [[maybe_unused]] const Interns& interns))

ORVIK_TYPE_NAME_ARM(NamedTuple) { return std::string(heap.view(v).data<NamedTuple>().name.view()); }
ORVIK_TYPE_NAME_ARM(Dict) {
    const Dict& d = heap.view(v).data<Dict>();
    if (d.is_counter()) return "Counter";
    if (d.is_default_dict()) return "collections.defaultdict";
    return "dict";
}
ORVIK_TYPE_NAME_ARM(HostClass) {
    return type_ref_name(TypeRef::of_class(heap.view(v).data<HostClass>().class_id), heap);
}
ORVIK_TYPE_NAME_ARM(Instance) { return type_ref_name(TypeRef::of_class(heap.view(v).data<Instance>().class_id), heap); }
// Messages name a generator by its class alone, not the module-qualified name.
ORVIK_TYPE_NAME_ARM(Random) { return "Random"; }
#undef ORVIK_TYPE_NAME_ARM

static_assert(kArmsAgree<TypeNameArm, kind_op::TypeName>);

}  // namespace

std::string py_type_name(const Value& v, Heap& heap, const Interns& interns) {
    return dispatch_view_kind(view_kind_of(v),
                              [&]<ValueViewKind K>() { return TypeNameArm<K>::run(v, heap, interns); });
}

RunError default_getitem_error(const Value& v, Heap& heap, const Interns& interns) {
    return type_error_not_subscriptable(py_type_name(v, heap, interns));
}

RunError default_setitem(const Value& v, Value key, Value value, Heap& heap, const Interns& interns) {
    heap.release(key);
    heap.release(value);
    return type_error_no_item_assignment(py_type_name(v, heap, interns));
}

RunError default_setattr(const Value& v, std::string_view name, Value value, Heap& heap, const Interns& interns) {
    heap.release(value);
    return attribute_error_no_dict(py_type_name(v, heap, interns), name);
}

RunError default_call_attr(const Value& v, std::string_view name, ArgValues&& args, Heap& heap,
                           const Interns& interns) {
    drop_with_heap(std::move(args), heap);
    return attribute_error_no_attribute(py_type_name(v, heap, interns), name);
}

RunError default_call(const Value& v, ArgValues&& args, Heap& heap, const Interns& interns) {
    drop_with_heap(std::move(args), heap);
    return type_error_not_callable(py_type_name(v, heap, interns));
}

RunError default_enter_error(const Value& v, Heap& heap, const Interns& interns) {
    return attribute_error_no_attribute(py_type_name(v, heap, interns), "__enter__");
}

RunError default_exit_error(const Value& v, Heap& heap, const Interns& interns) {
    return attribute_error_no_attribute(py_type_name(v, heap, interns), "__exit__");
}

RunError default_iter_error(const Value& v, Heap& heap, const Interns& interns) {
    return type_error_not_iterable(py_type_name(v, heap, interns));
}

RunError default_next_error(const Value& v, Heap& heap, const Interns& interns) {
    return type_error_not_iterator(py_type_name(v, heap, interns));
}

}  // namespace orvik
