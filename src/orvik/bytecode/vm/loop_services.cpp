#include "orvik/bytecode/vm/loop_services.h"

#include "orvik/objects/instance.h"

#include "orvik/bytecode/vm/exceptions.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "orvik/bytecode/op.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exc_hierarchy.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/imports/module_registry.h"
#include "orvik/modules/pathlib/path_text.h"
#include "orvik/objects/builtin_names.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/run/os_issue.h"
#include "orvik/run/issued_effect.h"
#include "orvik/run/tasks.h"
#include "orvik/runtime/name_map.h"
#include "orvik/objects/traits.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/types/deque.h"
#include "orvik/types/dict.h"
#include "orvik/types/exception.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/range.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

void constant_out_of_bounds(size_t index, size_t count) {
    platform::panic(fmt::format("constant index {} out of bounds of {} constants", index, count));
}

void global_out_of_bounds(size_t slot, size_t count) {
    platform::panic(fmt::format("global slot {} out of bounds of {} globals", slot, count));
}

namespace {

// The name of slot `slot` of the running code, or the given fallback.
std::string slot_name(VM& vm, uint16_t slot, std::string fallback) {
    const std::vector<uint32_t>& names = vm.frame.code->names;
    if (slot < names.size()) return std::string(vm.string_text(StringId(names[slot])));
    return fallback;
}

RunError unbound_local_named(const std::string& name) {
    return RunError::exc(
        ExcType::UnboundLocalError,
        fmt::format("cannot access local variable '{}' where it is not associated with a value",
                    name));
}

}  // namespace

RunError unbound_local_error(VM& vm, uint16_t slot) {
    return unbound_local_named(slot_name(vm, slot, fmt::format("<local {}>", slot)));
}

std::optional<Value> builtin_name_lookup(std::string_view name) {
    if (name == "NotImplemented") return Value::not_implemented();
    if (name == "Ellipsis") return Value::ellipsis();
    if (std::optional<Type> t = builtin_type_by_name(name)) return builtin_type_value(*t);
    if (name.find('.') == std::string_view::npos) {
        if (auto f = types::builtins_from_name(name)) return builtin_function_value(*f);
    }
    return std::nullopt;
}

std::optional<Value> implicit_module_global(VM& vm, std::string_view name) {
    // Every implicit name is 7, 8, 9, 11 or 15 bytes long: other lengths, the common case of a
    // plain unbound name, leave before any comparison.
    switch (name.size()) {
        case 7: case 8: case 9: case 11: case 15: break;
        default: return std::nullopt;
    }
    if (name == "__doc__" || name == "__spec__" || name == "__package__") return Value::none();
    if (name == "__debug__") return Value::boolean(true);
    // Interned on first use: a machine whose interns were not seeded with the run's fixed names
    // (a bare one, as tests build) still answers "__main__", and a seeded one finds it at once.
    if (name == "__name__") return Value::intern_string(vm.interns.intern("__main__"));
    if (name == "__file__") {
        // The script's own name, whichever separator its host used, in the run's directory.
        const std::string_view script = vm.script_name ? vm.script_name->view() : std::string_view();
        const size_t cut = script.find_last_of("/\\");
        const std::string_view last = cut == std::string_view::npos ? script : script.substr(cut + 1);
        return str_value_from_string(join_path(cwd_of(vm), last), vm.heap);
    }
    // A fresh dict at every read: the module keeps no annotations of its own to hand out.
    if (name == "__annotations__") return vm.heap.allocate_value(Dict{});
    return std::nullopt;
}

namespace {

// builtin_name_lookup through a small per-thread cache: a loop that calls range() or len() asks
// for the same names on every round. The answer depends on the name's text alone and is an
// immediate value, so an entry holds for any run; it is found by the address of the interned
// text and confirmed by the text itself, which the entry holds in place (names of up to 31
// bytes; longer ones are looked up every time), so the cache never allocates.
std::optional<Value> cached_builtin_lookup(std::string_view text) {
    struct Entry {
        std::array<char, 31> name{};
        uint8_t size = 0xFF;  // none filled
        std::optional<Value> value;
    };
    thread_local std::array<Entry, 64> cache;
    if (text.size() > 31) return builtin_name_lookup(text);
    Entry& e = cache[((reinterpret_cast<uintptr_t>(text.data()) >> 3) ^ text.size()) & 63];
    if (e.size == text.size() && std::string_view(e.name.data(), e.size) == text) return e.value;
    e.value = builtin_name_lookup(text);
    std::copy(text.begin(), text.end(), e.name.begin());
    e.size = static_cast<uint8_t>(text.size());
    return e.value;
}

}  // namespace

