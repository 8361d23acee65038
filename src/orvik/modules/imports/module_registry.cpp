#include "orvik/modules/imports/module_registry.h"

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/dict.h"
#include "orvik/types/module.h"
#include "orvik_platform/panic.h"

namespace orvik {

std::string_view ModuleName::text(const Interns& interns) const {
    if (const StringId* id = std::get_if<StringId>(&name)) return interns.get_str(*id);
    return std::get<std::string>(name);
}

std::optional<Value> registry_lookup(VM& vm, std::string_view name) {
    return find_module_by_name(vm.modules, name, vm.heap);
}

void register_module(VM& vm, std::string name, HeapId module) {
    auto [it, inserted] = vm.modules.try_emplace(std::move(name), ModuleEntry{module, true});
    if (!inserted) {
        const HeapId old = it->second.heap_id;
        it->second = ModuleEntry{module, true};
        vm.heap.dec_ref(old);
    }
}

std::optional<std::pair<HeapId, std::string>> importing_module_on_top(VM& vm) {
    if (vm.modules.empty() || vm.stack.size() == 0) return std::nullopt;
    const Value top = vm.peek(0);
    if (!top.is_ref() || top.entry()->kind() != HeapKind::Module) return std::nullopt;
    const Module& m = top.entry()->data<Module>();
    if (!m.file) return std::nullopt;
    return std::pair{top.heap_id(), std::string(m.name.text(vm.interns))};
}

bool forget_failed_import(VM& vm) {
    auto top = importing_module_on_top(vm);
    if (!top) return false;
    auto it = vm.modules.find(top->second);
    if (it != vm.modules.end() && it->second.heap_id == top->first) {
        const HeapId id = it->second.heap_id;
        vm.modules.erase(it);
        vm.heap.dec_ref(id);
    }
    return true;
}

std::optional<RunError> complete_import(VM& vm) {
    auto top = importing_module_on_top(vm);
    if (!top) return std::nullopt;
    const auto& [id, name] = *top;
    if (auto it = vm.modules.find(name); it != vm.modules.end() && it->second.heap_id == id)
        it->second.initializing = false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    auto parent = vm.modules.find(std::string_view(name).substr(0, dot));
    if (parent == vm.modules.end()) return std::nullopt;
    const Module& p = vm.heap.get_entry(parent->second.heap_id).data<Module>();
    if (!p.file) return std::nullopt;
    HeapEntry& ns = vm.heap.get_entry(p.file->namespace_id);
    if (ns.kind() != HeapKind::Dict) ORVIK_UNREACHABLE("a file module's namespace is a dict");
    const Value key = Value::intern_string(vm.interns.intern(std::string_view(name).substr(dot + 1)));
    auto old = dict_set_item(ns.data<Dict>(), key, vm.heap.new_ref(id), vm, MemoryCheck::Run);
    if (!old) return std::move(old.error());
    if (*old) vm.heap.release(**old);
    return std::nullopt;
}

}  // namespace orvik
