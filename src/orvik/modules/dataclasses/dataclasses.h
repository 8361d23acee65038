// The dataclasses module: the `dataclass` decorator (plain and configured), `field`,
// `is_dataclass`, and the generated methods' call protocol and bodies.
//
// Processing a class reads its own annotations (class variables passed over), makes one
// `DataclassField` per field, stores `__dataclass_fields__`, `__dataclass_params__` and
// `__match_args__`, and installs `DataclassMethod` objects for `__init__`, `__repr__`, `__eq__`,
// `__hash__` and the frozen `__setattr__`/`__delattr__` the class body does not define. The
// generated methods are ordinary class attributes: the machine calls them as it calls any method.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/modules/module_functions.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

std::expected<Value, RunError> dispatch_dataclasses(VM& vm, uint32_t function, uint8_t high, ArgValues&& args);

// A call of a generated method (`method` borrowed, the receiver first in `args`, consumed).
std::expected<Value, RunError> call_dataclass_method(VM& vm, Value method, ArgValues&& args);

// Whether `instance` (borrowed, a class instance) has a class whose `__setattr__` is the
// generated frozen one; the attribute store then raises FrozenInstanceError "cannot assign to
// field {name!r}" without calling it.
std::optional<RunError> frozen_assignment_error(VM& vm, Value instance, std::string_view name);
// Whether the instances of the class `cls` refuse every attribute store so (its `__setattr__`
// is the generated frozen one).
bool class_refuses_assignment(VM& vm, HeapId cls);

// The attributes of a `Field` object (`field` borrowed): its name, type, default and
// default_factory (MISSING when unset), the constants of the settings `field()` accepts, the
// NotImplementedError of `metadata` and `_field_type`; any other name is AttributeError.
std::expected<Value, RunError> dataclass_field_getattr(VM& vm, const Value& field, std::string_view name);
// The attributes of `__dataclass_params__` (`params` borrowed): the eq and frozen flags and the
// constants of the refused options; any other name is AttributeError.
std::expected<Value, RunError> dataclass_params_getattr(VM& vm, const Value& params, std::string_view name);

// Installs on `cls` (a class, borrowed) the generated methods its own namespace does not define,
// and `__match_args__`, for the fields `names` whose `DataclassField` objects are `fields`
// (borrowed, in the same order); the last step of processing a class, also run on a class a
// snapshot of an older format stored without them.
std::expected<void, RunError> finalize_dataclass(VM& vm, const Value& cls, std::span<const StringId> names,
                                                 std::span<const Value> fields, DataclassOptions options);

}  // namespace orvik
