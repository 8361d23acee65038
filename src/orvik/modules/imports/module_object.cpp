#include "orvik/modules/imports/module_object.h"

#include "orvik/bytecode/vm/call.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/str_table.h"
#include "orvik/types/dict.h"
#include "orvik/types/module.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

// The namespace dict of a loaded module; none for a builtin module.
Dict* namespace_of(VM& vm, const Module& module) {
    if (!module.file) return nullptr;
    HeapEntry& e = vm.heap.get_entry(module.file->namespace_id);
    if (e.kind() != HeapKind::Dict) return nullptr;
    return &e.data<Dict>();
}

}  // namespace

std::optional<Value> module_getattr(VM& vm, const Module& module, std::string_view name) {
    const StrKeyText key = str_key_of_text(name);
    std::optional<Value> found;
    if (Dict* ns = namespace_of(vm, module)) found = find_str_value(ns->table, key, vm.heap, vm.interns);
    else found = find_str_value(module.attrs, key, vm.heap, vm.interns);
    if (!found) return std::nullopt;
    return clone_value(*found, vm.heap);
}

std::optional<std::string> module_display_name(VM& vm, const Module& module) {
    if (Dict* ns = namespace_of(vm, module)) {
        if (std::optional<Value> n = dict_get_str(ns->table, "__name__", vm.heap, vm.interns)) {
            std::optional<std::string_view> text = str_value_text(*n, vm.heap, vm.interns);
            if (!text) return std::nullopt;
            return std::string(*text);
        }
    }
    return std::string(module.name.text(vm.interns));
}

std::expected<Value, RunError> module_getattr_or_raise(VM& vm, const Module& module, std::string_view name) {
    if (std::optional<Value> v = module_getattr(vm, module, name)) return *v;
    return std::unexpected(module_attribute_error(module_display_name(vm, module), name));
}

std::expected<void, RunError> module_setattr(VM& vm, const Module& module, StringId name, Value value) {
    Dict* ns = namespace_of(vm, module);
    if (!ns) {
        vm.heap.release(value);
        if (module.file) return std::unexpected(RunError::internal("module namespace is not a dict"));
        return std::unexpected(attribute_error_no_dict("module", vm.string_text(name)));
    }
    auto old = dict_set_item(*ns, Value::intern_string(name), value, vm);
    if (!old) return std::unexpected(std::move(old.error()));
    if (*old) vm.heap.release(**old);
    return {};
}

CallOutcome call_module_attr(VM& vm, Value module, StringId name, ArgValues&& args) {
    HeapGuard<Value> held(module, vm.heap);
    const Module& m = module.entry()->data<Module>();
    std::optional<Value> callee = module_getattr(vm, m, vm.string_text(name));
    if (!callee) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(module_attribute_error(module_display_name(vm, m), vm.string_text(name)));
    }
    HeapGuard<Value> held_callee(*callee, vm.heap);
    return call_value(vm, *callee, std::move(args));
}

}  // namespace orvik
