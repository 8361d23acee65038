#include "orvik/objects/traits.h"

#include "orvik/args/arg_errors.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/value/value_view.h"

namespace orvik {

std::string py_type_name(const Value& v, Heap& heap, const Interns& interns) {
    if (v.is_ref()) {
        HeapEntry* e = v.entry();
        switch (e->kind()) {
            case HeapKind::Dict: {
                const Dict& d = heap.view(v).data<Dict>();
                if (d.is_counter()) return "Counter";
                if (d.is_default_dict()) return "collections.defaultdict";
                return "dict";
            }
            case HeapKind::NamedTuple:
                return std::string(heap.view(v).data<NamedTuple>().name.view());
            case HeapKind::HostClass:
                return type_ref_name(TypeRef::of_class(heap.view(v).data<HostClass>().class_id), heap);
            case HeapKind::Instance:
                return type_ref_name(TypeRef::of_class(heap.view(v).data<Instance>().class_id), heap);
            case HeapKind::Random:
                return "Random";
            default:
                break;
        }
    }
    return type_ref_name(value_py_type(v, heap, interns), heap);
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
