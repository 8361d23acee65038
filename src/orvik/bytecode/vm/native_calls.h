// The native callees that `call_value` hands calls to: the builtin functions, the builtin types'
// constructors, class instantiation and the 26 module-function dispatchers.
//
// Each is defined by the subsystem that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/objects/builtin_type.h"

namespace orvik {

// The call of builtin function `function` (the 42 of `Builtins`).
CallOutcome call_builtin(VM& vm, Builtins function, ArgValues&& args);
// open(file, mode, ...) as the file subsystem serves it: its argument checks, then the
// operating-system call that suspends the run until the host has opened the file.
CallOutcome open_builtin(VM& vm, ArgValues&& args);
// The call of a builtin type: its constructor, or TypeError for a type that cannot be created.
CallOutcome call_builtin_type(VM& vm, Type type, ArgValues&& args);
// The call of a user class (a `Class` heap object, borrowed).
CallOutcome instantiate_class(VM& vm, Value cls, ArgValues&& args);
// The method `name` of a value that is no instance, class or host object (str, list, dict, ...):
// the receiver and the arguments are consumed.
CallOutcome call_builtin_method(VM& vm, Value receiver, StringId name, ArgValues&& args);

// The modules of `ModuleFunction` values are numbered as `FunctionModule` (module_functions.h).

// Each module's dispatcher, in one of two result forms: a finished value (or error), or a whole
// outcome. `Copy`, `Itertools` and `Tomllib` receive only the lowest bit of the function id;
// `Dataclasses` receives the id and its high byte.
using ValueResult = std::expected<Value, RunError>;
CallOutcome dispatch_asyncio(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_collections(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_json(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_math(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_os(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_os_path(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_re(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_unicodedata(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_itertools(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_dataclasses(VM& vm, uint32_t function, uint8_t high_byte, ArgValues&& args);
CallOutcome dispatch_functools(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_base64(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_binascii(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_random(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_copy(VM& vm, uint32_t function, ArgValues&& args);
// The `Frozen` module: the operations of the virtual machine that frozen helpers call.
CallOutcome call_vm_builtin(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_time(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_hashlib(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_bisect(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_csv(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_tomllib(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_decimal(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_fnmatch(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_typing(VM& vm, uint32_t function, ArgValues&& args);
CallOutcome dispatch_annotationlib(VM& vm, uint32_t function, ArgValues&& args);
ValueResult dispatch_statistics(VM& vm, uint32_t function, ArgValues&& args);

// The table `call_value` reads (through `VM::module_dispatchers`): every entry takes the whole
// function id and gives an outcome; the entries adapt each dispatcher's form and id quirk.
const ModuleDispatchTable& default_module_dispatchers();

}  // namespace orvik
