// The module registry: the modules the machine loaded from source (frozen modules and module
// files the host supplied), by full dotted name, in `VM::modules`. A second import of such a
// module gets the same object, a circular import sees a module whose body is still running, and
// a module whose loading failed is dropped so that a later import tries again. Builtin modules
// never enter it.
//
// A module body runs in an initializer frame pushed over its module object: when the frame
// returns, `complete_import` finishes the import (the module stays on the operand stack as the
// import's value); when an exception pops it, `forget_failed_import` drops the entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// A new reference to the registered module of that name, if there is one.
std::optional<Value> registry_lookup(VM& vm, std::string_view name);
// Registers `module` (the registry takes the caller's count) as initializing, replacing and
// releasing an earlier entry of that name.
void register_module(VM& vm, std::string name, HeapId module);
// The module on top of the operand stack when it is a module with a file and the registry is not
// empty: its id and name.
std::optional<std::pair<HeapId, std::string>> importing_module_on_top(VM& vm);
// Drops the registry's entry for the module on top of the stack when the entry holds that very
// module. Returns whether a module was on top.
bool forget_failed_import(VM& vm);
// After a module body returned: clears the entry's initializing flag and binds the module in its
// immediate parent's namespace when the parent was loaded from source. An error of that binding
// is returned for the running code.
std::optional<RunError> complete_import(VM& vm);

}  // namespace orvik
