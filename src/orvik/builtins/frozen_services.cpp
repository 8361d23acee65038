// The `Frozen` module: the operations only the interpreter can perform, which native code hands
// to the frozen helpers as arguments (get_iter, validate_iterator, build_map, build_filter,
// map_length_error, store, end_for_iter, call_annotate, cache).
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/builtins/iteration.h"
#include "orvik/bytecode/vm/call_annotations.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/annotations/forward_ref.h"
#include "orvik/modules/functools/lru_cache.h"
#include "orvik/modules/module_functions.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/value/value_view.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// Exactly `count` (1 or 2) positional arguments, else the count error under `name`.
std::expected<std::vector<Value>, RunError> exact(VM& vm, std::string_view name, size_t count, ArgValues&& args) {
    if (count == 1)
        if (auto* one = std::get_if<args::One>(&args.form)) return std::vector<Value>{one->a};
    if (count == 2)
        if (auto* two = std::get_if<args::Two>(&args.form)) return std::vector<Value>{two->a, two->b};
    const size_t given = args.positional_count();
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(type_error_arg_count(name, count, given));
}

CallOutcome get_iter(VM& vm, ArgValues&& args) {
    auto values = exact(vm, "get_iter", 1, std::move(args));
    if (!values) return error_of(values);
    HeapGuard<Value> object((*values)[0], vm.heap);
    if (!object->is_ref() || object->entry()->kind() != HeapKind::Instance)
        ORVIK_UNREACHABLE("only instances need frozen iterator validation");
    std::optional<Value> method = class_attr(vm, object->entry()->data<Instance>().class_id, "__iter__");
    if (!method || method->is_none()) {
        if (method) vm.release(*method);
        return std::unexpected(type_error_not_iterable(value_type_name(vm, object.get())));
    }
    return call_attribute_as_method(vm, object.get(), *method, ArgValues{});
}

CallOutcome validate_iterator(VM& vm, ArgValues&& args) {
    auto values = exact(vm, "validate_iterator", 1, std::move(args));
    if (!values) return error_of(values);
    const Value v = (*values)[0];
    bool is_iterator = value_is_iterator(v, vm.heap, vm.interns);
    if (v.is_ref() && v.entry()->kind() == HeapKind::Instance) {
        std::optional<Value> next = class_attr(vm, v.entry()->data<Instance>().class_id, "__next__");
        is_iterator = next.has_value();
        if (next) vm.release(*next);
    }
    if (is_iterator) return CallResult(v);
    const std::string name = value_type_name(vm, v);
    vm.release(v);
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("iter() returned non-iterator of type '{}'", name)));
}

CallOutcome build_map(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "build_map", ArgErrorStyle::Builtin, {P::positional_only("function", true), P::positional_only("iterators", true), P::positional_only("strict", true)});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    for (size_t i = 0; i < 3; ++i)
        if (!slots->has(i)) return std::unexpected(missing_argument_error(signature, i));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    const Value strict = *slots->slot(2);
    if (!strict.is(ValueKind::Bool)) return std::unexpected(RunError::exc(ExcType::TypeError, "a bool is required"));
    MapFilter m;
    m.strict = strict.as_bool();
    m.function = *slots->take(0);
    m.iterator = *slots->take(1);
    return CallResult(vm.heap.allocate_value(std::move(m)));
}

CallOutcome build_filter(VM& vm, ArgValues&& args) {
    auto values = exact(vm, "build_filter", 2, std::move(args));
    if (!values) return error_of(values);
    MapFilter f;
    f.is_filter = true;
    f.function = (*values)[0];
    f.iterator = (*values)[1];
    return CallResult(vm.heap.allocate_value(std::move(f)));
}

CallOutcome map_length_error(VM& vm, ArgValues&& args) {
    auto values = exact(vm, "map_length_error", 2, std::move(args));
    if (!values) return error_of(values);
    const Value index = (*values)[0], longer = (*values)[1];
    vm.release(index);
    vm.release(longer);
    if (!index.is_int()) ORVIK_UNREACHABLE("frozen map counts sources with integers");
    const auto n = static_cast<uint64_t>(index.as_int());
    return std::unexpected(length_mismatch_error("map", n + 1, n, longer.is(ValueKind::Bool) && longer.as_bool()));
}

// store(cache, key, value): the result of a cache miss. A cache of size 0 keeps nothing.
CallOutcome store(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "store", ArgErrorStyle::Builtin, {P::positional_only("cache", true), P::positional_only("key", true), P::positional_only("value", true)});
    Heap& heap = vm.heap;
    HeapGuard<ArgSlots> slots(ArgSlots(signature), heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    for (size_t i = 0; i < 3; ++i)
        if (!slots->has(i)) return std::unexpected(missing_argument_error(signature, i));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    const Value cache = *slots->slot(0);
    if (!cache.is_ref() || cache.entry()->kind() != HeapKind::LruCache)
        return std::unexpected(RunError::exc(ExcType::TypeError, "store() requires a cache wrapper"));
    if (auto stored = lru_cache_store(vm, cache, *slots->take(1), *slots->take(2)); !stored)
        return std::unexpected(std::move(stored.error()));
    return CallResult(Value::none());
}

