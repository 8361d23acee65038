#include "orvik/builtins/builtins.h"

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/builtins/range.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/namespaces.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/nesting.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/storage.h"
#include "orvik/objects/class_object.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/iterator_kinds.h"
#include "orvik/types/list.h"
#include "orvik/types/range.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

std::string_view name_of(Builtins b) { return types::builtins_name(b); }

// Shape 1: exactly one positional argument.
template <BuiltinResult (*Body)(VM&, Value)>
CallOutcome one_argument(VM& vm, Builtins b, ArgValues&& args) {
    auto* one = std::get_if<args::One>(&args.form);
    if (!one) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count(name_of(b), 1, given));
    }
    const Value x = one->a;
    BuiltinResult r = Body(vm, x);
    vm.heap.release(x);
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

// Shape 2: exactly two positional arguments.
template <BuiltinResult (*Body)(VM&, Value, Value)>
CallOutcome two_arguments(VM& vm, Builtins b, ArgValues&& args) {
    auto* two = std::get_if<args::Two>(&args.form);
    if (!two) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count(name_of(b), 2, given));
    }
    const Value x = two->a;
    const Value y = two->b;
    BuiltinResult r = Body(vm, x, y);
    vm.heap.release(x);
    vm.heap.release(y);
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

// issubclass() in any other form than two positional arguments: bound, both parameters
// positional-only.
BuiltinResult issubclass_bound(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "issubclass", ArgErrorStyle::PositionalExpected, {P::positional_only("cls", true), P::positional_only("classinfo", true)});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < 2; ++i)
        if (!slots->has(i)) return std::unexpected(missing_argument_error(signature, i));
    return builtin_issubclass(vm, *slots->slot(0), *slots->slot(1));
}

// Shape 6: the body takes the whole record.
CallOutcome whole(BuiltinResult r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

}  // namespace

