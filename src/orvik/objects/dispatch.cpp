#include "orvik/modules/csv/csv_objects.h"
#include "orvik/objects/dispatch.h"

#include <fmt/format.h>

#include "orvik/modules/annotations/forward_ref.h"
#include "orvik/modules/asyncio/asyncio.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/modules/functools/lru_cache.h"
#include "orvik/modules/hashlib/hash_object.h"
#include "orvik/modules/pathlib/path_object.h"
#include "orvik/modules/random/random_module.h"

#include "orvik/args/arg_errors.h"
#include "orvik/builtins/complex_constructor.h"
#include "orvik/bytecode/vm/call_annotations.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/containers/dict_methods.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/method_args.h"
#include "orvik/containers/named_tuple_ops.h"
#include "orvik/containers/set_ops.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/number_methods.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/host_objects.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/items.h"
#include "orvik/objects/kind_table.h"
#include "orvik/objects/str_table.h"
#include "orvik/modules/imports/module_object.h"
#include "orvik/types/class.h"
#include "orvik/types/typing.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/strings/bytes_methods.h"
#include "orvik/strings/str_methods.h"
#include "orvik/repr/repr.h"
#include "orvik/types/iterator_kinds.h"
#include "orvik/types/range.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/tuple.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/modules/io/file_objects.h"

namespace orvik {

namespace {

CallOutcome no_attribute(VM& vm, std::string_view type_name, const StrKey& name, ArgValues&& args) {
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute(type_name, name.as_str(vm.interns)));
}

// The interned id of a method name: the arms that look names up in namespaces take ids.
StringId name_id(VM& vm, const StrKey& name) {
    if (name.is_interned()) return name.string_id();
    const std::string_view text = name.as_str(vm.interns);
    std::optional<StringId> id = vm.interns.lookup(text);
    return id ? *id : vm.interns.intern(text);
}

CallOutcome outcome_of(std::expected<Value, RunError>&& r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

// `f.__annotate__(...)` and `f.__annotations__(...)`: the attribute's value, called.
CallOutcome function_attr(VM& vm, const Value& function, const StrKey& name, ArgValues&& args) {
    const std::string_view text = name.as_str(vm.interns);
    std::expected<Value, RunError> attribute = Value::none();
    if (text == "__annotate__")
        attribute = *function_annotate_attr(vm, function);
    else if (text == "__annotations__")
        attribute = call_sync(vm, std::move(*function_annotations(vm, function)));
    else
        return no_attribute(vm, "function", name, std::move(args));
    if (!attribute) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(std::move(attribute.error()));
    }
    HeapGuard<Value> callee(*attribute, vm.heap);
    return call_value(vm, callee.get(), std::move(args));
}

// slice.indices(length): the (start, stop, step) the slice selects in a sequence of that length.
CallOutcome slice_method(VM& vm, const Value& receiver, const StrKey& name, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (name.as_str(vm.interns) != "indices") return no_attribute(vm, "slice", name, std::move(args));
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_no_kwargs("slice.indices"));
    }
    std::expected<Value, RunError> arg = take_one_arg(std::move(args), "slice.indices", heap);
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> length_arg(*arg, heap);
    std::expected<int64_t, RunError> length = py_index_saturating(length_arg.get(), heap, vm.interns, instance_index_hook(vm));
    if (!length) return std::unexpected(std::move(length.error()));
    if (*length < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "length should not be negative"));
    std::expected<SlicePositions, RunError> p = slice_positions(receiver.entry()->data<Slice>(), *length);
    if (!p) return std::unexpected(std::move(p.error()));
    const Value items[3] = {Value::integer(p->start), Value::integer(p->stop), Value::integer(p->step)};
    return CallResult(allocate_tuple(items, heap));
}

