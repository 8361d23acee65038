// Named tuples made by `collections.namedtuple` classes: calling the class, the class's
// attributes and methods, the instance's attributes and its class-only methods (`_asdict`,
// `_make`, `_replace`, `__getnewargs__`; count and index are the tuple methods).
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// A new named-tuple class: `name`, its fields (interned), the defaults of the last fields
// (consumed) and the module value (consumed).
Value allocate_named_tuple_class(VM& vm, std::string_view name, std::vector<StringId> fields,
                                 std::vector<Value> defaults, Value module);

// P(...): the positional values fill the fields in order, keywords by name, defaults the rest.
std::expected<Value, RunError> construct_namedtuple(VM& vm, const Value& named_tuple_class, ArgValues&& args);

// P._make(iterable), P.mro(); any other name: AttributeError "type object '{}' has no attribute '{}'".
std::expected<Value, RunError> call_named_tuple_class_method(VM& vm, const Value& named_tuple_class, std::string_view name,
                                                             ArgValues&& args);

// The class's attributes (`__doc__`, `_fields`, `_field_defaults`, `__name__`, ...), or the
// AttributeError.
std::expected<Value, RunError> named_tuple_class_getattr(VM& vm, const Value& named_tuple_class, std::string_view name);

// The instance's attributes: `_fields`, `__match_args__`, `_field_defaults`, `__doc__`,
// `__module__` (for class-made ones), then the fields by name; none when nothing matches.
std::expected<std::optional<Value>, RunError> named_tuple_getattr(VM& vm, const Value& named_tuple, std::string_view name);

// The instance methods beyond count and index; none when `name` is none of them (the args are
// then left untouched).
std::optional<std::expected<Value, RunError>> call_named_tuple_method(VM& vm, const Value& named_tuple,
                                                                      std::string_view name, ArgValues& args);

}  // namespace orvik
