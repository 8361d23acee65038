#include "orvik/bytecode/vm/call.h"

#include <cstring>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_python.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/function_callee.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/modules/dataclasses/dataclasses.h"
#include "orvik/modules/module_functions.h"
#include "orvik/containers/named_tuple_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/annotations/stringify.h"
#include "orvik/modules/functools/lru_cache.h"
#include "orvik/modules/functools/partial.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/host_objects.h"
#include "orvik/objects/kind_table.h"
#include "orvik/objects/str_table.h"
#include "orvik/types/class.h"
#include "orvik/types/async.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/tuple.h"

namespace orvik {

// ---- module dispatch ---------------------------------------------------------------------------

namespace {

CallOutcome from_value(ValueResult r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

template <ValueResult (*F)(VM&, uint32_t, ArgValues&&)>
CallOutcome value_form(VM& vm, uint32_t function, ArgValues&& args) {
    return from_value(F(vm, function, std::move(args)));
}

template <ValueResult (*F)(VM&, uint32_t, ArgValues&&)>
CallOutcome value_form_low_bit(VM& vm, uint32_t function, ArgValues&& args) {
    return from_value(F(vm, function & 1, std::move(args)));
}

CallOutcome tomllib_low_bit(VM& vm, uint32_t function, ArgValues&& args) {
    return dispatch_tomllib(vm, function & 1, std::move(args));
}

CallOutcome dataclasses_form(VM& vm, uint32_t function, ArgValues&& args) {
    return from_value(dispatch_dataclasses(vm, function, static_cast<uint8_t>(function >> 8), std::move(args)));
}

}  // namespace

// One dispatcher per module of `FunctionModule`.
static_assert(std::tuple_size_v<ModuleDispatchTable> == kFunctionModuleCount);

const ModuleDispatchTable& default_module_dispatchers() {
    static const ModuleDispatchTable table = {
        dispatch_asyncio,
        value_form<dispatch_collections>,
        dispatch_json,
        value_form<dispatch_math>,
        dispatch_os,
        dispatch_os_path,
        dispatch_re,
        value_form<dispatch_unicodedata>,
        value_form_low_bit<dispatch_itertools>,
        dataclasses_form,
        dispatch_functools,
        value_form<dispatch_base64>,
        value_form<dispatch_binascii>,
        dispatch_random,
        value_form_low_bit<dispatch_copy>,
        call_vm_builtin,
        dispatch_time,
        value_form<dispatch_hashlib>,
        value_form<dispatch_bisect>,
        dispatch_csv,
        tomllib_low_bit,
        value_form<dispatch_decimal>,
        value_form<dispatch_fnmatch>,
        dispatch_typing,
        dispatch_annotationlib,
        value_form<dispatch_statistics>,
    };
    return table;
}

// ---- releasing outcomes ------------------------------------------------------------------------

void release_call_result(CallResult&& result, Heap& heap) {
    CallResult owned = std::move(result);
    if (auto* v = std::get_if<Value>(&owned)) {
        heap.release(*v);
    } else if (auto* c = std::get_if<call_result::ExternalCall>(&owned)) {
        drop_with_heap(std::move(c->args), heap);
    } else if (auto* m = std::get_if<call_result::MethodCall>(&owned)) {
        drop_with_heap(std::move(m->args), heap);
    } else if (auto* a = std::get_if<call_result::AttributeLookup>(&owned)) {
        if (a->default_value.is_present()) heap.release(a->default_value);
    } else if (auto* w = std::get_if<call_result::AwaitValue>(&owned)) {
        heap.release(w->value);
    }
}

void release_frame_exit(FrameExit&& exit, Heap& heap) {
    FrameExit owned = std::move(exit);
    if (auto* r = std::get_if<frame_exit::Returned>(&owned)) {
        heap.release(r->value);
    } else if (auto* c = std::get_if<frame_exit::ExternalCall>(&owned)) {
        drop_with_heap(std::move(c->args), heap);
    } else if (auto* m = std::get_if<frame_exit::MethodCall>(&owned)) {
        drop_with_heap(std::move(m->args), heap);
    } else if (auto* a = std::get_if<frame_exit::AttributeLookup>(&owned)) {
        if (a->default_value.is_present()) heap.release(a->default_value);
    }
}

// ---- the dispatcher ----------------------------------------------------------------------------

namespace {

CallOutcome not_callable(VM& vm, Value callee, ArgValues&& args) {
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(type_error_not_callable(value_type_name(vm, callee)));
}

NameContext* globals_context(VM& vm, std::optional<HeapId> globals) {
    if (!globals) return nullptr;
    vm.heap.inc_ref(*globals);
    NameContext::Scopes scopes;
    scopes.globals = globals;
    return new NameContext{scopes};
}

}  // namespace

namespace {

// The arms of the call dispatcher: the default body, and the kinds that can be called.
template <ValueViewKind K>
struct CallArm : DefaultArm {
    static CallOutcome run(VM& vm, Value callee, ArgValues&& args) { return not_callable(vm, callee, std::move(args)); }
};

#define ORVIK_CALL_ARM(K) ORVIK_KIND_ARM(CallArm, K, CallOutcome, (VM & vm, Value callee, ArgValues && args))

ORVIK_CALL_ARM(Builtin) {
    if (callee.builtin_variant() == kBuiltinTypeVariant) {
        if (auto type = as_builtin_type(callee)) return call_builtin_type(vm, *type, std::move(args));
    } else if (callee.builtin_id() < types::kBuiltinsCount) {
        return call_builtin(vm, static_cast<Builtins>(callee.builtin_id()), std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(RunError::internal("call of an invalid builtin value"));
}
ORVIK_CALL_ARM(ModuleFunction) {
    if (callee.module_id() >= std::tuple_size_v<ModuleDispatchTable>) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(RunError::internal("call of a function of an invalid module"));
    }
    return (*vm.module_dispatchers)[callee.module_id()](vm, callee.module_function_id(), std::move(args));
}
ORVIK_CALL_ARM(DefFunction) { return call_def_function(vm, callee.function_id(), {}, {}, std::nullopt, std::move(args)); }
ORVIK_CALL_ARM(NamedTupleClass) { return from_value(construct_namedtuple(vm, callee, std::move(args))); }
ORVIK_CALL_ARM(Closure) {
    const HeapView view = vm.heap.view(callee);
    const Closure& c = view.data<Closure>();
    return call_def_function(vm, c.function, c.cells, c.defaults, c.binding, std::move(args));
}
ORVIK_CALL_ARM(Function) {
    const HeapView view = vm.heap.view(callee);
    const Function& f = view.data<Function>();
    return call_def_function(vm, f.function, {}, f.defaults, f.binding, std::move(args));
}
ORVIK_CALL_ARM(HostClass) { return host_object_call(vm, callee, std::move(args)); }
ORVIK_CALL_ARM(HostClassType) { return host_object_call(vm, callee, std::move(args)); }
ORVIK_CALL_ARM(Class) { return instantiate_class(vm, callee, std::move(args)); }
ORVIK_CALL_ARM(Instance) {
    const HeapView view = vm.heap.view(callee);
    const Instance& i = view.data<Instance>();
    if (std::optional<Value> call = class_attr(vm, i.class_id, "__call__")) {
        return call_attribute_as_method(vm, callee, *call, std::move(args));
    }
    return not_callable(vm, callee, std::move(args));
}
ORVIK_CALL_ARM(BoundMethod) {
    const HeapView view = vm.heap.view(callee);
    const BoundMethod& m = view.data<BoundMethod>();
    // A class method of a date or time type read as a value: the type and the name.
    if (m.func.is(ValueKind::Marker)) return datetime_bound_class_method(vm, m, std::move(args));
    return call_value(vm, m.func, std::move(args).prepend(clone_value(m.instance, vm.heap)));
}
ORVIK_CALL_ARM(DataclassMethod) { return from_value(call_dataclass_method(vm, callee, std::move(args))); }
ORVIK_CALL_ARM(ExtFunction) {
    const HeapView view = vm.heap.view(callee);
    const ExtFunction& f = view.data<ExtFunction>();
    return CallResult(call_result::ExternalCall{f.name, std::move(args), f.flag != 0});
}
ORVIK_CALL_ARM(Partial) { return call_partial(vm, callee, std::move(args)); }
ORVIK_CALL_ARM(GenericAlias) { return generic_alias_call(vm, callee, std::move(args)); }
ORVIK_CALL_ARM(ForwardRef) {
    // A call while annotations are stringified is the text of the call.
    if (std::optional<std::expected<Value, RunError>> text = forward_ref_call(vm, callee, args)) {
        if (!*text) return std::unexpected(std::move(text->error()));
        return CallResult(**text);
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(type_error_not_callable("ForwardRef"));
}
ORVIK_CALL_ARM(LruCache) { return call_lru_cache(vm, callee, std::move(args)); }
#undef ORVIK_CALL_ARM

static_assert(kArmsAgree<CallArm, kind_op::Call>);

}  // namespace

CallOutcome call_value(VM& vm, Value callee, ArgValues&& args) {
    return dispatch_view_kind(view_kind_of(callee), [&]<ValueViewKind K>() {
        return CallArm<K>::run(vm, callee, std::move(args));
    });
}

CallOutcome call_def_function(VM& vm, FunctionId function, std::span<const HeapId> cells,
                              std::span<const Value> defaults, std::optional<HeapId> globals, ArgValues&& args) {
    const FunctionRecord& record = vm.function_record(function);
    if (record.is_async) return make_coroutine(vm, function, record, cells, defaults, globals, std::move(args));
    NameContext* context = globals_context(vm, globals);
    if (auto pushed = vm.push_function_frame(function, record, cells, defaults, context, std::move(args)); !pushed) {
        return std::unexpected(std::move(pushed.error()));
    }
    return CallResult(FramePushed{});
}

CallOutcome make_coroutine(VM& vm, FunctionId function, const FunctionRecord& record, std::span<const HeapId> cells,
                           std::span<const Value> defaults, std::optional<HeapId> globals, ArgValues&& args) {
    // Bound on the operand stack as a frame would be, then moved into the coroutine.
    const size_t base = vm.stack.size();
    if (auto bound = bind_python_args(vm, record.params(), std::move(args), defaults, record.name); !bound) {
        vm.truncate_stack(base);
        return std::unexpected(std::move(bound.error()));
    }
    complete_function_namespace(vm, record, cells, base);
    Coroutine coroutine;
    coroutine.function = function;
    coroutine.namespace_.assign(vm.stack.data() + base, vm.stack.data() + vm.stack.size());
    vm.stack.set_size(base);
    if (globals) vm.heap.inc_ref(*globals);
    coroutine.globals = globals;
    return CallResult(vm.heap.allocate_value(std::move(coroutine)));
}

bool is_regular_function(VM& vm, Value callee) {
    if (callee.is(ValueKind::DefFunction)) return !vm.function_record(callee.function_id()).is_async;
    if (!callee.is_ref()) return false;
    HeapEntry* e = callee.entry();
    if (const Function* f = e->data_if<Function>()) return !vm.function_record(f->function).is_async;
    if (const Closure* c = e->data_if<Closure>()) return !vm.function_record(c->function).is_async;
    if (const BoundMethod* m = e->data_if<BoundMethod>()) return is_regular_function(vm, m->func);
    return false;
}

// ---- the call opcodes' services ----------------------------------------------------------------

ArgValues pop_call_args(VM& vm, size_t n) {
    switch (n) {
        case 0:
            return ArgValues();
        case 1:
            return ArgValues::one(vm.pop());
        case 2: {
            const Value b = vm.pop();
            const Value a = vm.pop();
            return ArgValues::two(a, b);
        }
        default: {
            if (vm.stack.size() < n) platform::panic("stack underflow");
            const Value* top = vm.stack.data() + vm.stack.size() - n;
            std::vector<Value> values(top, top + n);
            vm.stack.set_size(vm.stack.size() - n);
            return ArgValues(args::ArgsKargs{std::move(values), KwargsValues()});
        }
    }
}

CallOutcome call_function_op(VM& vm, size_t n) {
    if (vm.stack.size() < n + 1) platform::panic("stack underflow");
    const size_t c = vm.stack.size() - n - 1;
    const Value callee = vm.stack[c];
    if (std::optional<FunctionCallee> f = as_function_callee(callee)) {
        const FunctionRecord& record = vm.function_record(f->function);
        const ParamSignature& s = record.params();
        const size_t T = s.args_count();
        const size_t ad = s.args_defaults_count;
        if (!record.is_async && s.bind_kind() != BindKind::General && (n == T || (n < T && n + ad >= T))) {
            if (record.namespace_size > UINT16_MAX) platform::panic("function namespace size exceeds u16");
            // The arguments move down over the callee and become the first local slots.
            Value* data = vm.stack.data();
            std::memmove(static_cast<void*>(data + c), data + c + 1, n * sizeof(Value));
            vm.stack.set_size(c + n);
            if (n < T) {
                vm.stack.reserve(c + T);
                for (size_t i = ad - (T - n); i < ad; ++i) vm.stack.push(clone_value(f->defaults[i], vm.heap));
            }
            NameContext* context = globals_context(vm, f->globals);
            complete_function_namespace(vm, record, f->cells, c);
            // The function object is no longer needed: its defaults and cells have their own counts.
            vm.heap.release(callee);
            if (auto pushed = vm.push_prepared_frame(f->function, record, context); !pushed) {
                return std::unexpected(std::move(pushed.error()));
            }
            return CallResult(FramePushed{});
        }
    }
    ArgValues args = pop_call_args(vm, n);
    vm.pop();  // the callee, still held in `callee`
    CallOutcome outcome = call_value(vm, callee, std::move(args));
    vm.heap.release(callee);
    return outcome;
}

CallOutcome call_function_kw_op(VM& vm, size_t positional, std::span<const StringId> names) {
    const size_t k = names.size();
    if (vm.stack.size() < positional + k + 1) platform::panic("stack underflow");
    const Value* top = vm.stack.data() + vm.stack.size() - k;
    kwargs::Inline inline_kwargs;
    inline_kwargs.entries.reserve(k);
    for (size_t i = 0; i < k; ++i) inline_kwargs.entries.push_back(InlineKwarg{names[i], top[i]});
    vm.stack.set_size(vm.stack.size() - k);
    ArgValues args;
    if (positional > 0) {
        const Value* first = vm.stack.data() + vm.stack.size() - positional;
        std::vector<Value> values(first, first + positional);
        vm.stack.set_size(vm.stack.size() - positional);
        args = ArgValues(args::ArgsKargs{std::move(values), KwargsValues(std::move(inline_kwargs))});
    } else if (k > 0) {
        args = ArgValues(args::Kwargs{KwargsValues(std::move(inline_kwargs))});
    }
    const Value callee = vm.pop();
    CallOutcome outcome = call_value(vm, callee, std::move(args));
    vm.heap.release(callee);
    return outcome;
}

namespace {

// The arguments of an extended call: the items of the tuple and the live pairs of the keyword
// dict (the call instruction's shape checks fail in the name of `op`). The popped values stay
// with the caller.
std::expected<ArgValues, RunError> extended_args(VM& vm, Value args_value, Value kwargs_value, bool has_kwargs,
                                                 std::string_view op) {
    if (!args_value.is_ref()) ORVIK_UNREACHABLE("{}: args_tuple must be a Ref", op);
    const Tuple* tuple = args_value.entry()->data_if<Tuple>();
    if (!tuple) ORVIK_UNREACHABLE("{}: args_tuple must be a Tuple", op);
    constexpr size_t kCheckedCopy = 6250;
    if (tuple->size() >= kCheckedCopy) {
        if (auto violation = vm.heap.tracker().check_memory(16 * uint64_t{tuple->size()} + 16)) {
            return std::unexpected(resource_error_into_exception(*violation));
        }
    }
    KwargsValues keywords;
    if (has_kwargs) {
        if (!kwargs_value.is_ref()) ORVIK_UNREACHABLE("{}: kwargs must be a Ref", op);
        const Dict* dict = kwargs_value.entry()->data_if<Dict>();
        if (!dict) ORVIK_UNREACHABLE("{}: kwargs must be a Dict", op);
        if (dict->table.live_count() != 0) {
            // The live entries in order, with their stored hashes: the keys are distinct already.
            kwargs::Dict copy;
            copy.table = DictStorage::with_capacity(dict->table.live_count());
            for (const DictEntry& e : dict->table.entries) {
                if (e.removed()) continue;
                copy.table.append_new(clone_value(e.key, vm.heap), clone_value(e.value, vm.heap), e.hash);
            }
            keywords = KwargsValues(std::move(copy));
        }
    }
    std::vector<Value> values;
    values.reserve(tuple->size());
    for (const Value& v : tuple->items()) values.push_back(clone_value(v, vm.heap));
    return ArgValues::make(std::move(values), std::move(keywords));
}

// The keyword names of a keyword call, read from the bytecode.
kwargs::Inline inline_keywords(VM& vm, size_t k, const uint8_t* names) {
    if (vm.stack.size() < k) platform::panic("stack underflow");
    const Value* top = vm.stack.data() + vm.stack.size() - k;
    kwargs::Inline inline_kwargs;
    inline_kwargs.entries.reserve(k);
    for (size_t i = 0; i < k; ++i) {
        const StringId name(static_cast<uint32_t>(names[2 * i] | (uint32_t{names[2 * i + 1]} << 8)));
        inline_kwargs.entries.push_back(InlineKwarg{name, top[i]});
    }
    vm.stack.set_size(vm.stack.size() - k);
    return inline_kwargs;
}

// The positional values below the keyword values, then the keywords, as one record.
ArgValues keyword_call_args(VM& vm, size_t positional, size_t k, const uint8_t* names) {
    if (vm.stack.size() < positional + k) platform::panic("stack underflow");
    kwargs::Inline keywords = inline_keywords(vm, k, names);
    if (positional > 0) {
        const Value* first = vm.stack.data() + vm.stack.size() - positional;
        std::vector<Value> values(first, first + positional);
        vm.stack.set_size(vm.stack.size() - positional);
        return ArgValues(args::ArgsKargs{std::move(values), KwargsValues(std::move(keywords))});
    }
    if (k > 0) return ArgValues(args::Kwargs{KwargsValues(std::move(keywords))});
    return ArgValues();
}

}  // namespace

CallOutcome call_function_extended_op(VM& vm, bool has_kwargs) {
    const Value kwargs_value = has_kwargs ? vm.pop() : Value::absent();
    const Value args_value = vm.pop();
    const Value callee = vm.pop();
    std::expected<ArgValues, RunError> args =
        extended_args(vm, args_value, kwargs_value, has_kwargs, "CallFunctionExtended");
    CallOutcome outcome = args ? call_value(vm, callee, std::move(*args)) : std::unexpected(std::move(args.error()));
    vm.heap.release(callee);
    vm.heap.release(args_value);
    if (has_kwargs) vm.heap.release(kwargs_value);
    return outcome;
}

CallOutcome call_function_kw_encoded(VM& vm, size_t positional, size_t k, const uint8_t* names) {
    if (vm.stack.size() < positional + k + 1) platform::panic("stack underflow");
    ArgValues args = keyword_call_args(vm, positional, k, names);
    const Value callee = vm.pop();
    CallOutcome outcome = call_value(vm, callee, std::move(args));
    vm.heap.release(callee);
    return outcome;
}

CallOutcome call_attr_op(VM& vm, StringId name, size_t n) {
    if (vm.stack.size() < n + 1) platform::panic("stack underflow");
    ArgValues args = pop_call_args(vm, n);
    const Value receiver = vm.pop();
    return call_attr(vm, receiver, name, std::move(args));
}

CallOutcome call_attr_kw_encoded(VM& vm, StringId name, size_t positional, size_t k, const uint8_t* names) {
    if (vm.stack.size() < positional + k + 1) platform::panic("stack underflow");
    ArgValues args = keyword_call_args(vm, positional, k, names);
    const Value receiver = vm.pop();
    return call_attr(vm, receiver, name, std::move(args));
}

CallOutcome call_attr_extended_op(VM& vm, StringId name, bool has_kwargs) {
    const Value kwargs_value = has_kwargs ? vm.pop() : Value::absent();
    const Value args_value = vm.pop();
    const Value receiver = vm.pop();
    std::expected<ArgValues, RunError> args =
        extended_args(vm, args_value, kwargs_value, has_kwargs, "CallAttrExtended");
    vm.heap.release(args_value);
    if (has_kwargs) vm.heap.release(kwargs_value);
    if (!args) {
        vm.heap.release(receiver);
        return std::unexpected(std::move(args.error()));
    }
    return call_attr(vm, receiver, name, std::move(*args));
}

std::optional<Type> call_builtin_type_of(uint8_t id) {
    static constexpr Type kCallTypes[] = {
        Type::Bool,  Type::Int,   Type::Float,     Type::Str,   Type::Bytes,    Type::List,
        Type::Tuple, Type::Dict,  Type::Set,       Type::FrozenSet, Type::Range, Type::Slice,
        Type::Iterator, Type::Path, Type::Complex, Type::Map,   Type::Filter,
    };
    if (id >= std::size(kCallTypes)) return std::nullopt;
    return kCallTypes[id];
}

LoopStep call_builtin_op(VM& vm, uint8_t id, size_t n) {
    if (id >= types::kBuiltinsCount) {
        vm.loop_error.emplace(RunError::internal("CallBuiltinFunction: invalid builtin_id"));
        return LoopStep::Error;
    }
    if (static_cast<Builtins>(id) == Builtins::Len && n == 1) {
        // len(x): the count replaces the argument on the stack, without the argument record
        // and the call's outcome.
        Value& slot = vm.peek(0);
        const Value x = slot;
        std::expected<uint64_t, RunError> count = py_len(vm, x);
        if (!count) {
            vm.pop();
            vm.heap.release(x);
            vm.loop_error.emplace(std::move(count.error()));
            return LoopStep::Error;
        }
        slot = Value::integer(static_cast<int64_t>(*count));
        vm.heap.release(x);
        return LoopStep::Continue;
    }
    return apply_call_outcome(vm, call_builtin(vm, static_cast<Builtins>(id), pop_call_args(vm, n)));
}

LoopStep call_builtin_type_op(VM& vm, uint8_t id, size_t n) {
    const std::optional<Type> type = call_builtin_type_of(id);
    if (!type) {
        vm.loop_error.emplace(RunError::internal("CallBuiltinType: invalid type_id"));
        return LoopStep::Error;
    }
    return apply_call_outcome(vm, call_builtin_type(vm, *type, pop_call_args(vm, n)));
}

namespace {

// The callee's name for the merge's messages: a compiled function four from the top names
// itself, else the operand's name, else "<unknown>".
std::string merge_display_name(VM& vm, uint16_t operand) {
    if (vm.stack.size() >= 4) {
        const Value callee = vm.stack.data()[vm.stack.size() - 4];
        if (std::optional<FunctionCallee> f = as_function_callee(callee))
            return std::string(vm.string_text(vm.function_record(f->function).name));
    }
    if (operand == 0xFFFF) return "<unknown>";
    return std::string(vm.string_text(StringId(operand)));
}

std::expected<void, RunError> merge_into(VM& vm, Value target, Value mapping, const std::string& name) {
    const Dict* source = mapping.is_ref() ? mapping.entry()->data_if<Dict>() : nullptr;
    if (!source) return std::unexpected(type_error_kwargs_not_mapping(name, value_type_name(vm, mapping)));
    if (!target.is_ref()) return std::unexpected(RunError::internal("DictMerge: expected dict ref"));
    Dict* dict = target.entry()->data_if<Dict>();
    if (!dict) ORVIK_UNREACHABLE("DictMerge: entry is not a Dict");
    // The pairs are copied first: the source may be the target itself.
    std::vector<std::pair<Value, Value>> pairs;
    pairs.reserve(source->table.live_count());
    for (const DictEntry& e : source->table.entries)
        if (!e.removed()) pairs.emplace_back(clone_value(e.key, vm.heap), clone_value(e.value, vm.heap));
    HeapGuard<std::vector<std::pair<Value, Value>>> guard(std::move(pairs), vm.heap);
    for (std::pair<Value, Value>& pair : guard.get()) {
        const auto [key, value] = std::exchange(pair, {Value::none(), Value::none()});
        const std::optional<StrKeyText> text = str_key_of(key, vm.heap, vm.interns);
        if (!text) {
            vm.heap.release(key);
            vm.heap.release(value);
            return std::unexpected(RunError::exc(ExcType::TypeError, "keywords must be strings"));
        }
        if (find_str_entry(dict->table, *text, vm.heap, vm.interns)) {
            RunError error = type_error_multiple_values_kw(name, text->text);
            vm.heap.release(key);
            vm.heap.release(value);
            return std::unexpected(std::move(error));
        }
        dict->table.append_new(key, value, text->hash);
        if (key.is_ref() || value.is_ref()) dict->contains_refs = true;
    }
    return {};
}

}  // namespace

LoopStep merge_call_kwargs_op(VM& vm, uint16_t operand, bool method) {
    const std::string name = method ? (operand == 0xFFFF ? std::string("<unknown>")
                                                         : std::string(vm.string_text(StringId(operand))))
                                    : merge_display_name(vm, operand);
    if (vm.stack.size() < 2) platform::panic("stack underflow");
    const Value mapping = vm.pop();
    const Value target = vm.pop();
    std::expected<void, RunError> merged = merge_into(vm, target, mapping, name);
    vm.heap.release(mapping);
    if (!merged) {
        vm.heap.release(target);
        vm.loop_error.emplace(std::move(merged.error()));
        return LoopStep::Error;
    }
    vm.push(target);
    return LoopStep::Continue;
}

}  // namespace orvik