// end_for_iter(): the iteration catcher's caller leaves its loop.
CallOutcome end_for_iter(VM& vm, ArgValues&& args) {
    if (auto checked = std::move(args).check_no_args("end_for_iter", vm.heap); !checked) return error_of(checked);
    const std::optional<FunctionId> catcher = vm.interns.frozen_function(FrozenFunctionKind::BuiltinsForIter);
    if (!catcher || vm.frame.function_id != catcher)
        return std::unexpected(RunError::internal("end_for_iter outside the iteration catcher"));
    if (!vm.frame.call_offset) platform::panic("iteration catcher has a caller");
    const uint32_t call_offset = *vm.frame.call_offset;
    vm.pop_frame();
    const std::vector<uint8_t>& code = vm.frame.code->bytecode;
    if (size_t{call_offset} + 3 > code.size()) ORVIK_UNREACHABLE("instruction IP is out of bounds of the bytecode");
    const auto displacement = static_cast<int16_t>(code[call_offset + 1] | (code[call_offset + 2] << 8));
    const int64_t target = int64_t{call_offset} + 3 + displacement;
    if (target < 0 || target > static_cast<int64_t>(code.size())) platform::panic("invalid ForIter target");
    vm.frame.ip = static_cast<uint32_t>(target);
    vm.instruction_ip = vm.frame.ip;
    if (vm.stack.size() <= size_t{vm.frame.stack_base} + vm.frame.locals_count) platform::panic("stack underflow");
    vm.release(vm.pop());
    return CallResult(NoValue{});
}

// call_annotate(annotate, classdict, format, fake, owner, is_class): the annotate function called
// with `format` in a fake-globals mode: fake 0 a plain call, 1 unresolved names as forward
// references, 2 every name a forward reference, 3 NameError for a name found nowhere (the host is
// not asked). Only the frozen helpers call it, by position.
CallOutcome call_annotate(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "call_annotate", ArgErrorStyle::NamedDeferred,
        {NativeParam::positional_only("annotate", true), NativeParam::positional_only("classdict", true),
         NativeParam::positional_only("format", true), NativeParam::positional_only("fake", true),
         NativeParam::positional_only("owner", true), NativeParam::positional_only("is_class", true)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(kSignature, std::move(args), vm);
    if (!bound) return error_of(bound);
    NativeArgValues& v = *bound;
    const Value annotate = *v[0], classdict = *v[1], format = *v[2], fake = *v[3], owner = *v[4], is_class = *v[5];
    if (!format.is(ValueKind::Int)) ORVIK_UNREACHABLE("frozen code passes the format as an int");
    if (!fake.is(ValueKind::Int) || fake.as_int() < 0 || fake.as_int() > 3)
        ORVIK_UNREACHABLE("frozen code passes the fake-globals mode as an int");
    FakeGlobalsSetting setting;
    if (fake.as_int() == 1 || fake.as_int() == 2) {
        setting.mode = 1;
        setting.is_class = is_class.is(ValueKind::Bool) && is_class.as_bool();
        setting.stringify_all = fake.as_int() == 2;
        setting.owner = clone_value(owner, vm.heap);
    } else if (fake.as_int() == 3) {
        setting.mode = 2;
    }
    const std::optional<HeapId> class_dict = classdict.is_ref() ? std::optional(classdict.heap_id()) : std::nullopt;
    CallOutcome r = call_annotate_function(vm, annotate, format.as_int(), class_dict, std::move(setting));
    for (const std::optional<Value>& value : v)
        if (value) vm.heap.release(*value);
    return r;
}

// cache(cls, annotations): a class's computed annotations kept as its __annotations_cache__.
CallOutcome cache_class_annotations(VM& vm, ArgValues&& args) {
    auto values = exact(vm, "cache", 2, std::move(args));
    if (!values) return error_of(values);
    HeapGuard<Value> cls((*values)[0], vm.heap);
    HeapGuard<Value> annotations((*values)[1], vm.heap);
    if (!cls->is_ref() || cls->entry()->kind() != HeapKind::Class) ORVIK_UNREACHABLE("frozen code passes the class");
    if (!annotations->is_ref() || annotations->entry()->kind() != HeapKind::Dict)
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("__annotate__ returned non-dict of type '{}'", value_type_name(vm, annotations.get()))));
    set_class_attr(vm, cls->heap_id(), StaticStrings::DunderAnnotationsCache, annotations.take());
    return CallResult(Value::none());
}

}  // namespace

CallOutcome call_vm_builtin(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<FrozenFunction>(function)) {
        case FrozenFunction::GetIter: return get_iter(vm, std::move(args));
        case FrozenFunction::ValidateIterator: return validate_iterator(vm, std::move(args));
        case FrozenFunction::BuildMap: return build_map(vm, std::move(args));
        case FrozenFunction::BuildFilter: return build_filter(vm, std::move(args));
        case FrozenFunction::MapLengthError: return map_length_error(vm, std::move(args));
        case FrozenFunction::Store: return store(vm, std::move(args));
        case FrozenFunction::EndForIter: return end_for_iter(vm, std::move(args));
        case FrozenFunction::AliasWith: return frozen_alias_with(vm, std::move(args));
        case FrozenFunction::EvalHint: return frozen_eval_hint(vm, std::move(args));
        case FrozenFunction::TypeRepr: return frozen_type_repr(vm, std::move(args));
        case FrozenFunction::CallAnnotate: return call_annotate(vm, std::move(args));
        case FrozenFunction::CacheClassAnnotations: return cache_class_annotations(vm, std::move(args));
        default:
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(RunError::internal("call of an invalid frozen function"));
    }
}

}  // namespace orvik
