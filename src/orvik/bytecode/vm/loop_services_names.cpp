// Names resolved at run time through the running frame's name context (eval and exec source,
// modules loaded from source, annotate functions under substitute namespaces, coroutines with a
// namespace of their own), the deletes of globals and cells, and the snapshot dictionary of
// locals().
#include <fmt/format.h>

#include <algorithm>

#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/namespaces.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/types/typing.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

Dict* namespace_dict(VM& vm, HeapId dict) {
    HeapEntry& e = vm.heap.get_entry(dict);
    return e.data_if<Dict>();
}

RunError not_a_dict() { return RunError::internal("namespace is not a dict"); }

RunError name_not_defined(VM& vm, StringId name) {
    return RunError::exc(name_error_not_defined(vm.string_text(name)));
}

// The fields of the two scope contexts that the opcodes read.
struct ScopeView {
    std::optional<HeapId> globals;
    std::optional<HeapId> locals;
    uint8_t name_mode = 0;
    bool stringify_all = false;
    bool globals_first = false;
};

std::optional<ScopeView> scope_view(const NameContext& context) {
    if (const auto* s = std::get_if<NameContext::Scopes>(&context.kind))
        return ScopeView{s->globals, s->locals, s->name_mode, s->stringify_all, s->globals_first};
    if (const auto* c = std::get_if<NameContext::CallScopes>(&context.kind))
        return ScopeView{c->globals, c->locals, c->name_mode, c->stringify_all, false};
    return std::nullopt;
}

Value& global_slot(VM& vm, uint16_t slot) {
    if (slot >= vm.globals.size()) global_out_of_bounds(slot, vm.globals.size());
    return vm.globals[slot];
}

void push_checked(VM& vm, Value v) {
    vm.reserve_frame_room();
    vm.push(v);
}

// The outcome of the global load of a slot under the context's mode: the value pushed, a forward
// reference or NameError instead of asking the host, or the host's NameLookup exit.
LoopStep finish_global_load(VM& vm, GlobalLoad load, const NameContext* context, StringId name) {
    if (auto* value = std::get_if<Value>(&load)) {
        push_checked(vm, *value);
        return LoopStep::Continue;
    }
    if (auto* error = std::get_if<RunError>(&load)) return fail(vm, std::move(*error));
    const std::optional<ScopeView> scopes = context ? scope_view(*context) : std::nullopt;
    if (scopes && scopes->name_mode == 1) {
        push_checked(vm, make_forward_ref(vm, *context, name));
        return LoopStep::Continue;
    }
    if (scopes && scopes->name_mode == 2) return fail(vm, name_not_defined(vm, name));
    vm.loop_exit.emplace(std::get<frame_exit::NameLookup>(std::move(load)));
    return LoopStep::Exit;
}

// A bound module global, or the fallbacks of an unbound one.
LoopStep load_module_global(VM& vm, uint16_t slot, StringId name, bool callee, const NameContext* context) {
    const Value& v = global_slot(vm, slot);
    if (!v.is_undefined()) {
        push_checked(vm, share(v));
        return LoopStep::Continue;
    }
    if (callee) return push_unbound_global_callable(vm, slot, name);
    return finish_global_load(vm, load_unbound_global(vm, slot), context, name);
}

// Step 7 of a name load: the builtins, else a forward reference or NameError.
LoopStep load_builtin_name(VM& vm, StringId name, const NameContext* forward_refs) {
    if (std::optional<Value> builtin = builtin_name_lookup(vm.string_text(name))) {
        push_checked(vm, *builtin);
        return LoopStep::Continue;
    }
    if (forward_refs) {
        push_checked(vm, make_forward_ref(vm, *forward_refs, name));
        return LoopStep::Continue;
    }
    return fail(vm, name_not_defined(vm, name));
}

// Where a store or delete goes: a namespace dictionary, or the module global slot.
std::optional<HeapId> store_target(const NameContext* context, uint8_t mode) {
    if (!context) return std::nullopt;
    if (const auto* ns = std::get_if<NameContext::Namespace>(&context->kind)) return ns->dict;
    const ScopeView s = *scope_view(*context);
    if (!(mode & 2) && s.locals) return s.locals;
    return s.globals;
}

}  // namespace

// ---- namespace services ---------------------------------------------------------------------------

std::expected<std::optional<Value>, RunError> namespace_get(VM& vm, HeapId dict, StringId name) {
    Dict* d = namespace_dict(vm, dict);
    if (!d) return std::unexpected(not_a_dict());
    return dict_get(*d, Value::intern_string(name), vm);
}

std::expected<void, RunError> namespace_set(VM& vm, HeapId dict, StringId name, Value value) {
    Dict* d = namespace_dict(vm, dict);
    if (!d) {
        vm.release(value);
        return std::unexpected(not_a_dict());
    }
    std::expected<std::optional<Value>, RunError> replaced = dict_set_item(*d, Value::intern_string(name), value, vm);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    if (*replaced) vm.release(**replaced);
    return {};
}

