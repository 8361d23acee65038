#include "orvik/bytecode/vm/call.h"

#include <cstring>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_python.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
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

CallOutcome call_value(VM& vm, Value callee, ArgValues&& args) {
    switch (callee.kind()) {
        case ValueKind::Builtin: {
            if (callee.builtin_variant() == kBuiltinTypeVariant) {
                if (auto type = as_builtin_type(callee)) return call_builtin_type(vm, *type, std::move(args));
            } else if (callee.builtin_id() < types::kBuiltinsCount) {
                return call_builtin(vm, static_cast<Builtins>(callee.builtin_id()), std::move(args));
            }
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(RunError::internal("call of an invalid builtin value"));
        }
        case ValueKind::ModuleFunction: {
            if (callee.module_id() >= std::tuple_size_v<ModuleDispatchTable>) {
                drop_with_heap(std::move(args), vm.heap);
                return std::unexpected(RunError::internal("call of a function of an invalid module"));
            }
            return (*vm.module_dispatchers)[callee.module_id()](vm, callee.module_function_id(), std::move(args));
        }
        case ValueKind::DefFunction:
            return call_def_function(vm, callee.function_id(), {}, {}, std::nullopt, std::move(args));
        case ValueKind::Ref:
            return call_heap_object(vm, callee, std::move(args));
        default:
            return not_callable(vm, callee, std::move(args));
    }
}

CallOutcome call_heap_object(VM& vm, Value callee, ArgValues&& args) {
    const HeapView view = vm.heap.view(callee);
    switch (view.kind()) {
        case HeapKind::Closure: {
            const Closure& c = view.data<Closure>();
            return call_def_function(vm, c.function, c.cells, c.defaults, c.binding, std::move(args));
        }
        case HeapKind::Function: {
            const Function& f = view.data<Function>();
            return call_def_function(vm, f.function, {}, f.defaults, f.binding, std::move(args));
        }
        case HeapKind::BoundMethod: {
            const BoundMethod& m = view.data<BoundMethod>();
            return call_value(vm, m.func, std::move(args).prepend(clone_value(m.instance, vm.heap)));
        }
        case HeapKind::Class:
            return instantiate_class(vm, callee, std::move(args));
        case HeapKind::Instance: {
            const Instance& i = view.data<Instance>();
            if (std::optional<Value> call = class_attr(vm, i.class_id, "__call__")) {
                return call_attribute_as_method(vm, callee, *call, std::move(args));
            }
            return not_callable(vm, callee, std::move(args));
        }
        case HeapKind::ExtFunction: {
            const ExtFunction& f = view.data<ExtFunction>();
            return CallResult(call_result::ExternalCall{f.name, std::move(args), f.flag != 0});
        }
        case HeapKind::Partial:
        case HeapKind::LruCache:
        case HeapKind::DataclassMethod:
        case HeapKind::NamedTupleClass:
        case HeapKind::HostClassType:
        case HeapKind::GenericAlias: {
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(not_available_error(std::string("calling '") + value_type_name(vm, callee) + "' objects"));
        }
        default:
            return not_callable(vm, callee, std::move(args));
    }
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

namespace {

// A compiled function as a callee: its id and what the function object carries.
struct FunctionCallee {
    FunctionId function;
    std::span<const HeapId> cells;
    std::span<const Value> defaults;
    std::optional<HeapId> globals;
};

std::optional<FunctionCallee> as_function_callee(Value callee) {
    if (callee.is(ValueKind::DefFunction)) return FunctionCallee{callee.function_id(), {}, {}, std::nullopt};
    if (!callee.is_ref()) return std::nullopt;
    HeapEntry* e = callee.entry();
    if (const Function* f = e->data_if<Function>()) return FunctionCallee{f->function, {}, f->defaults, f->binding};
    if (const Closure* c = e->data_if<Closure>()) return FunctionCallee{c->function, c->cells, c->defaults, c->binding};
    return std::nullopt;
}

}  // namespace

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

CallOutcome call_function_extended_op(VM& vm, bool has_kwargs) {
    const Value kwargs_value = has_kwargs ? vm.pop() : Value::absent();
    const Value args_value = vm.pop();
    const Value callee = vm.pop();
    if (!args_value.is_ref()) ORVIK_UNREACHABLE("CallFunctionExtended: args_tuple must be a Ref");
    const Tuple* tuple = args_value.entry()->data_if<Tuple>();
    if (!tuple) ORVIK_UNREACHABLE("CallFunctionExtended: args_tuple must be a Tuple");
    const auto release_popped = [&] {
        vm.heap.release(callee);
        vm.heap.release(args_value);
        if (has_kwargs) vm.heap.release(kwargs_value);
    };
    constexpr size_t kCheckedCopy = 6250;
    if (tuple->size() >= kCheckedCopy) {
        if (auto violation = vm.heap.tracker().check_memory(16 * uint64_t{tuple->size()} + 16)) {
            release_popped();
            return std::unexpected(resource_error_into_exception(*violation));
        }
    }
    std::vector<Value> values;
    values.reserve(tuple->size());
    for (const Value& v : tuple->items()) values.push_back(clone_value(v, vm.heap));
    KwargsValues keywords;
    if (has_kwargs) {
        if (!kwargs_value.is_ref()) ORVIK_UNREACHABLE("CallFunctionExtended: kwargs must be a Ref");
        const Dict* dict = kwargs_value.entry()->data_if<Dict>();
        if (!dict) ORVIK_UNREACHABLE("CallFunctionExtended: kwargs must be a Dict");
        if (dict->table.live_count != 0) {
            // The live entries in order, with their stored hashes: the keys are distinct already.
            kwargs::Dict copy;
            copy.table.entries.reserve(dict->table.live_count);
            for (const DictEntry& e : dict->table.entries) {
                if (e.removed()) continue;
                copy.table.append_new(clone_value(e.key, vm.heap), clone_value(e.value, vm.heap), e.hash);
            }
            keywords = KwargsValues(std::move(copy));
        }
    }
    CallOutcome outcome = call_value(vm, callee, ArgValues::make(std::move(values), std::move(keywords)));
    release_popped();
    return outcome;
}

}  // namespace orvik
