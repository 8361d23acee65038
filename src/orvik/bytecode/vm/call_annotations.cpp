#include "orvik/bytecode/vm/call_annotations.h"

#include <span>
#include <vector>

#include <fmt/format.h>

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
#include "orvik_platform/panic.h"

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

Value function_annotate_value(VM& vm, const FunctionCallee& function) {
    const FunctionRecord& record = vm.function_record(function.function);
    if (!record.annotate) return Value::none();
    const size_t captured = vm.function_record(*record.annotate).free_var_slots.size();
    if (captured > 0) {
        const size_t own = record.free_var_slots.size();
        if (function.cells.size() != own + captured)
            platform::panic(fmt::format("a function whose annotations read {} cells has {} for {} free variables",
                                        captured, function.cells.size(), own));
        std::vector<HeapId> cells(function.cells.begin() + static_cast<std::ptrdiff_t>(own), function.cells.end());
        for (HeapId cell : cells) vm.heap.inc_ref(cell);
        if (function.globals) vm.heap.inc_ref(*function.globals);
        return vm.heap.allocate_value(Closure{*record.annotate, std::move(cells), {}, function.globals});
    }
    if (!function.globals) return Value::def_function(*record.annotate);
    vm.heap.inc_ref(*function.globals);
    return vm.heap.allocate_value(Function{*record.annotate, {}, function.globals});
}

CallOutcome call_function_by_id(VM& vm, const FunctionCallee& function) {
    if (!vm.function_record(function.function).annotate) return CallResult(vm.heap.allocate_value(Dict{}));
    HeapGuard<Value> value(function_annotate_value(vm, function), vm.heap);
    return call_annotate_function(vm, value.get(), 1, std::nullopt, FakeGlobalsSetting{});
}

std::optional<CallOutcome> function_annotations(VM& vm, const Value& function) {
    const std::optional<FunctionCallee> f = as_function_callee(function);
    if (!f) return std::nullopt;
    return call_function_by_id(vm, *f);
}

std::optional<Value> function_annotate_attr(VM& vm, const Value& function) {
    const std::optional<FunctionCallee> f = as_function_callee(function);
    if (!f) return std::nullopt;
    return function_annotate_value(vm, *f);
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
