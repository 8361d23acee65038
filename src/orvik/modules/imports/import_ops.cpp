#include "orvik/modules/imports/import_ops.h"

#include <fmt/format.h>

#include "orvik/bytecode/op.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/imports/module_finder.h"
#include "orvik/modules/imports/module_object.h"
#include "orvik/objects/items.h"
#include "orvik/runtime/name_map.h"
#include "orvik/types/dict.h"
#include "orvik/types/module.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

const Module* module_of(Value v) {
    if (!v.is_ref() || v.entry()->kind() != HeapKind::Module) return nullptr;
    return &v.entry()->data<Module>();
}

bool is_attribute_error(const RunError& e) { return e.is_catchable() && e.exc_type() == ExcType::AttributeError; }

// "parent" of "parent.child".
std::string_view parent_part(std::string_view full) {
    const size_t dot = full.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : full.substr(0, dot);
}

// The attribute table of a module for ImportStar: its namespace dict or its own table.
std::expected<const DictStorage*, RunError> star_table(VM& vm, const Module& m) {
    if (!m.file) return &m.attrs;
    HeapEntry& ns = vm.heap.get_entry(m.file->namespace_id);
    if (ns.kind() != HeapKind::Dict) return std::unexpected(RunError::internal("module namespace is not a dict"));
    return &ns.data<Dict>().table;
}

bool all_is_indexable(const Value& all) {
    if (all.is_inline_string() || all.is(ValueKind::InternString) || all.is(ValueKind::InternBytes)) return true;
    if (!all.is_ref()) return false;
    switch (all.entry()->kind()) {
        case HeapKind::List:
        case HeapKind::Tuple:
        case HeapKind::NamedTuple:
        case HeapKind::Str:
        case HeapKind::Bytes:
        case HeapKind::Range:
        case HeapKind::Deque:
        case HeapKind::Instance:
            return true;
        case HeapKind::Dict:
            return all.entry()->data<Dict>().is_counter();
        default: return false;
    }
}

// The names `from m import *` binds, in order (mode 0).
std::expected<Value, RunError> star_names(VM& vm, const Module& m) {
    auto table = star_table(vm, m);
    if (!table) return std::unexpected(std::move(table.error()));
    std::optional<Value> all = dict_get_str(**table, "__all__", vm.heap, vm.interns);
    HeapGuard<std::vector<Value>> names(std::vector<Value>{}, vm.heap);
    if (!all) {
        for (const DictEntry& e : (*table)->entries) {
            if (e.removed()) continue;
            if (std::optional<std::string_view> t = str_value_text(e.key, vm.heap, vm.interns); t && t->starts_with('_'))
                continue;
            names.get().push_back(clone_value(e.key, vm.heap));
        }
    } else {
        const Value seq = clone_value(*all, vm.heap);
        HeapGuard<Value> held(seq, vm.heap);
        if (!all_is_indexable(seq)) {
            const std::string type = value_type_name(vm, seq);
            if (is_kind(seq, HeapKind::Dict))
                return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{} is not a sequence", type)));
            return std::unexpected(RunError::exc(ExcType::TypeError,
                                                 fmt::format("'{}' object does not support indexing", type)));
        }
        for (int64_t i = 0;; ++i) {
            if (i % 64 == 63)
                if (std::optional<RunError> e = periodic_check(vm, true)) return std::unexpected(std::move(*e));
            auto item = py_getitem(vm, seq, Value::integer(i));
            if (!item) {
                if (item.error().is_catchable() && item.error().exc_type() == ExcType::IndexError) break;
                return std::unexpected(std::move(item.error()));
            }
            if (names.get().size() == names.get().capacity())
                if (auto e = vm.heap.tracker().check_vector_growth(names.get().capacity(), names.get().size() + 1))
                    return std::unexpected(resource_error_into_exception(std::move(*e)));
            const bool is_str = str_value_text(*item, vm.heap, vm.interns).has_value();
            names.get().push_back(*item);
            if (!is_str) break;
        }
    }
    List list;
    list.extend_values(names.take());
    return vm.heap.allocate_value(std::move(list));
}