CallOutcome call_builtin(VM& vm, Builtins function, ArgValues&& args) {
    ORVIK_ASSERT(static_cast<size_t>(function) < types::kBuiltinsCount);
    switch (function) {
        case Builtins::Abs:
            return one_argument<builtin_abs>(vm, function, std::move(args));
        case Builtins::Divmod:
            return two_arguments<builtin_divmod>(vm, function, std::move(args));
        case Builtins::Len:
            return one_argument<builtin_len>(vm, function, std::move(args));
        case Builtins::Repr:
            return one_argument<builtin_repr>(vm, function, std::move(args));
        case Builtins::Isinstance:
            return two_arguments<builtin_isinstance>(vm, function, std::move(args));
        case Builtins::Locals:
            return whole(builtin_locals(vm, std::move(args)));
        case Builtins::Next:
            return builtin_next_outcome(vm, std::move(args));
        case Builtins::Print:
            return whole(builtin_print(vm, std::move(args)));
        case Builtins::Type:
            return whole(builtin_type(vm, std::move(args)));
        case Builtins::All:
            return one_argument<builtin_all>(vm, function, std::move(args));
        case Builtins::Any:
            return one_argument<builtin_any>(vm, function, std::move(args));
        case Builtins::Sum:
            return whole(builtin_sum(vm, std::move(args)));
        case Builtins::Enumerate:
            return whole(builtin_enumerate(vm, std::move(args)));
        case Builtins::Zip:
            return whole(builtin_zip(vm, std::move(args)));
        case Builtins::Reversed:
            return whole(builtin_reversed(vm, std::move(args)));
        case Builtins::Min:
            return whole(builtin_min(vm, std::move(args)));
        case Builtins::Max:
            return whole(builtin_max(vm, std::move(args)));
        case Builtins::Sorted:
            return whole(builtin_sorted(vm, std::move(args)));
        case Builtins::Map:
            return builtin_map(vm, std::move(args));
        case Builtins::Filter:
            return builtin_filter(vm, std::move(args));
        case Builtins::Pow:
            return whole(builtin_pow(vm, std::move(args)));
        case Builtins::Round:
            return whole(builtin_round(vm, std::move(args)));
        case Builtins::Hash:
            return one_argument<builtin_hash>(vm, function, std::move(args));
        case Builtins::Id:
            return one_argument<builtin_id>(vm, function, std::move(args));
        case Builtins::Bin:
            return one_argument<builtin_bin>(vm, function, std::move(args));
        case Builtins::Oct:
            return one_argument<builtin_oct>(vm, function, std::move(args));
        case Builtins::Hex:
            return one_argument<builtin_hex>(vm, function, std::move(args));
        case Builtins::Chr:
            return one_argument<builtin_chr>(vm, function, std::move(args));
        case Builtins::Ord:
            return one_argument<builtin_ord>(vm, function, std::move(args));
        case Builtins::Format:
            return whole(builtin_format(vm, std::move(args)));
        case Builtins::Getattr:
            return builtin_getattr(vm, std::move(args));
        case Builtins::Hasattr:
            return builtin_hasattr(vm, std::move(args));
        case Builtins::Setattr:
            return whole(builtin_setattr(vm, std::move(args)));
        case Builtins::ObjectSetattr:
            return whole(builtin_object_setattr(vm, std::move(args)));
        case Builtins::Issubclass:
            if (std::holds_alternative<args::Two>(args.form))
                return two_arguments<builtin_issubclass>(vm, function, std::move(args));
            return whole(issubclass_bound(vm, std::move(args)));
        case Builtins::Eval:
            return builtin_eval(vm, std::move(args));
        case Builtins::Exec:
            return builtin_exec(vm, std::move(args));
        case Builtins::Open:
            return open_builtin(vm, std::move(args));
        case Builtins::ObjectNew:
            return whole(builtin_object_new(vm, std::move(args)));
        case Builtins::ObjectInit:
            return whole(builtin_object_init(vm, std::move(args)));
        case Builtins::ObjectInitSubclass:
            return whole(builtin_object_init_subclass(vm, std::move(args)));
        case Builtins::TypeMro:
            return whole(builtin_type_mro(vm, std::move(args)));
    }
    // Every id names one of the 42 (the callers check ids that come from outside).
    ORVIK_UNREACHABLE("call_builtin: builtin id {} out of range", static_cast<unsigned>(function));
}

// ---- abs, len, repr ----------------------------------------------------------------------------

BuiltinResult builtin_abs(VM& vm, Value x) { return py_abs(vm, x); }

BuiltinResult builtin_divmod(VM& vm, Value a, Value b) { return py_divmod(vm, a, b); }

std::expected<uint64_t, RunError> py_len(VM& vm, Value v) {
    if (v.is(ValueKind::InternString) || v.is_inline_string()) return builtin_len(v, vm.heap, vm.interns).value_or(0);
    if (v.is_ref() && v.entry()->vacant()) [[unlikely]]
        vm.heap.view(v);  // reports the freed slot
    if (v.is_ref() && v.entry()->kind() == HeapKind::Str)
        return heap_str_char_count(v.entry()->data<Str>());
    if (v.is(ValueKind::InternBytes)) return vm.interns.get_bytes(v.bytes_id()).bytes.size();
    if (v.is_ref()) {
        HeapEntry* e = v.entry();
        switch (e->kind()) {
            case HeapKind::Bytes:
                return e->data<Bytes>().bytes.size();
            case HeapKind::List:
                return e->data<List>().items.size();
            case HeapKind::Tuple:
                return e->data<Tuple>().size();
            case HeapKind::Dict:
                return e->data<Dict>().table.live_count();
            case HeapKind::Set:
                return e->data<Set>().table.live_count();
            case HeapKind::FrozenSet:
                return e->data<FrozenSet>().table.live_count();
            case HeapKind::Range: {
                const uint64_t n = range_length(e->data<Range>());
                if (n > INT64_MAX)
                    return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
                return n;
            }
            default:
                break;
        }
    }
    // The other sized kinds (dict views, deques, named tuples).
    if (std::optional<uint64_t> n = builtin_len(v, vm.heap, vm.interns)) return *n;
    return std::unexpected(RunError::exc(ExcType::TypeError,
                                         fmt::format("object of type '{}' has no len()", value_type_name(vm, v))));
}