// isdisjoint(other) of a keys or items view: no element of `other` is a member of the view.
CallOutcome view_method(VM& vm, const Value& view, const StrKey& name, ArgValues&& args) {
    Heap& heap = vm.heap;
    const std::string type_name = py_type_name(view, heap, vm.interns);
    if (name.as_str(vm.interns) != "isdisjoint") return no_attribute(vm, type_name, name, std::move(args));
    std::expected<Value, RunError> arg = take_one_arg(std::move(args), type_name + ".isdisjoint", heap);
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> other(*arg, heap);
    if (other.get().is_ref() && other.get().entry() == view.entry()) {
        const std::optional<uint64_t> n = builtin_len(view, heap, vm.interns);
        return CallResult(Value::boolean(n == 0u));
    }
    std::expected<Value, RunError> it = py_iter(vm, other.get());
    if (!it) return std::unexpected(std::move(it.error()));
    HeapGuard<Value> iterator(*it, heap);
    while (true) {
        std::expected<std::optional<Value>, RunError> item = py_iter_next(vm, iterator.get());
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) return CallResult(Value::boolean(true));
        HeapGuard<Value> element(**item, heap);
        std::expected<bool, RunError> member = py_contains(vm, view, element.get());
        if (!member) return std::unexpected(std::move(member.error()));
        if (*member) return CallResult(Value::boolean(false));
    }
}

}  // namespace