// The store of mode 2 into the running namespace.
std::expected<void, RunError> star_store(VM& vm, Value name, Value value) {
    if (NameContext* context = vm.frame.name_context) {
        std::optional<HeapId> target;
        if (auto* ns = std::get_if<NameContext::Namespace>(&context->kind)) target = ns->dict;
        else if (auto* s = std::get_if<NameContext::Scopes>(&context->kind)) target = s->locals ? s->locals : s->globals;
        else if (auto* c = std::get_if<NameContext::CallScopes>(&context->kind)) target = c->locals ? c->locals : c->globals;
        if (target) {
            HeapEntry& e = vm.heap.get_entry(*target);
            if (e.kind() != HeapKind::Dict) {
                vm.heap.release(name);
                vm.heap.release(value);
                return std::unexpected(RunError::internal("namespace is not a dict"));
            }
            auto old = dict_set_item(e.data<Dict>(), name, value, vm);
            if (!old) return std::unexpected(std::move(old.error()));
            if (*old) vm.heap.release(**old);
            return {};
        }
    }
    HeapGuard<Value> held_name(name, vm.heap);
    std::optional<std::string_view> text = str_value_text(name, vm.heap, vm.interns);
    if (!text) platform::panic("import_star_load checked the name is a str");
    const StringId id = vm.interns.intern(*text);
    // The machine's global names table belongs to the run state the machine was made for; a star
    // import is the one instruction that adds a name to it at run time.
    NameMap& names = const_cast<NameMap&>(*vm.global_names);
    std::optional<uint16_t> slot = names.slot_of(id);
    if (!slot) {
        if (names.size() >= 65536) {
            vm.heap.release(value);
            return std::unexpected(RunError::exc(
                ExcType::SyntaxError, "too many distinct names in scope; maximum is 65536 per scope"));
        }
        auto added = names.slot_for(id, CodeRange{});
        if (!added) platform::panic("slot capacity checked above");
        slot = *added;
    }
    if (vm.globals.size() < names.size()) vm.globals.resize(names.size(), Value::undefined());
    std::swap(vm.globals[*slot], value);
    vm.heap.release(value);
    return {};
}

// The name of a module for the "Item in" / "Key in" message.
std::expected<std::string, RunError> star_module_name(VM& vm, const Module& m) {
    if (!m.file) return std::string(m.name.text(vm.interns));
    HeapEntry& ns = vm.heap.get_entry(m.file->namespace_id);
    if (ns.kind() != HeapKind::Dict) return std::unexpected(RunError::internal("module namespace is not a dict"));
    std::optional<Value> n = dict_get_str(ns.data<Dict>().table, "__name__", vm.heap, vm.interns);
    if (!n) return std::string(m.name.text(vm.interns));
    if (std::optional<std::string_view> t = str_value_text(*n, vm.heap, vm.interns)) return std::string(*t);
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("module __name__ must be a string, not {}",
                                                                         value_type_name(vm, *n))));
}

}  // namespace

LoopStep load_module_op(VM& vm, StringId name) {
    vm.frame.import_from_module = name.value;
    return apply_call_outcome(vm, import_module(vm, vm.string_text(name)));
}

LoopStep load_submodule_op(VM& vm, StringId attr, StringId full_id) {
    vm.frame.import_from_module = full_id.value;
    const std::string full(vm.string_text(full_id));
    const Value parent = vm.pop();
    HeapGuard<Value> held(parent, vm.heap);
    if (std::optional<CallOutcome> file = import_file_submodule(vm, parent, full))
        return apply_call_outcome(vm, std::move(*file));
    const Module* m = module_of(parent);
    if (!m) {
        // Not a module at all: the attribute, whatever it is.
        vm.push(held.take());
        const LoopStep step = load_attr(vm, attr);
        if (step == LoopStep::Error && is_attribute_error(*vm.loop_error)) {
            vm.loop_error.reset();
            return fail(vm, module_not_found_error(full, std::nullopt));
        }
        return step;
    }
    const std::optional<std::string_view> not_package =
        m->is_package ? std::nullopt : std::optional<std::string_view>(parent_part(full));
    std::optional<Value> value = module_getattr(vm, *m, vm.string_text(attr));
    if (value && module_of(*value)) {
        vm.push(*value);
        return LoopStep::Continue;
    }
    if (value) vm.release(*value);
    return fail(vm, module_not_found_error(full, not_package));
}

