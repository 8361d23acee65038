// Exceptions in the virtual machine: unwinding through the exception tables of the running frame
// and its callers, context chaining, tracebacks, and the builders of raised errors.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"

namespace orvik {

namespace unwind {
struct Handled {};         // a handler was found; the loop continues there
struct Escaped {           // no handler: the error leaves the loop
    RunError error;
};
struct Retry {             // handling produced a new error, which is unwound in its turn
    RunError error;
};
}  // namespace unwind
using UnwindOutcome = std::variant<unwind::Handled, unwind::Escaped, unwind::Retry>;

// Unwinds `error`. `exc_value` is the exception object when the raising opcode already has one
// (raising an instance); the unwinder takes over that reference.
UnwindOutcome unwind_exception(VM& vm, RunError error, std::optional<Value> exc_value);

// Unwinds until a handler is found (nothing returned) or the error escapes (returned).
std::optional<RunError> handle_error(VM& vm, RunError error, std::optional<Value> exc_value);

// Pops every frame down to the root, recording traceback entries for exceptions.
void unwind_all(VM& vm, RunError& error);

// The error for raising a value: a builtin exception type gives a new exception of that type
// without arguments, an exception object gives its record, anything else TypeError
// "exceptions must derive from BaseException". The unwinder records the raise frame (the
// running frame's, unless it runs a frozen helper) when the error leaves that frame.
RunError raise_from_value(VM& vm, Value value);

// The exception object for a raised value: a builtin exception type becomes a new exception
// object, an exception object is returned as it is (the caller's reference), anything else is
// handed back as the error value.
std::expected<Value, Value> exception_value(VM& vm, Value value);

// The exception object of a catchable error: the object the error was raised with when it is
// kept for it (`keep_exception_object`; taken out of the keeping), else a new exception heap
// object from the error's record.
Value exception_object_from_error(VM& vm, const RunError& error);

// Keeps `object` (an exception object, taken over) with `error` while the error travels outside
// the frames (out of a nested run, to the host): whoever raises the error into Python code
// again finds the object, with its arguments, chain and attributes. The keeping is the
// thread's, by the error's record; it holds the last 16 such objects (older ones are released),
// each only while its record still names the same type and message, and it is emptied when an
// outermost dispatch loop ends and when the machine goes. A value that is no exception object,
// or an error that is not an exception, is released.
void keep_exception_object(VM& vm, RunError& error, Value object);

// Releases every object kept for errors of `vm`.
void release_kept_exceptions(VM& vm);

// A missing key's KeyError (its message the key's repr, `error`) with the exception object whose
// args are the key itself.
RunError missing_key_error(VM& vm, RunError error, const Value& key);

// The exception object of a missing key's KeyError (`error`), whose args are the key itself.
Value missing_key_error_object(VM& vm, const RunError& error, const Value& key);

// AssertionError with an optional message; its raise frame as for `raise_from_value`.
RunError assertion_error(VM& vm, std::optional<std::string> message);

// Sets (or clears) an exception object's __context__, releasing the old one; the new context
// reference is taken over.
void set_exception_context(VM& vm, HeapId exception, std::optional<HeapId> context);

// The exception type that a value raised or caught stands for, when it is one: a builtin
// exception type, or the type of an exception object.
std::optional<ExcType> exception_type_of_object(VM& vm, Value exception);

// The source range of bytecode position `p` in `code`, when an entry applies.
std::optional<CodeRange> location_of(const Code& code, uint32_t p);

// Records the running frame as the raise frame of an error that has none (not in frozen code).
void set_raise_frame(VM& vm, RunError& error);

}  // namespace orvik