GlobalLoad load_unbound_global(VM& vm, uint16_t slot) {
    const std::vector<StringId>& names = vm.global_names->names();
    if (slot >= names.size()) {
        return RunError::exc(ExcType::NameError,
                             fmt::format("name '<global {}>' is not defined", slot));
    }
    const StringId name = names[slot];
    const std::string_view text = vm.string_text(name);
    if (auto builtin = cached_builtin_lookup(text)) return *builtin;
    if (auto dunder = implicit_module_global(vm, text)) return *dunder;
    return frame_exit::NameLookup{name, slot, 1};
}

std::expected<Value, RunError> load_unbound_global_callable(VM& vm, uint16_t slot,
                                                            StringId name) {
    GlobalLoad load = load_unbound_global(vm, slot);
    if (auto* value = std::get_if<Value>(&load)) return *value;
    if (auto* error = std::get_if<RunError>(&load)) return std::unexpected(std::move(*error));
    vm.pending_call_site = vm.instruction_ip;
    return vm.heap.intern_ext_function(vm.string_text(name), 0);
}

Cell& cell_in_slot(Value slot_value, uint16_t slot, bool store) {
    if (!slot_value.is_ref()) {
        platform::panic(fmt::format(
            "LoadCell/StoreCell: expected cell reference in local slot {}, found {}", slot,
            value_debug_form(slot_value)));
    }
    Cell* cell = slot_value.entry()->data_if<Cell>();
    if (!cell) platform::panic(store ? "StoreCell: entry is not a Cell" : "LoadCell: entry is not a Cell");
    return *cell;
}

RunError empty_cell_error(VM& vm, uint16_t slot) {
    if (vm.frame.function_id) {
        const std::vector<uint16_t>& free = vm.function_record(*vm.frame.function_id).free_var_slots;
        if (std::binary_search(free.begin(), free.end(), slot)) {
            return RunError::exc(
                ExcType::NameError,
                fmt::format("cannot access free variable '{}' where it is not associated with a "
                            "value in enclosing scope",
                            slot_name(vm, slot, "<free var>")));
        }
    }
    return unbound_local_error(vm, slot);
}

std::expected<bool, RunError> py_bool(VM& vm, Value v) {
    switch (v.kind()) {
        case ValueKind::NotImplemented:
            return std::unexpected(RunError::exc(
                ExcType::TypeError, "NotImplemented should not be used in a boolean context"));
        case ValueKind::None:
        case ValueKind::Undefined:
            return false;
        case ValueKind::Bool:
            return v.as_bool();
        case ValueKind::Int:
            return v.as_int() != 0;
        case ValueKind::Float:
            return v.as_float() != 0.0;
        case ValueKind::InternString:
            return v.string_id() != kEmptyStringId;
        case ValueKind::InternBytes:
            return !vm.bytes_text(v.bytes_id()).empty();
        case ValueKind::Ref:
            break;
        default:
            // Inline strings have two bytes or more; big integers are never zero; functions,
            // builtins, markers and the rest are true.
            return true;
    }
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::Str:
            return !e->data<Str>().text.empty();
        case HeapKind::Bytes:
            return !e->data<Bytes>().bytes.empty();
        case HeapKind::List:
            return !e->data<List>().items.empty();
        case HeapKind::Tuple:
            return e->data<Tuple>().size() != 0;
        case HeapKind::Deque:
            return e->data<Deque>().len != 0;
        case HeapKind::Dict:
            return e->data<Dict>().table.live_count() != 0;
        case HeapKind::Set:
            return e->data<Set>().table.live_count() != 0;
        case HeapKind::FrozenSet:
            return e->data<FrozenSet>().table.live_count() != 0;
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            return r.step > 0 ? r.start < r.stop : r.start > r.stop;
        }
        case HeapKind::Complex: {
            const Complex& c = e->data<Complex>();
            return c.real != 0.0 || c.imag != 0.0;
        }
        case HeapKind::Instance:
            return instance_truth(vm, v);
        case HeapKind::TimeDelta:
            return datetime_truth(e);
        case HeapKind::Decimal:
            return !e->data<Decimal>().is_zero();
        default:
            // Sized kinds (dict views, named tuples) are true when not empty.
            if (std::optional<uint64_t> n = builtin_len(v, vm.heap, vm.interns)) return *n != 0;
            return true;
    }
}

