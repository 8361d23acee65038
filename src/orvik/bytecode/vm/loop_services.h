// The out-of-line parts of the opcode handlers: error builders, the fallbacks of unbound
// globals, truth values, exception matching, returns. Each takes the machine's state as the loop
// left it (the loop SYNCs before calling). The `raise_*` and the LoopStep-returning services put
// their error in `vm.loop_error` (and an exit in `vm.loop_exit`), so the loop itself never holds
// a RunError.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/types/str.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_debug.h"

namespace orvik {

// Which way the loop goes after a service: on with the running frame (reloaded), out with the
// exit in `vm.loop_exit`, or down the error path with the error in `vm.loop_error`.
enum class LoopStep : uint8_t { Continue, Exit, Error };

// A service's failure: the error goes to `vm.loop_error` and the loop down its error path.
inline LoopStep fail(VM& vm, RunError error) {
    vm.loop_error.emplace(std::move(error));
    return LoopStep::Error;
}

// The loop's counted copy: a Ref takes one more count on its entry.
inline Value share(Value v) {
    if (v.is_ref()) {
#ifndef NDEBUG
        if (v.entry()->vacant()) [[unlikely]]
            platform::panic("HeapEntries::get - data already freed");
#endif
        ++v.entry()->refcount;
    }
    return v;
}

[[noreturn, gnu::cold]] void constant_out_of_bounds(size_t index, size_t count);
[[noreturn, gnu::cold]] void global_out_of_bounds(size_t slot, size_t count);

// UnboundLocalError "cannot access local variable '{}' where it is not associated with a
// value", named from the running code's slot names ("<local N>" beyond them).
[[gnu::cold]] RunError unbound_local_error(VM& vm, uint16_t slot);

// An unbound module global: a builtin of its name, else a module dunder value, else the host is
// asked (NameLookup). A slot beyond the global names table raises NameError "<global N>".
using GlobalLoad = std::variant<Value, frame_exit::NameLookup, RunError>;
[[gnu::cold]] GlobalLoad load_unbound_global(VM& vm, uint16_t slot);

// The same for a global about to be called: instead of asking the host, an external-function
// object of that name is made and the call site remembered, so the call exits to the host.
[[gnu::cold]] std::expected<Value, RunError> load_unbound_global_callable(VM& vm, uint16_t slot,
                                                                          StringId name);

// The builtin bound to a name: NotImplemented, Ellipsis, a builtin type, a builtin function.
std::optional<Value> builtin_name_lookup(std::string_view name);

// What every module has without defining it: __doc__, __name__, __spec__, __debug__,
// __package__, __file__ (the run's directory joined with the script's last component) and
// __annotations__ (a new empty dict at each read). The value is owned by the caller.
std::optional<Value> implicit_module_global(VM& vm, std::string_view name);

// The Cell a local slot holds; anything else is a compiler defect (fatal).
Cell& cell_in_slot(Value slot_value, uint16_t slot, bool store);

// An empty cell: NameError for a free variable of the running function, else UnboundLocalError.
[[gnu::cold]] RunError empty_cell_error(VM& vm, uint16_t slot);

// The truth of the commonest containers, decided in the loop: true when `e` is a str, list,
// tuple or dict (with `truth` set), false to take the general path.
inline bool container_truth(HeapEntry* e, bool& truth) {
    switch (e->kind()) {
        case HeapKind::List:
            truth = !e->data<List>().items.empty();
            return true;
        case HeapKind::Tuple:
            truth = e->data<Tuple>().size() != 0;
            return true;
        case HeapKind::Str:
            truth = !e->data<Str>().text.empty();
            return true;
        case HeapKind::Dict:
            truth = e->data<Dict>().table.live_count() != 0;
            return true;
        default:
            return false;
    }
}

// Python truth of a value that is not Bool, Int or None.
std::expected<bool, RunError> py_bool(VM& vm, Value v);

bool is_exception_object(Value v);

// Whether the exception (below) matches the type or tuple of types of an except clause.
std::expected<bool, RunError> check_exc_match(VM& vm, Value exception, Value type);

// TypeError "__init__() should return None, not '{}'".
[[gnu::cold]] RunError init_returned_error(VM& vm, Value returned);

// The loop's end when the running frame is the scheduler's idle frame.
[[gnu::cold]] FrameExit idle_exit(VM& vm);

[[gnu::cold]] RunError unhandled_opcode(uint8_t op);

// ---- the loop's entry points (the error, when there is one, goes to vm.loop_error) ----------

[[gnu::cold]] void raise_unbound_local(VM& vm, uint16_t slot);
[[gnu::cold]] void raise_empty_cell(VM& vm, uint16_t slot);
// Pushes the value of an unbound global (checked push), or stores the NameLookup exit or the
// error.
[[gnu::cold]] LoopStep push_unbound_global(VM& vm, uint16_t slot);
[[gnu::cold]] LoopStep push_unbound_global_callable(VM& vm, uint16_t slot, StringId name);
// The truth of a value that is not Bool, Int or None: 1, 0, or -1 with the error stored.
int truth_or_raise(VM& vm, Value v);
// `raise v`: the error, and the exception object itself when v is one (v is taken over).
[[gnu::cold]] void raise_value(VM& vm, Value v);
// A bare `raise`.
[[gnu::cold]] void reraise(VM& vm);
void clear_exception(VM& vm);
// CheckExcMatch: 1, 0, or -1 with the error stored; the type is released.
int check_exc_match_or_raise(VM& vm, Value exception, Value type);
// ReturnValue with the popped value: pushes it onto the caller, or stores the exit, or the error.
LoopStep return_value(VM& vm, Value v);
[[gnu::cold]] void exit_unhandled_opcode(VM& vm, uint8_t op);
// The periodic check; true with the error stored when a limit is exceeded.
[[gnu::cold]] bool periodic_check_failed(VM& vm, bool limits_active);
// What a handler does with the outcome of a call: a value is pushed (checked push), a pushed frame
// or nothing to push continues; the loop reloads in every case.
LoopStep apply_call_result(VM& vm, CallResult result);
// The same for a call that may have failed: the error goes down the error path. Host calls leave
// the loop with their exit (numbered with the next call id).
LoopStep apply_call_outcome(VM& vm, CallOutcome outcome);
// Unwinds the stored error: true when a handler runs next, false with the exit stored.
[[gnu::cold]] bool unwind_loop_error(VM& vm);

// The Python type name of a value for messages.
std::string value_type_name(VM& vm, Value v);

}  // namespace orvik
