#include "orvik/modules/imports/module_finder.h"

#include <algorithm>
#include <array>

#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/imports/module_registry.h"
#include "orvik/modules/imports/module_source.h"
#include "orvik/modules/imports/standard_lib.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/module.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr std::array<std::string_view, 33> kStandardModuleNames = {
    "_stat",     "annotationlib", "asyncio",   "base64",    "binascii",   "bisect",   "collections",
    "colorsys",  "copy",          "csv",       "dataclasses", "datetime", "decimal",  "fnmatch",
    "functools", "gc",            "hashlib",   "itertools", "json",       "keyword",  "math",
    "os",        "pathlib",       "posixpath", "random",    "re",         "stat",     "statistics",
    "sys",       "time",          "tomllib",   "typing",    "unicodedata"};

#include "orvik/modules/imports/frozen_sources.inc"

constexpr std::string_view kStdlibPrefix = "<stdlib>/";

// `item` made absolute against the current directory.
std::string absolute_search_path(std::string_view item, std::string_view cwd) {
    if (item.empty()) return {};
    if (item.starts_with('/')) return std::string(item);
    std::string out(cwd);
    if (!out.ends_with('/')) out.push_back('/');
    out.append(item);
    return out;
}

std::optional<std::vector<std::string>> package_search_paths(VM& vm, const Dict& ns) {
    std::optional<Value> path = dict_get_str(ns.table, "__path__", vm.heap, vm.interns);
    if (!path) return std::nullopt;
    std::vector<std::string> out;
    std::span<const Value> items;
    if (path->is_ref()) {
        HeapEntry* e = path->entry();
        if (e->kind() == HeapKind::List) items = e->data<List>().items;
        else if (e->kind() == HeapKind::Tuple) items = e->data<Tuple>().items();
        else if (e->kind() == HeapKind::NamedTuple) items = e->data<NamedTuple>().items;
    }
    for (const Value& item : items) {
        std::optional<std::string_view> text = str_value_text(item, vm.heap, vm.interns);
        if (!text || text->find('\0') != std::string_view::npos) continue;
        out.push_back(absolute_search_path(*text, cwd_of(vm)));
    }
    return out;
}

CallOutcome load_frozen(VM& vm, const FrozenModule& frozen, std::string name) {
    return load_module_from_source(vm, std::move(name), frozen_module_path(frozen), RcStr(frozen.source));
}

CallOutcome ask_host(std::string full, std::vector<std::string> search_path, ImportMiss miss) {
    return CallResult(call_result::OsCallWithData{types::os::Import{std::move(full), std::move(search_path)},
                                                  std::move(miss)});
}

}  // namespace

bool is_standard_module_name(std::string_view name) {
    return std::binary_search(kStandardModuleNames.begin(), kStandardModuleNames.end(), name);
}

const FrozenModule* find_frozen_module(std::string_view name) {
    for (const FrozenModule& m : kFrozenModules)
        if (m.name == name) return &m;
    return nullptr;
}

std::string frozen_module_path(const FrozenModule& module) {
    return std::string(kStdlibPrefix) + std::string(module.file_name);
}

std::optional<ModuleFileInfo> module_file_info(VM& vm, Value value) {
    if (!value.is_ref() || value.entry()->kind() != HeapKind::Module) return std::nullopt;
    const Module& m = value.entry()->data<Module>();
    if (!m.file) return std::nullopt;
    ModuleFileInfo info;
    info.name = std::string(m.name.text(vm.interns));
    info.file = m.file->path;
    HeapEntry& ns = vm.heap.get_entry(m.file->namespace_id);
    if (ns.kind() == HeapKind::Dict) info.search_paths = package_search_paths(vm, ns.data<Dict>());
    auto it = vm.modules.find(info.name);
    info.initializing = it != vm.modules.end() && it->second.heap_id == value.heap_id() && it->second.initializing;
    info.is_stdlib = info.file.size() > kStdlibPrefix.size() - 1 && info.file.starts_with(kStdlibPrefix);
    return info;
}

std::vector<std::string> top_level_search_path(VM& vm) { return {std::string(cwd_of(vm))}; }