bool is_exception_object(Value v) {
    return v.is_ref() && v.entry()->kind() == HeapKind::Exception;
}

namespace {

// A type as except clauses see it: a builtin exception type or a user class.
struct ExcClass {
    std::optional<ExcType> builtin;
    HeapEntry* user = nullptr;  // a Class entry
};

// Whether a user class derives from `pred` (checked on every class and builtin base), walking
// its bases depth first.
template <class Pred>
bool class_derives(HeapEntry* cls, const Pred& pred) {
    std::vector<HeapEntry*> work{cls};
    std::vector<HeapEntry*> seen;
    while (!work.empty()) {
        HeapEntry* c = work.back();
        work.pop_back();
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        if (pred(ExcClass{std::nullopt, c})) return true;
        for (const Value& base : c->data<Class>().bases) {
            if (base.is_ref() && base.entry()->kind() == HeapKind::Class) {
                work.push_back(base.entry());
            } else if (auto t = as_builtin_type(base)) {
                if (auto exc = type_exc_type(*t); exc && pred(ExcClass{exc, nullptr})) return true;
            }
        }
    }
    return false;
}

bool is_subclass(const ExcClass& sub, const ExcClass& base) {
    if (sub.builtin) {
        return base.builtin && exc_type_is_subclass(*sub.builtin, *base.builtin);
    }
    return class_derives(sub.user, [&](const ExcClass& c) {
        if (base.user) return c.user == base.user;
        return c.builtin && exc_type_is_subclass(*c.builtin, *base.builtin);
    });
}

// The value as an exception class, when it is one.
std::optional<ExcClass> as_exception_class(Value v) {
    if (auto t = as_builtin_type(v)) {
        if (auto exc = type_exc_type(*t)) return ExcClass{exc, nullptr};
        return std::nullopt;
    }
    if (v.is_ref() && v.entry()->kind() == HeapKind::Class) {
        ExcClass c{std::nullopt, v.entry()};
        if (is_subclass(c, ExcClass{ExcType::BaseException, nullptr})) return c;
    }
    return std::nullopt;
}

// The class of a caught exception: the builtin type of an exception object, or the class of a
// user exception instance.
std::optional<ExcClass> class_of_exception(VM& vm, Value exception) {
    if (!exception.is_ref()) return std::nullopt;
    HeapEntry* e = exception.entry();
    if (Exception* x = e->data_if<Exception>()) return ExcClass{x->exc.exc_type, nullptr};
    if (Instance* i = e->data_if<Instance>()) return ExcClass{std::nullopt, &vm.heap.read_ptr(i->class_id)};
    return std::nullopt;
}

RunError not_an_exception_class() {
    return RunError::exc(ExcType::TypeError,
                         "catching classes that do not inherit from BaseException is not allowed");
}

}  // namespace

std::expected<bool, RunError> check_exc_match(VM& vm, Value exception, Value type) {
    const std::optional<ExcClass> exc_class = class_of_exception(vm, exception);
    const auto matches = [&](const ExcClass& c) { return exc_class && is_subclass(*exc_class, c); };
    if (auto c = as_exception_class(type)) return matches(*c);
    if (type.is_ref()) {
        if (Tuple* items = type.entry()->data_if<Tuple>()) {
            bool result = false;
            for (const Value& item : items->items()) {
                auto c = as_exception_class(item);
                if (!c) return std::unexpected(not_an_exception_class());
                if (!result) result = matches(*c);
            }
            return result;
        }
    }
    return std::unexpected(not_an_exception_class());
}

RunError init_returned_error(VM& vm, Value returned) {
    return RunError::exc(ExcType::TypeError,
                         fmt::format("__init__() should return None, not '{}'",
                                     value_type_name(vm, returned)));
}

FrameExit idle_exit(VM& vm) { return scheduler_idle_exit(vm); }

