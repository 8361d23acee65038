#include "orvik/bytecode/vm/call_annotations.h"

#include <span>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/vm/function_callee.h"
#include "orvik/bytecode/vm/name_context.h"
#include "orvik/heap/class_generation.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/str_table.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/table_copy.h"

namespace orvik {

CallOutcome call_annotate_function(VM& vm, Value callee, int64_t format, std::optional<HeapId> class_dict,
                                   FakeGlobalsSetting setting) {
    ArgValues args = ArgValues::from_vec(std::vector<Value>{Value::integer(format)});
    const std::optional<FunctionCallee> target = as_function_callee(callee);
    if (!target) {
        vm.heap.release(setting.owner);
        return call_value(vm, callee, std::move(args));
    }
    const FunctionRecord& record = vm.function_record(target->function);
    if (record.is_async) {
        vm.heap.release(setting.owner);
        return make_coroutine(vm, target->function, record, target->cells, target->defaults, target->globals,
                              std::move(args));
    }
    if (target->globals) vm.heap.inc_ref(*target->globals);
    if (class_dict) vm.heap.inc_ref(*class_dict);
    auto* context = new NameContext{NameContext::CallScopes{target->globals, class_dict, setting.mode,
                                                            setting.is_class, setting.owner, setting.stringify_all}};
    if (auto pushed = vm.push_function_frame(target->function, record, target->cells, target->defaults, context,
                                             std::move(args));
        !pushed)
        return std::unexpected(std::move(pushed.error()));
    return CallResult(FramePushed{});
}

Value function_annotate_value(VM& vm, FunctionId function, std::optional<HeapId> globals) {
    const std::optional<FunctionId> annotate = vm.function_record(function).annotate;
    if (!annotate) return Value::none();
    if (!globals) return Value::def_function(*annotate);
    vm.heap.inc_ref(*globals);
    return vm.heap.allocate_value(Function{*annotate, {}, globals});
}

CallOutcome call_function_by_id(VM& vm, FunctionId function, std::optional<HeapId> globals) {
    const std::optional<FunctionId> annotate = vm.function_record(function).annotate;
    if (!annotate) return CallResult(vm.heap.allocate_value(Dict{}));
    // An annotate function that reads its enclosing function's names needs that function's cells,
    // which the function object does not keep for it.
    if (!vm.function_record(*annotate).free_var_slots.empty())
        return std::unexpected(not_available_error("the annotations of a function that read its enclosing function's names"));
    HeapGuard<Value> value(function_annotate_value(vm, function, globals), vm.heap);
    return call_annotate_function(vm, value.get(), 1, std::nullopt, FakeGlobalsSetting{});
}

std::optional<CallOutcome> function_annotations(VM& vm, const Value& function) {
    const std::optional<FunctionCallee> f = as_function_callee(function);
    if (!f) return std::nullopt;
    return call_function_by_id(vm, f->function, f->globals);
}

std::optional<Value> function_annotate_attr(VM& vm, const Value& function) {
    const std::optional<FunctionCallee> f = as_function_callee(function);
    if (!f) return std::nullopt;
    return function_annotate_value(vm, f->function, f->globals);
}

namespace {

Class& class_of(VM& vm, HeapId cls) {
    Class* c = vm.heap.get_entry(cls).data_if<Class>();
    if (!c) ORVIK_UNREACHABLE("class_member takes a class");
    return *c;
}

// The value stored under a static name in the class's own namespace (a new reference), or none.
std::optional<Value> class_member(VM& vm, HeapId cls, StaticStrings name) {
    const StringId key = vm.interns.intern_static(sid(name));
    std::optional<Value> v = find_str_value(class_of(vm, cls).namespace_, key, vm.heap, vm.interns);
    if (!v) return std::nullopt;
    return clone_value(*v, vm.heap);
}

}  // namespace

void set_class_attr(VM& vm, HeapId cls, StaticStrings name, Value value) {
    const StringId key = vm.interns.intern_static(sid(name));
    // Cached lookups along this class (and the classes deriving from it) are stale.
    note_class_change();
    std::optional<Value> replaced = set_str_entry(class_of(vm, cls).namespace_, Value::intern_string(key),
                                                  str_key_of(key, vm.interns), value, vm.heap, vm.interns);
    if (replaced) vm.heap.release(*replaced);
}

std::expected<Value, RunError> class_namespace_copy(VM& vm, HeapId cls) {
    std::expected<DictStorage, RunError> copy = clone_checked(class_of(vm, cls).namespace_, vm.heap);
    if (!copy) return std::unexpected(std::move(copy.error()));
    Dict dict;
    dict.table = std::move(*copy);
    dict.contains_refs = true;
    return vm.heap.allocate_value(std::move(dict));
}

std::expected<Value, RunError> class_annotations(VM& vm, HeapId cls) {
    if (std::optional<Value> stored = class_member(vm, cls, StaticStrings::DunderAnnotations)) return *stored;
    if (std::optional<Value> cached = class_member(vm, cls, StaticStrings::DunderAnnotationsCache)) return *cached;
    std::optional<Value> annotate = class_member(vm, cls, StaticStrings::DunderAnnotateFunc);
    if (!annotate) annotate = class_member(vm, cls, StaticStrings::DunderAnnotate);
    if (!annotate || annotate->is_none()) {
        const Value empty = vm.heap.allocate_value(Dict{});
        set_class_attr(vm, cls, StaticStrings::DunderAnnotationsCache, clone_value(empty, vm.heap));
        return empty;
    }
    HeapGuard<Value> function(*annotate, vm.heap);
    std::expected<Value, RunError> namespace_copy = class_namespace_copy(vm, cls);
    if (!namespace_copy) return std::unexpected(std::move(namespace_copy.error()));
    const Value args[] = {vm.heap.new_ref(cls), function.take(), *namespace_copy,
                          frozen_operation(FrozenFunction::CallAnnotate),
                          frozen_operation(FrozenFunction::CacheClassAnnotations)};
    return call_sync(vm, setup_frozen_call(vm, FrozenFunctionKind::ClassAnnotations, args));
}

}  // namespace orvik