CallOutcome import_module(VM& vm, std::string_view name) {
    if (std::optional<StandardLib> lib = standard_lib_from_name(name)) {
        const HeapId id = create_standard_lib(*lib, vm);
        return CallResult(Value::ref(&vm.heap.get_entry(id)));
    }
    if (std::optional<Value> hit = registry_lookup(vm, name)) return CallResult(*hit);
    if (const FrozenModule* frozen = find_frozen_module(name)) return load_frozen(vm, *frozen, std::string(name));
    if (is_standard_module_name(name)) return std::unexpected(module_not_found_error(name, std::nullopt));
    return ask_host(std::string(name), top_level_search_path(vm), ImportMiss{});
}

std::optional<CallOutcome> import_file_submodule(VM& vm, Value parent, std::string_view full) {
    std::optional<ModuleFileInfo> info = module_file_info(vm, parent);
    if (!info) return std::nullopt;
    if (!info->search_paths) return std::unexpected(module_not_found_error(full, info->name));
    if (std::optional<Value> hit = registry_lookup(vm, full)) return CallResult(*hit);
    if (const FrozenModule* frozen = find_frozen_module(full)) return load_frozen(vm, *frozen, std::string(full));
    if (is_standard_module_name(full) || info->is_stdlib)
        return std::unexpected(module_not_found_error(full, std::nullopt));
    return ask_host(std::string(full), std::move(*info->search_paths), ImportMiss{});
}

std::optional<CallOutcome> import_submodule_for_from(VM& vm, Value module, std::string_view attr) {
    std::optional<ModuleFileInfo> info = module_file_info(vm, module);
    if (!info) return std::nullopt;
    if (!info->search_paths) return std::unexpected(cannot_import_name_error(attr, info->name, info->file, info->initializing));
    std::string full = fmt::format("{}.{}", info->name, attr);
    if (std::optional<Value> hit = registry_lookup(vm, full)) return CallResult(*hit);
    if (const FrozenModule* frozen = find_frozen_module(full)) return load_frozen(vm, *frozen, std::move(full));
    if (is_standard_module_name(full) || info->is_stdlib)
        return std::unexpected(cannot_import_name_error(attr, info->name, info->file, info->initializing));
    ImportMiss miss{ImportMiss::Kind::CannotImport, info->file, info->initializing};
    return ask_host(std::move(full), std::move(*info->search_paths), std::move(miss));
}

CallOutcome load_module_from_source(VM& vm, std::string name, std::string path, RcStr source) {
    const bool package = path.size() > 11 && path.ends_with("/__init__.py");
    Dict ns;
    const auto put = [&](std::string_view key, Value value) {
        auto r = dict_set_item(ns, Value::intern_string(vm.interns.intern(key)), value, vm, MemoryCheck::Skip);
        if (!r) platform::panic("module dunder keys are strings, so hashing cannot fail");
    };
    put("__name__", str_value_from_slice(name, vm.heap));
    put("__file__", str_value_from_slice(path, vm.heap));
    std::string_view package_name;
    if (package) package_name = name;
    else if (size_t dot = name.rfind('.'); dot != std::string::npos) package_name = std::string_view(name).substr(0, dot);
    put("__package__", str_value_from_slice(package_name, vm.heap));
    if (package) {
        List list;
        list.items.push_back(str_value_from_slice(std::string_view(path).substr(0, path.size() - 12), vm.heap));
        list.contains_refs = list.items.back().is_ref();
        put("__path__", vm.heap.allocate_value(std::move(list)));
    }
    const Value ns_value = vm.heap.allocate_value(std::move(ns));
    Module m;
    m.name.name = name;
    m.file = Module::File{path, ns_value.heap_id()};
    const Value module = vm.heap.allocate_value(std::move(m));
    vm.heap.inc_ref(module.heap_id());
    register_module(vm, std::move(name), module.heap_id());
    vm.push(module);
    std::expected<void, RunError> pushed = run_module_source(vm, path, std::move(source), ns_value.heap_id());
    if (!pushed) {
        forget_failed_import(vm);
        vm.release(vm.pop());
        return std::unexpected(std::move(pushed.error()));
    }
    return CallResult(FramePushed{});
}

}  // namespace orvik
