// Attributes of module objects: a builtin module's attribute table, a loaded module's namespace
// dict.
#pragma once

#include <optional>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"

namespace orvik {

struct Module;

// A new reference to the attribute `name` of a module, or none when it has none.
std::optional<Value> module_getattr(VM& vm, const Module& module, std::string_view name);
// The same, raising AttributeError "module '{}' has no attribute '{}'" when it is missing.
std::expected<Value, RunError> module_getattr_or_raise(VM& vm, const Module& module, std::string_view name);
// Stores `value` (owned) in a loaded module's namespace; a builtin module has no namespace and
// refuses with AttributeError.
std::expected<void, RunError> module_setattr(VM& vm, const Module& module, StringId name, Value value);
// `module.name(*args)`: the attribute called through the call dispatcher.
CallOutcome call_module_attr(VM& vm, Value module, StringId name, ArgValues&& args);
// The name Python code sees: the namespace's `__name__` when it is a str, nothing when it is
// something else (messages then leave the module out), and the stored name when there is none.
std::optional<std::string> module_display_name(VM& vm, const Module& module);

}  // namespace orvik