LoopStep load_attr_import_op(VM& vm, StringId name) {
    if (!vm.frame.import_from_module)
        platform::panic("LoadAttrImport runs after its LoadModule set the frame's module");
    const Value module = vm.pop();
    HeapGuard<Value> held(module, vm.heap);
    if (const Module* m = module_of(module)) {
        if (std::optional<Value> v = module_getattr(vm, *m, vm.string_text(name))) {
            vm.push(*v);
            return LoopStep::Continue;
        }
        if (std::optional<CallOutcome> sub = import_submodule_for_from(vm, module, vm.string_text(name)))
            return apply_call_outcome(vm, std::move(*sub));
        return fail(vm, cannot_import_name_error(vm.string_text(name),
                                                 vm.string_text(StringId(*vm.frame.import_from_module)),
                                                 "unknown location", false));
    }
    // A value the host supplied for the module: its attribute as any object's.
    vm.push(held.take());
    const LoopStep step = load_attr(vm, name);
    if (step == LoopStep::Error && is_attribute_error(*vm.loop_error)) {
        vm.loop_error.reset();
        return fail(vm, cannot_import_name_error(vm.string_text(name),
                                                 vm.string_text(StringId(*vm.frame.import_from_module)),
                                                 "unknown location", false));
    }
    return step;
}

LoopStep import_star_op(VM& vm, uint8_t mode) {
    static constexpr std::string_view kNoDict = "from-import-* object has no __dict__ and no __all__";
    switch (mode) {
        case 0: {
            const Module* m = module_of(vm.peek(0));
            if (!m) return fail(vm, import_error(std::string(kNoDict)));
            auto names = star_names(vm, *m);
            if (!names) return fail(vm, std::move(names.error()));
            vm.push(*names);
            return LoopStep::Continue;
        }
        case 1: {
            const Value name = vm.peek(0);
            const Module* m = module_of(vm.peek(2));
            if (!m) return fail(vm, import_error(std::string(kNoDict)));
            std::optional<std::string_view> text = str_value_text(name, vm.heap, vm.interns);
            if (!text) {
                auto table = star_table(vm, *m);
                if (!table) return fail(vm, std::move(table.error()));
                const bool has_all = dict_get_str(**table, "__all__", vm.heap, vm.interns).has_value();
                auto module_name = star_module_name(vm, *m);
                if (!module_name) return fail(vm, std::move(module_name.error()));
                return fail(vm, RunError::exc(ExcType::TypeError,
                                              fmt::format("{} {}.{} must be str, not {}", has_all ? "Item in" : "Key in",
                                                          *module_name, has_all ? "__all__" : "__dict__",
                                                          value_type_name(vm, name))));
            }
            auto value = module_getattr_or_raise(vm, *m, *text);
            if (!value) return fail(vm, std::move(value.error()));
            vm.push(*value);
            return LoopStep::Continue;
        }
        case 2: {
            const Value value = vm.pop();
            const Value name = vm.pop();
            if (auto r = star_store(vm, name, value); !r) return fail(vm, std::move(r.error()));
            return LoopStep::Continue;
        }
        default: return fail(vm, RunError::internal("invalid ImportStar mode"));
    }
}

RunError refine_import_lookup_error(RunError error, std::string_view name, const VM& vm) {
    if (!is_attribute_error(error) || !vm.frame.code) return error;
    const auto& bc = vm.frame.code->bytecode;
    const size_t at = vm.instruction_ip;
    if (at >= bc.size()) return error;
    const auto op = static_cast<Opcode>(bc[at]);
    if (op == Opcode::LoadAttrImport && vm.frame.import_from_module)
        return cannot_import_name_error(name, vm.string_text(StringId(*vm.frame.import_from_module)),
                                        "unknown location", false);
    // LoadSubmodule's operands are the component's name and then the full dotted name.
    if (op == Opcode::LoadSubmodule && at + 4 < bc.size()) {
        const uint16_t sub = static_cast<uint16_t>(bc[at + 3] | (bc[at + 4] << 8));
        return module_not_found_error(vm.string_text(StringId(sub)), std::nullopt);
    }
    return error;
}

}  // namespace orvik