std::expected<bool, RunError> namespace_delete(VM& vm, HeapId dict, StringId name) {
    Dict* d = namespace_dict(vm, dict);
    if (!d) return std::unexpected(not_a_dict());
    std::expected<std::optional<ValuePair>, RunError> removed = dict_pop(*d, Value::intern_string(name), vm);
    if (!removed) return std::unexpected(std::move(removed.error()));
    if (!*removed) return false;
    vm.release((*removed)->first);
    vm.release((*removed)->second);
    return true;
}

Value make_forward_ref(VM& vm, const NameContext& context, StringId name) {
    const std::optional<ScopeView> scopes = scope_view(context);
    if (!scopes || scopes->name_mode != 1) ORVIK_UNREACHABLE("stringifier requested outside a FORWARDREF evaluation");
    const auto fill = [&](const auto& s) {
        ForwardRef ref;
        ref.arg = RcStr(vm.string_text(name));
        // The evaluation context: the globals dictionary (None for the module's own), the owner,
        // and whether the owner is a class. The module stays None.
        ref.values[0] = s.globals ? vm.heap.new_ref(*s.globals) : Value::none();
        ref.values[1] = share(s.owner);
        ref.values[2] = Value::boolean(s.is_class);
        return vm.heap.allocate_value(std::move(ref));
    };
    if (const auto* s = std::get_if<NameContext::Scopes>(&context.kind)) return fill(*s);
    return fill(std::get<NameContext::CallScopes>(context.kind));
}

RunError global_name_error(VM& vm, uint16_t slot) {
    const std::vector<StringId>& names = vm.global_names->names();
    if (slot < names.size()) return name_not_defined(vm, names[slot]);
    return RunError::exc(name_error_not_defined(fmt::format("<global {}>", slot)));
}

std::expected<Value, RunError> module_globals_snapshot(VM& vm) {
    HeapGuard<Value> dict(vm.heap.allocate_value(Dict{}), vm.heap);
    const std::vector<StringId>& names = vm.global_names->names();
    const size_t n = std::min(names.size(), vm.globals.size());
    for (size_t slot = 0; slot < n; ++slot) {
        const Value v = vm.globals[slot];
        if (v.is_undefined()) continue;
        std::expected<std::optional<Value>, RunError> r =
            dict_set_item(dict->entry()->data<Dict>(), Value::intern_string(names[slot]), share(v), vm);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) vm.release(**r);
    }
    return dict.take();
}

std::expected<Value, RunError> function_locals_snapshot(VM& vm, const CallFrame& frame) {
    const FunctionRecord& record = vm.function_record(*frame.function_id);
    std::vector<uint16_t> cells(record.free_var_slots.begin(), record.free_var_slots.end());
    for (const auto& cell : record.cell_var_slots) cells.push_back(cell.slot);
    std::sort(cells.begin(), cells.end());
    const auto is_cell = [&](uint16_t slot) { return std::binary_search(cells.begin(), cells.end(), slot); };
    const std::vector<uint32_t>& slot_names = frame.code->names;
    HeapGuard<Value> dict(vm.heap.allocate_value(Dict{}), vm.heap);
    const auto insert = [&](uint16_t slot, Value v) -> std::expected<void, RunError> {
        std::expected<std::optional<Value>, RunError> r =
            dict_set_item(dict->entry()->data<Dict>(), Value::intern_string(StringId(slot_names[slot])), share(v), vm);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) vm.release(**r);
        return {};
    };
    const size_t count = std::min<size_t>(frame.locals_count, slot_names.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            const auto slot = static_cast<uint16_t>(i);
            if (slot_names[slot] == 0 || is_cell(slot) != (pass == 1)) continue;
            Value v = vm.stack.data()[frame.stack_base + slot];
            if (pass == 1) {
                if (!v.is_ref() || v.entry()->kind() != HeapKind::Cell) continue;
                v = v.entry()->data<Cell>().value;
            }
            if (v.is_undefined()) continue;
            if (auto r = insert(slot, v); !r) return std::unexpected(std::move(r.error()));
        }
    }
    return dict.take();
}

const CallFrame& python_caller_frame(const VM& vm) {
    if (!vm.frame.frozen) return vm.frame;
    for (size_t i = vm.frames.size(); i-- > 0;)
        if (!vm.frames[i].frozen) return vm.frames[i];
    ORVIK_UNREACHABLE("frozen code has a Python caller");
}

std::expected<Value, RunError> locals_snapshot(VM& vm) {
    const CallFrame* frame = &python_caller_frame(vm);
    if (frame->name_context) {
        if (const auto* s = std::get_if<NameContext::Scopes>(&frame->name_context->kind)) {
            if (s->locals) return vm.heap.new_ref(*s->locals);
            if (s->globals) return vm.heap.new_ref(*s->globals);
            return module_globals_snapshot(vm);
        }
    }
    if (frame->function_id) return function_locals_snapshot(vm, *frame);
    return module_globals_snapshot(vm);
}

