// Special methods of user classes called from native code, and the dunder dispatch of `with`.
//
// A special method is looked up on the instance's class and its bases in method resolution order
// (never in the instance's own dict). A class attribute that is a function (a `DefFunction`, a
// closure, a function with defaults, a dataclass method, a `functools.partial` or an `lru_cache`
// wrapper) is called with the instance in front of the arguments; any other attribute is called
// with the arguments as they are. The calls run to completion through `call_guarded`, so they
// never suspend; only `call_attribute_as_method` hands its unfinished outcome back.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/numbers/index_conversion.h"

namespace orvik {

// The attribute `name` of the class or of a class it derives from (`lookup_class_attr` of
// value_view.h), with one more count.
std::optional<Value> class_attr(VM& vm, HeapId cls, std::string_view name);

// The compiled function the attribute `name` of the class (or of a class it derives from) stands
// for, when the short road of native calls takes it as it stands (an immediate function, or a
// function object that carries only defaults); none for anything else or nothing.
std::optional<FunctionId> class_method_function(VM& vm, HeapId cls, std::string_view name);

// Whether a class attribute takes the instance as its first argument.
bool binds_as_method(Value attribute);

// Calls a class attribute (consumed) for `instance` (borrowed) to completion.
std::expected<Value, RunError> call_method_sync(VM& vm, Value instance, Value attribute, ArgValues&& args);
// The same, handing back the call's unfinished outcome (the call of an instance, `__call__`).
CallOutcome call_attribute_as_method(VM& vm, Value instance, Value attribute, ArgValues&& args);

// A special method of an instance of a user class (borrowed): nothing when the class does not
// define it (the arguments are released), else its result.
using DunderResult = std::expected<std::optional<Value>, RunError>;
DunderResult call_instance_dunder(VM& vm, Value instance, std::string_view name, ArgValues&& args);
// With one or two borrowed arguments; a result of NotImplemented counts as not defined.
DunderResult call_instance_binary_dunder(VM& vm, Value instance, std::string_view name, Value first,
                                         std::optional<Value> second = std::nullopt);
// `__int__` or `__index__`: the result must be an integer (a bool becomes 0 or 1), else
// TypeError "{} returned non-int (type {})".
DunderResult call_instance_dunder_int(VM& vm, Value instance, std::string_view name);
// The index hook of the index conversions: an instance's `__index__`; nothing for other values.
IndexHookFn instance_index_hook(VM& vm);
// `__str__` or `__repr__`: the result must be a str, else TypeError "{} returned non-string (type
// {})".
DunderResult call_instance_dunder_str(VM& vm, Value instance, std::string_view name);
// `__copy__` or `__deepcopy__` (with its memo, consumed): an attribute that is None counts as not
// defined.
DunderResult call_instance_copy_dunder(VM& vm, Value instance, std::string_view name,
                                       std::optional<Value> argument = std::nullopt);

// Whether the right operand's reflected method is tried first: both are instances of different
// user classes, the right one's class derives from the left one's, and (when a method name is
// given) the right class defines that method as a different object than the left class does.
bool prefers_reflected_dunder(HeapEntry* left, HeapEntry* right, std::optional<std::string_view> name, VM& vm);

// Calls the special method `name` of `receiver` (consumed) with the arguments in `args`, which
// the call takes. `__enter__` and `__exit__` of the interpreter's own heap objects are answered
// natively (with the argument checks of the protocol); everything else is a method call by name.
CallOutcome dispatch_dunder(VM& vm, Value receiver, StringId name, std::optional<ArgValues>& args);

// Calls the method `name` of `receiver` (borrowed).
CallOutcome call_method_by_name(VM& vm, Value receiver, std::string_view name, ArgValues&& args);

// The context-manager enter of a value (borrowed) by its kind, and its exit (given the id of the
// exception being handled, if any): the interpreter's own context managers (files, directory
// scans, decimal local contexts) answer; every other kind fails with AttributeError "'{}' object
// has no attribute '__enter__'" (or '__exit__'). An instance's `__enter__` and `__exit__` are
// methods of its class, called by `dispatch_dunder` with the statement's arguments.
CallOutcome py_enter(VM& vm, const Value& manager);
CallOutcome py_exit(VM& vm, const Value& manager, std::optional<HeapId> exception);

}  // namespace orvik