RunError unhandled_opcode(uint8_t op) {
    return RunError::internal(fmt::format("opcode {} is not supported by this virtual machine",
                                          opcode_name(static_cast<Opcode>(op))));
}

void raise_unbound_local(VM& vm, uint16_t slot) { vm.loop_error.emplace(unbound_local_error(vm, slot)); }

void raise_empty_cell(VM& vm, uint16_t slot) { vm.loop_error.emplace(empty_cell_error(vm, slot)); }

namespace {

LoopStep push_global_load(VM& vm, GlobalLoad load) {
    if (auto* value = std::get_if<Value>(&load)) {
        vm.push(*value);
        return LoopStep::Continue;
    }
    if (auto* lookup = std::get_if<frame_exit::NameLookup>(&load)) {
        vm.loop_exit.emplace(*lookup);
        return LoopStep::Exit;
    }
    vm.loop_error.emplace(std::move(std::get<RunError>(load)));
    return LoopStep::Error;
}

}  // namespace

LoopStep push_unbound_global(VM& vm, uint16_t slot) {
    return push_global_load(vm, load_unbound_global(vm, slot));
}

LoopStep push_unbound_global_callable(VM& vm, uint16_t slot, StringId name) {
    auto callee = load_unbound_global_callable(vm, slot, name);
    if (!callee) {
        vm.loop_error.emplace(std::move(callee.error()));
        return LoopStep::Error;
    }
    vm.push(*callee);
    return LoopStep::Continue;
}

int truth_or_raise(VM& vm, Value v) {
    auto truth = py_bool(vm, v);
    if (!truth) {
        vm.loop_error.emplace(std::move(truth.error()));
        return -1;
    }
    return *truth ? 1 : 0;
}

void raise_value(VM& vm, Value v) {
    RunError e = raise_from_value(vm, v);
    vm.loop_error.emplace(std::move(e));
    // An exception object goes to the unwinder itself: the handler binds the very object.
    if (is_exception_object(v)) {
        vm.loop_raised = v;
    } else {
        vm.release(v);
    }
}

void reraise(VM& vm) {
    if (vm.exception_stack.empty()) {
        vm.loop_error.emplace(RunError::exc(ExcType::RuntimeError, "No active exception to reraise"));
        return;
    }
    const HandledException& entry = vm.exception_stack.back();
    const Value exc = share(entry.exception);
    if (vm.frame.frozen && entry.error) {
        vm.loop_error.emplace(entry.error->copy());
    } else {
        RunError error = raise_from_value(vm, exc);
        if (error.is_catchable() || error.kind() == RunError::Kind::UncatchableExc) {
            if (entry.traceback) {
                error.raise().frame = std::make_unique<RawStackFrame>(entry.traceback->deep_copy());
            } else if (entry.raise_site) {
                error.raise().append_frame(entry.raise_site->deep_copy());
            }
        }
        vm.loop_error.emplace(std::move(error));
    }
    vm.loop_raised = exc;
}

void clear_exception(VM& vm) {
    HandledException entry = std::move(vm.exception_stack.back());
    vm.exception_stack.pop_back();
    vm.release(entry.exception);
}

int check_exc_match_or_raise(VM& vm, Value exception, Value type) {
    auto matched = check_exc_match(vm, exception, type);
    vm.release(type);
    if (!matched) {
        vm.loop_error.emplace(std::move(matched.error()));
        return -1;
    }
    return *matched ? 1 : 0;
}