namespace {

// The arms of the method-call dispatcher: the default body, and the kinds' own methods.
template <ValueViewKind K>
struct CallAttrArm : DefaultArm {
    static CallOutcome run(VM& vm, const Value& receiver, const StrKey& name, ArgValues&& args) {
        return std::unexpected(default_call_attr(receiver, name.as_str(vm.interns), std::move(args), vm.heap, vm.interns));
    }
};

#define ORVIK_CALL_ATTR_ARM(K)                                                                               \
    ORVIK_KIND_ARM(CallAttrArm, K, CallOutcome,                                                              \
                   ([[maybe_unused]] VM & vm, [[maybe_unused]] const Value& receiver, [[maybe_unused]] const StrKey& name, \
                    [[maybe_unused]] ArgValues&& args))

ORVIK_CALL_ATTR_ARM(Str) {
    std::optional<StrArg> self = StrArg::from_value(receiver, vm.heap);
    return outcome_of(call_str_method(vm, *self, name, std::move(args)));
}
ORVIK_CALL_ATTR_ARM(Bytes) { return outcome_of(call_bytes_method(vm, *bytes_operand_text(vm, receiver), name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Int) { return outcome_of(call_int_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Bool) { return outcome_of(call_bool_method(receiver.as_bool(), vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Float) { return outcome_of(call_float_method(receiver.as_float(), vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Builtin) {
    Heap& heap = vm.heap;
    if (std::optional<Type> type = as_builtin_type(receiver)) {
        if (*type == Type::Bytes) {
            BytesClassCall call = bytes_class_method(vm, name, std::move(args));
            if (call.answer) return outcome_of(std::move(*call.answer));
            args = std::move(call.args);
        }
        if (is_generic_type(*type) && name.as_str(vm.interns) == "__class_getitem__") {
            // `list.__class_getitem__(int)` is `list[int]`.
            if (!std::holds_alternative<args::One>(args.form)) {
                const size_t given = args.positional_count();
                drop_with_heap(std::move(args), heap);
                return std::unexpected(type_error_arg_count(
                    std::string(type_short_name(*type)) + ".__class_getitem__", 1, given));
            }
            HeapGuard<Value> key(std::get<args::One>(args.form).a, heap);
            args.form = args::Empty{};
            return outcome_of(std::move(*subscript_type_form(vm, receiver, key.get())));
        }
        // The type's attribute, called (`int.mro()`, `type.mro(C)`, `object.__new__(C)`).
        if (name.is_interned()) {
            std::expected<std::optional<Value>, RunError> attribute = builtin_type_getattr(vm, *type, name.string_id());
            if (!attribute) {
                drop_with_heap(std::move(args), heap);
                return std::unexpected(std::move(attribute.error()));
            }
            if (*attribute) {
                HeapGuard<Value> callee(**attribute, heap);
                return call_value(vm, callee.get(), std::move(args));
            }
        }
        // The dict flavours' class method.
        if ((*type == Type::Dict || *type == Type::DefaultDict || *type == Type::Counter) &&
            name.as_str(vm.interns) == "fromkeys") {
            const DictClass flavour = *type == Type::Dict          ? DictClass::Dict
                                      : *type == Type::DefaultDict ? DictClass::DefaultDict
                                                                   : DictClass::Counter;
            std::expected<Value, RunError> made = dict_fromkeys(vm, flavour, std::move(args));
            if (!made) return std::unexpected(std::move(made.error()));
            return CallResult(*made);
        }
        // The types whose class methods are their own (float.fromhex, ...) and are served
        // by the parts that build those types.
        switch (*type) {
            case Type::Int:
                if (name.as_str(vm.interns) == "from_bytes") return outcome_of(int_from_bytes(vm, std::move(args)));
                drop_with_heap(std::move(args), heap);
                return std::unexpected(attribute_error_type_object(type_name(*type), name.as_str(vm.interns)));
            case Type::Float:
                if (name.as_str(vm.interns) == "fromhex") return outcome_of(float_fromhex(vm, std::move(args)));
                drop_with_heap(std::move(args), heap);
                return std::unexpected(attribute_error_type_object(type_name(*type), name.as_str(vm.interns)));
            case Type::Complex:
                if (name.as_str(vm.interns) == "from_number")
                    return outcome_of(complex_from_number(vm, std::move(args)));
                drop_with_heap(std::move(args), heap);
                return std::unexpected(attribute_error_type_object(type_name(*type), name.as_str(vm.interns)));
            case Type::Date: case Type::DateTime: case Type::Time: {
                DatetimeClassCall call = datetime_class_method(vm, *type, name.as_str(vm.interns), std::move(args));
                if (call.answer) return std::move(*call.answer);
                drop_with_heap(std::move(call.args), heap);
                return std::unexpected(attribute_error_type_object(type_name(*type), name.as_str(vm.interns)));
            }
            case Type::Path:
                return path_class_method(vm, name.as_str(vm.interns), std::move(args));
            case Type::Decimal: {
                DecimalClassCall call = decimal_class_method(vm, name.as_str(vm.interns), std::move(args));
                if (call.answer) return outcome_of(std::move(*call.answer));
                drop_with_heap(std::move(call.args), heap);
                return std::unexpected(attribute_error_type_object(type_name(*type), name.as_str(vm.interns)));
            }
            default:
                drop_with_heap(std::move(args), heap);
                return std::unexpected(attribute_error_type_object(type_name(*type), name.as_str(vm.interns)));
        }
    }
    return no_attribute(vm, "builtin_function_or_method", name, std::move(args));
}
ORVIK_CALL_ATTR_ARM(DefFunction) { return function_attr(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(List) { return outcome_of(call_list_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Deque) { return outcome_of(call_deque_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Tuple) { return outcome_of(call_tuple_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(NamedTuple) { return outcome_of(call_tuple_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(NamedTupleClass) {
    return outcome_of(call_named_tuple_class_method(vm, receiver, name.as_str(vm.interns), std::move(args)));
}
ORVIK_CALL_ATTR_ARM(Dict) { return outcome_of(call_dict_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(DictKeysView) { return view_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(DictItemsView) { return view_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(Set) { return outcome_of(call_set_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(FrozenSet) { return outcome_of(call_set_method(receiver, vm, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(Closure) { return function_attr(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(Function) { return function_attr(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(Slice) { return slice_method(vm, receiver, name, std::move(args)); }
// What a host object holds answers here; any other public name the host runs.
ORVIK_CALL_ATTR_ARM(HostClass) { return host_object_call_method(vm, receiver, name_id(vm, name), std::move(args)); }
ORVIK_CALL_ATTR_ARM(HostClassType) { return host_object_call_method(vm, receiver, name_id(vm, name), std::move(args)); }
ORVIK_CALL_ATTR_ARM(Class) { return class_call_method(vm, receiver, name_id(vm, name), std::move(args)); }
ORVIK_CALL_ATTR_ARM(Instance) {
    return instance_call_method(vm, clone_value(receiver, vm.heap), name_id(vm, name), std::move(args));
}
// The method's attributes are its function's; a date or time class method read as a value stands
// for a builtin method.
ORVIK_CALL_ATTR_ARM(BoundMethod) {
    const BoundMethod& m = receiver.entry()->data<BoundMethod>();
    if (m.func.is(ValueKind::Marker)) return no_attribute(vm, "builtin_function_or_method", name, std::move(args));
    return py_call_attr(vm, m.func, name, std::move(args));
}
ORVIK_CALL_ATTR_ARM(Complex) {
    const Complex& z = receiver.entry()->data<Complex>();
    return outcome_of(call_complex_method(z.real, z.imag, vm, name, std::move(args)));
}
ORVIK_CALL_ATTR_ARM(Module) { return call_module_attr(vm, clone_value(receiver, vm.heap), name_id(vm, name), std::move(args)); }
ORVIK_CALL_ATTR_ARM(Task) { return call_task_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(Path) { return call_path_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(OpenFile) { return call_file_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(RePattern) { return call_pattern_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(ReMatch) { return call_match_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(Date) { return datetime_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(DateTime) { return datetime_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(TimeDelta) { return datetime_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(TimeZone) { return datetime_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(Time) { return datetime_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(GenericAlias) { return generic_alias_call_method(vm, receiver, name_id(vm, name), std::move(args)); }
ORVIK_CALL_ATTR_ARM(ForwardRef) { return forward_ref_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(Random) { return random_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(LruCache) { return lru_cache_method(vm, receiver, name, std::move(args)); }
ORVIK_CALL_ATTR_ARM(HashObject) { return outcome_of(hash_call_method(vm, receiver, name, std::move(args))); }
ORVIK_CALL_ATTR_ARM(DirScan) { return call_dir_scan_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(Csv) { return csv_call_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(Decimal) { return decimal_call_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(DecimalContext) { return context_call_method(vm, receiver, name.as_str(vm.interns), std::move(args)); }
ORVIK_CALL_ATTR_ARM(DecimalSignalDict) {
    return signal_dict_call_method(vm, receiver, name.as_str(vm.interns), std::move(args));
}
ORVIK_CALL_ATTR_ARM(DecimalContextManager) {
    return decimal_context_manager_method(vm, receiver, name.as_str(vm.interns), std::move(args));
}
#undef ORVIK_CALL_ATTR_ARM

static_assert(kArmsAgree<CallAttrArm, kind_op::CallAttr>);

// The arms of item assignment: the default body releases the key, then the value.
using SetItemResult = std::expected<void, RunError>;

template <ValueViewKind K>
struct SetItemArm : DefaultArm {
    static std::expected<void, RunError> run(VM& vm, const Value& container, Value key, Value value) {
        return std::unexpected(default_setitem(container, key, value, vm.heap, vm.interns));
    }
};

#define ORVIK_SETITEM_ARM(K)                                                                       \
    ORVIK_KIND_ARM(SetItemArm, K, SetItemResult,                                   \
                   ([[maybe_unused]] VM & vm, const Value& container, Value key, Value value))

ORVIK_SETITEM_ARM(List) { return list_setitem(vm, container, key, value); }
ORVIK_SETITEM_ARM(Deque) { return deque_setitem(vm, container, key, value); }
ORVIK_SETITEM_ARM(Dict) { return dict_setitem(container, key, value, vm); }
ORVIK_SETITEM_ARM(Instance) {
    Heap& heap = vm.heap;
    HeapGuard<Value> k(key, heap);
    HeapGuard<Value> v(value, heap);
    DunderResult r = call_instance_binary_dunder(vm, container, "__setitem__", k.get(), v.get());
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r) {
        heap.release(**r);
        return {};
    }
    return std::unexpected(default_setitem(container, k.take(), v.take(), heap, vm.interns));
}
ORVIK_SETITEM_ARM(DecimalSignalDict) { return signal_dict_setitem(vm, container, key, value); }
#undef ORVIK_SETITEM_ARM

static_assert(kArmsAgree<SetItemArm, kind_op::SetItem>);

}  // namespace

CallOutcome py_call_attr(VM& vm, const Value& receiver, const StrKey& name, ArgValues&& args) {
    return dispatch_view_kind(view_kind_of(receiver), [&]<ValueViewKind K>() {
        return CallAttrArm<K>::run(vm, receiver, name, std::move(args));
    });
}

CallOutcome call_builtin_method(VM& vm, Value receiver, StringId name, ArgValues&& args) {
    HeapGuard<Value> held(receiver, vm.heap);
    return py_call_attr(vm, held.get(), StrKey::interned(name), std::move(args));
}

std::expected<void, RunError> py_setitem(VM& vm, const Value& container, Value key, Value value) {
    return dispatch_view_kind(view_kind_of(container), [&]<ValueViewKind K>() {
        return SetItemArm<K>::run(vm, container, key, value);
    });
}

}  // namespace orvik