BuiltinResult builtin_len(VM& vm, Value x) {
    std::expected<uint64_t, RunError> n = py_len(vm, x);
    if (!n) return std::unexpected(std::move(n.error()));
    return Value::integer(static_cast<int64_t>(*n));
}

BuiltinResult builtin_repr(VM& vm, Value x) { return py_repr(vm, x); }

// ---- locals ---------------------------------------------------------------------------------

BuiltinResult builtin_locals(VM& vm, ArgValues&& args) {
    // "locals() takes no arguments (N given)", or "... no keyword arguments" for a keyword.
    if (auto none = std::move(args).check_no_args("locals", vm.heap); !none) return std::unexpected(std::move(none.error()));
    return locals_snapshot(vm);
}

// ---- next ------------------------------------------------------------------------------------

namespace {

bool is_native_container_iterator(Value v) {
    return v.is_ref() && is_container_iterator_kind(v.entry()->kind());
}

}  // namespace

CallOutcome builtin_next_outcome(VM& vm, ArgValues&& args) {
    // next(iterator, default) over anything but the containers' own iterators: the default helper
    // runs the step as Python code, so a user __next__ may do whatever Python code does.
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        if (!is_native_container_iterator(two->a)) {
            const Value helper_args[4] = {two->a, two->b, builtin_function_value(Builtins::Next),
                                          builtin_type_value(Type::StopIteration)};
            args.form = args::Empty{};
            return setup_frozen_call(vm, FrozenFunctionKind::BuiltinsNextDefault, helper_args);
        }
    }
    // next(iterator) of an instance: its __next__ runs as a frame of the machine; of a map or
    // filter object: its step helper does.
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value it = one->a;
        if (open_file_of(it)) {
            args.form = args::Empty{};
            HeapGuard<Value> held(it, vm.heap);
            return file_next_call(vm, it);
        }
        if (it.is_ref() && it.entry()->kind() == HeapKind::MapFilter) {
            args.form = args::Empty{};
            HeapGuard<Value> held(it, vm.heap);
            return *start_map_filter_step(vm, it);
        }
        if (it.is_ref() && it.entry()->kind() == HeapKind::Instance) {
            args.form = args::Empty{};
            HeapGuard<Value> held(it, vm.heap);
            std::optional<Value> method = class_attr(vm, it.entry()->data<Instance>().class_id, "__next__");
            if (!method) return std::unexpected(type_error_not_iterator(value_type_name(vm, it)));
            return call_attribute_as_method(vm, it, *method, ArgValues{});
        }
    }
    return whole(builtin_next(vm, std::move(args)));
}

BuiltinResult builtin_next(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "next", ArgErrorStyle::PositionalExpected, {P::positional_only("iterator", true), P::positional_only("default", false)});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    if (!slots->has(0)) return std::unexpected(missing_argument_error(signature, 0));
    const Value iterator = *slots->slot(0);
    if (!iterator.is_ref() || !value_is_iterator(iterator, vm.heap, vm.interns))
        return std::unexpected(type_error_not_iterator(value_type_name(vm, iterator)));
    std::expected<std::optional<Value>, RunError> item = py_iter_next(vm, iterator);
    if (!item) return std::unexpected(std::move(item.error()));
    if (*item) return **item;
    if (std::optional<Value> fallback = slots->take(1)) return *fallback;
    return std::unexpected(RunError::exc(ExcType::StopIteration, std::nullopt));
}

// ---- isinstance ------------------------------------------------------------------------------