namespace {

// An annotation that names a variable of an enclosing function reads it from the cell the annotate
// function was made with; nothing when `name` is not one of the running function's cells. An
// empty cell is a forward reference while forward references are made, else the NameError.
std::optional<LoopStep> load_captured_name(VM& vm, StringId name, const NameContext* forward_refs) {
    if (!vm.frame.function_id) return std::nullopt;
    const std::vector<uint16_t>& free = vm.function_record(*vm.frame.function_id).free_var_slots;
    const std::vector<uint32_t>& slot_names = vm.frame.code->names;
    for (uint16_t slot : free) {
        if (slot >= slot_names.size() || slot_names[slot] != name.value) continue;
        const Value cell = vm.stack.data()[vm.frame.stack_base + slot];
        if (!cell.is_ref() || cell.entry()->kind() != HeapKind::Cell) return std::nullopt;
        const Value v = cell.entry()->data<Cell>().value;
        if (!v.is_undefined()) {
            push_checked(vm, share(v));
            return LoopStep::Continue;
        }
        if (forward_refs) {
            push_checked(vm, make_forward_ref(vm, *forward_refs, name));
            return LoopStep::Continue;
        }
        return fail(vm, RunError::exc(ExcType::NameError,
                                      fmt::format("cannot access free variable '{}' where it is not associated with a "
                                                  "value in enclosing scope",
                                                  vm.string_text(name))));
    }
    return std::nullopt;
}

}  // namespace

// ---- the opcodes ----------------------------------------------------------------------------------

LoopStep load_name(VM& vm, uint16_t slot, StringId name, uint8_t mode) {
    const NameContext* context = vm.frame.name_context;
    const bool callee = mode & 1;
    if (!context) {
        if (std::optional<LoopStep> captured = load_captured_name(vm, name, nullptr)) return *captured;
        return load_module_global(vm, slot, name, callee, nullptr);
    }
    if (const auto* ns = std::get_if<NameContext::Namespace>(&context->kind)) {
        std::expected<std::optional<Value>, RunError> found = namespace_get(vm, ns->dict, name);
        if (!found) return fail(vm, std::move(found.error()));
        if (*found) {
            push_checked(vm, **found);
            return LoopStep::Continue;
        }
        return load_builtin_name(vm, name, nullptr);
    }
    const ScopeView s = *scope_view(*context);
    const bool forward_refs = s.name_mode == 1;
    if (forward_refs && s.stringify_all) {
        push_checked(vm, make_forward_ref(vm, *context, name));
        return LoopStep::Continue;
    }
    if (!(mode & 2) && s.locals) {
        if (!s.globals && s.globals_first) {
            const Value& g = global_slot(vm, slot);
            if (!g.is_undefined()) {
                push_checked(vm, share(g));
                return LoopStep::Continue;
            }
        }
        std::expected<std::optional<Value>, RunError> found = namespace_get(vm, *s.locals, name);
        if (!found) return fail(vm, std::move(found.error()));
        if (*found) {
            push_checked(vm, **found);
            return LoopStep::Continue;
        }
    }
    if (std::optional<LoopStep> captured = load_captured_name(vm, name, forward_refs ? context : nullptr))
        return *captured;
    if (s.globals) {
        std::expected<std::optional<Value>, RunError> found = namespace_get(vm, *s.globals, name);
        if (!found) return fail(vm, std::move(found.error()));
        if (*found) {
            push_checked(vm, **found);
            return LoopStep::Continue;
        }
        return load_builtin_name(vm, name, forward_refs ? context : nullptr);
    }
    return load_module_global(vm, slot, name, callee && !forward_refs && s.name_mode != 2, context);
}

LoopStep store_name(VM& vm, uint16_t slot, StringId name, uint8_t mode) {
    const Value value = vm.pop();
    if (const std::optional<HeapId> dict = store_target(vm.frame.name_context, mode)) {
        if (auto r = namespace_set(vm, *dict, name, value); !r) return fail(vm, std::move(r.error()));
        return LoopStep::Continue;
    }
    Value& target = global_slot(vm, slot);
    const Value old = target;
    target = value;
    vm.release(old);
    return LoopStep::Continue;
}

LoopStep delete_name(VM& vm, uint16_t slot, StringId name, uint8_t mode) {
    if (const std::optional<HeapId> dict = store_target(vm.frame.name_context, mode)) {
        std::expected<bool, RunError> removed = namespace_delete(vm, *dict, name);
        if (!removed) return fail(vm, std::move(removed.error()));
        if (!*removed) return fail(vm, name_not_defined(vm, name));
        return LoopStep::Continue;
    }
    return delete_global(vm, slot);
}

LoopStep delete_global(VM& vm, uint16_t slot) {
    Value& target = global_slot(vm, slot);
    if (target.is_undefined()) return fail(vm, global_name_error(vm, slot));
    const Value old = target;
    target = Value::undefined();
    vm.release(old);
    return LoopStep::Continue;
}

void raise_unbound_local_name(VM& vm, StringId name) {
    vm.loop_error.emplace(RunError::exc(
        ExcType::UnboundLocalError,
        fmt::format("cannot access local variable '{}' where it is not associated with a value", vm.string_text(name))));
}

}  // namespace orvik