LoopStep return_value(VM& vm, Value v) {
    if (vm.frames.empty()) {
        // Tasks other than the main code complete into the scheduler.
        if (fails_into_scheduler(vm)) return complete_current_task(vm, v);
        vm.loop_exit.emplace(frame_exit::Returned{v});
        return LoopStep::Exit;
    }
    const bool init = vm.frame.is_initializer;
    const bool native = vm.frame.returns_to_native;
    vm.pop_frame();
    if (!init) {
        if (native) {
            vm.loop_exit.emplace(frame_exit::Returned{v});
            return LoopStep::Exit;
        }
    } else if (!v.is_none()) {
        RunError e = init_returned_error(vm, v);
        vm.release(v);
        if (native) {
            vm.loop_exit.emplace(frame_exit::Error{std::move(e)});
            return LoopStep::Exit;
        }
        // Raised in the caller, whose state pop_frame has installed.
        vm.loop_error.emplace(std::move(e));
        return LoopStep::Error;
    } else if (native) {
        // The object the caller pushed before the call (the new instance) is the result.
        vm.loop_exit.emplace(frame_exit::Returned{vm.pop()});
        return LoopStep::Exit;
    }
    if (init) {
        // A module body's return completes its import (nothing for an __init__ frame).
        if (std::optional<RunError> e = complete_import(vm)) {
            vm.loop_error.emplace(std::move(*e));
            return LoopStep::Error;
        }
    }
    if (vm.frame.idle) {
        vm.loop_exit.emplace(idle_exit(vm));
        return LoopStep::Exit;
    }
    if (!init) vm.push(v);
    return LoopStep::Continue;
}

void exit_unhandled_opcode(VM& vm, uint8_t op) {
    vm.loop_exit.emplace(frame_exit::Error{unhandled_opcode(op)});
}

bool periodic_check_failed(VM& vm, bool limits_active) {
    if (auto e = periodic_check(vm, limits_active)) {
        vm.loop_error.emplace(std::move(*e));
        return true;
    }
    return false;
}

LoopStep apply_call_result(VM& vm, CallResult result) {
    switch (result.index()) {
        case 0:
            vm.push(std::get<Value>(result));
            return LoopStep::Continue;
        case 1:
        case 2:
            return LoopStep::Continue;
        default:
            break;
    }
    if (auto* c = std::get_if<call_result::ExternalCall>(&result)) {
        vm.loop_exit.emplace(frame_exit::ExternalCall{std::move(c->name), std::move(c->args), vm.next_call_id++,
                                                      c->is_async, std::exchange(vm.pending_call_site, std::nullopt)});
    } else if (auto* o = std::get_if<call_result::OsCall>(&result)) {
        OsIssueCheck checked = prepare_os_call(o->call, vm.cwd ? vm.cwd->view() : std::string_view("/"));
        if (!checked || *checked) drop_issued_effect(vm);
        if (!checked) {
            vm.loop_error.emplace(std::move(checked.error()));
            return LoopStep::Error;
        }
        if (*checked) {
            vm.push(**checked);
            return LoopStep::Continue;
        }
        vm.loop_exit.emplace(
            frame_exit::OsCall{std::move(o->call), vm.next_call_id++, std::nullopt, std::move(o->effect)});
    } else if (auto* od = std::get_if<call_result::OsCallWithData>(&result)) {
        vm.loop_exit.emplace(frame_exit::OsCall{std::move(od->call), vm.next_call_id++, std::move(od->on_miss)});
    } else if (auto* m = std::get_if<call_result::MethodCall>(&result)) {
        vm.loop_exit.emplace(
            frame_exit::MethodCall{std::move(m->name), std::move(m->args), m->object, vm.next_call_id++});
    } else if (auto* a = std::get_if<call_result::AttributeLookup>(&result)) {
        vm.loop_exit.emplace(std::move(*a));
    } else {
        // A value to await at once (asyncio.run): awaited in place, as by an await.
        return await_call_value(vm, std::get<call_result::AwaitValue>(result).value);
    }
    return LoopStep::Exit;
}

LoopStep apply_call_outcome(VM& vm, CallOutcome outcome) {
    if (!outcome) {
        vm.loop_error.emplace(std::move(outcome.error()));
        return LoopStep::Error;
    }
    return apply_call_result(vm, std::move(*outcome));
}

bool unwind_loop_error(VM& vm) {
    RunError error = std::move(*vm.loop_error);
    vm.loop_error.reset();
    std::optional<Value> raised = vm.loop_raised;
    vm.loop_raised.reset();
    if (std::optional<RunError> escaped = handle_error(vm, std::move(error), raised)) {
        vm.loop_exit.emplace(frame_exit::Error{std::move(*escaped)});
        return false;
    }
    if (vm.frame.idle) {
        vm.loop_exit.emplace(idle_exit(vm));
        return false;
    }
    return true;
}

std::string value_type_name(VM& vm, Value v) {
    if (v.is_undefined()) return "undefined";
    return py_type_name(v, vm.heap, vm.interns);
}

}  // namespace orvik