namespace {

RunError isinstance_arg2_error() {
    return RunError::exc(ExcType::TypeError, "isinstance() arg 2 must be a type, a tuple of types, or a union");
}

// The type a classinfo item names, when it names one.
std::optional<TypeRef> classinfo_type(Value v) {
    if (std::optional<Type> t = as_builtin_type(v)) return TypeRef::of(*t);
    if (!v.is_ref()) return std::nullopt;
    switch (v.entry()->kind()) {
        case HeapKind::Class:
        case HeapKind::NamedTupleClass:
        case HeapKind::HostClassType:
            return TypeRef::of_class(v.heap_id());
        default:
            return std::nullopt;
    }
}

std::optional<RunError> time_check(VM& vm) {
    if (std::optional<ResourceError> late = vm.heap.tracker().check_time()) return resource_error_into_exception(*late);
    return std::nullopt;
}

// The tuple match: the items in order until one holds, nested tuples and unions matched at any
// depth, each nested tuple one level deeper and time-checked first.
std::expected<bool, RunError> matches_tuple(VM& vm, TypeRef type, Value tuple) {
    // One level of the call depth that Python frames share, given back on every way out.
    std::expected<NestingGuard, RunError> level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    // A recursion limit raised by the host still meets the native stack's end as RecursionError.
    if (platform::stack_nearly_exhausted(kDataDepthStackMargin))
        return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    const HeapView held = vm.heap.view(tuple);
    const std::span<const Value> items = tuple.entry()->data<Tuple>().items();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 64 == 63)
            if (std::optional<RunError> late = time_check(vm)) return std::unexpected(std::move(*late));
        const Value item = items[i];
        std::expected<bool, RunError> m = false;
        if (std::optional<TypeRef> t = classinfo_type(item)) {
            m = type_is_subtype(vm, type, *t);
        } else if (item.is_ref() && item.entry()->kind() == HeapKind::Tuple) {
            if (std::optional<RunError> late = time_check(vm)) return std::unexpected(std::move(*late));
            m = matches_tuple(vm, type, item);
        } else if (item.is_ref() && item.entry()->kind() == HeapKind::Union) {
            m = matches_tuple(vm, type, item.entry()->data<Union>().args);
        } else if (item.is_ref() && item.entry()->kind() == HeapKind::GenericAlias) {
            return std::unexpected(type_error_parameterized_generic());
        } else {
            return std::unexpected(isinstance_arg2_error());
        }
        if (!m || *m) return m;
    }
    return false;
}

// Whether a value of type `type` matches `classinfo`: a type, a tuple of classinfos nested at
// will, or a union; a generic alias and anything else are refused.
std::expected<bool, RunError> matches_classinfo(VM& vm, TypeRef type, Value classinfo) {
    if (std::optional<TypeRef> t = classinfo_type(classinfo)) return type_is_subtype(vm, type, *t);
    if (classinfo.is_ref()) {
        switch (classinfo.entry()->kind()) {
            case HeapKind::Tuple:
                return matches_tuple(vm, type, classinfo);
            case HeapKind::Union: {
                const Value members = classinfo.entry()->data<Union>().args;
                if (!members.is_ref() || members.entry()->kind() != HeapKind::Tuple)
                    ORVIK_UNREACHABLE("a union's members are a tuple");
                return matches_tuple(vm, type, members);
            }
            case HeapKind::GenericAlias:
                return std::unexpected(type_error_parameterized_generic());
            default:
                break;
        }
    }
    return std::unexpected(isinstance_arg2_error());
}

}  // namespace

TypeRef isinstance_type(VM& vm, Value v) {
    if (v.is_ref() && v.entry()->kind() == HeapKind::NamedTuple)
        if (std::optional<HeapId> cls = v.entry()->data<NamedTuple>().class_id) return TypeRef::of_class(*cls);
    return value_py_type(v, vm.heap, vm.interns);
}

BuiltinResult builtin_isinstance(VM& vm, Value object, Value classinfo) {
    const TypeRef type = isinstance_type(vm, object);
    std::expected<bool, RunError> m = matches_classinfo(vm, type, classinfo);
    if (!m) return std::unexpected(std::move(m.error()));
    return Value::boolean(*m);
}

}  // namespace orvik
