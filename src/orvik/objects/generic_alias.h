// Generic aliases: what subscribing a builtin class or a typing special form makes
// (list[int], Annotated[int, 'meta'], typing.Callable[[int], str]), and the attributes of the
// aliases made. An alias keeps its origin (a builtin type value or a special-form marker) and
// its arguments (always a tuple); type variables are never collected.
#pragma once

#include <expected>
#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/hashing.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The typing markers that subscripting turns into a generic alias: Annotated, Callable, ClassVar,
// Dict, Final, FrozenSet, Generator, Iterable, Iterator, List, Literal, Mapping, Sequence, Set,
// Tuple and Type (by static-string id; Optional, Any and the others have paths of their own).
bool is_parameterisable_marker(uint16_t static_id);

// The builtin types that can be subscribed (`list[int]`) and take `__class_getitem__`.
bool is_generic_type(Type t);

// `container[key]` (both borrowed) when the container is a builtin type or a special-form
// marker: a new alias, or the TypeError of one that cannot be subscribed. None for any other
// container.
std::optional<std::expected<Value, RunError>> subscript_type_form(VM& vm, const Value& container, const Value& key);

// `alias[key]` for a generic alias (borrowed): TypeError "{alias} is not a generic class", or the
// error of writing the alias's repr.
RunError generic_alias_getitem_error(VM& vm, const Value& alias);

// An attribute of a generic alias (borrowed): __args__, __metadata__ (Annotated only), __origin__
// and __parameters__; any other name is read from the origin, or refused with AttributeError.
std::expected<Value, RunError> generic_alias_getattr(VM& vm, const Value& alias, StringId name);

// `alias == other` (borrowed): none unless both are aliases. Two Literal aliases compare their
// arguments as sets of (type, value) pairs; any other two compare origin and argument tuple.
std::optional<std::expected<bool, RunError>> generic_alias_eq(VM& vm, const Value& alias, const Value& other);

// `alias(*args)` (alias borrowed, `args` taken over): an alias of a builtin type calls the type
// (`list[int]([1])` is `list([1])`), an Annotated alias its annotated type; any other special form
// cannot be instantiated (TypeError).
CallOutcome generic_alias_call(VM& vm, const Value& alias, ArgValues&& args);

// `alias.name(*args)` (alias borrowed, `args` taken over): the alias's own attributes are read and
// called; any other method is the origin's (`dict[str, int].fromkeys(...)` is `dict.fromkeys(...)`),
// except on a typing form, whose dunders and own names fail as their attribute reads do.
CallOutcome generic_alias_call_method(VM& vm, const Value& alias, StringId name, ArgValues&& args);

// The hash of an alias (stored form); none when an argument has no hash. A Literal alias hashes
// alike whatever the order of its arguments.
HashOutcome generic_alias_hash(VM& vm, const Value& alias);

}  // namespace orvik
