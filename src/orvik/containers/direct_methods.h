// The list, set and dict methods that container traffic calls most, reached from the method-call
// instruction with their arguments still on the stack: list.append, set.add, set.remove and
// set.discard with
// one argument, get, pop and setdefault of a dict of any flavour with one or two, and the group
// and position methods of a regular-expression match with at most two. They do
// what the general road of method calls does for these receivers (the same operations, errors
// and checks) without packing the arguments or finding the method by its text.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// The set and dict methods above with an int or inline-str first argument, when the table
// decides them without the general road (no code runs, nothing is allocated): the receiver at
// `args[-1]` (a set or dict, checked here), its `n` arguments from `args[0]`. On true the call is
// done and its result (a new reference) in `*result`, the arguments' references taken over or
// released; the caller drops the `n + 1` stack slots and releases the receiver. On false nothing
// changed.
[[gnu::hot]] bool container_method_in_place(Heap& heap, const Interns& interns, const Value* args, StringId name,
                                            size_t n, Value* result);

// When the receiver below the top `n` values of the stack is a list, a set, a dict or a match and `name`
// one of its methods above: pops the arguments and the receiver and gives the call's result or error
// (the receiver released). Else none, with the stack untouched.
std::optional<std::expected<Value, RunError>> call_container_method_direct(VM& vm, StringId name, size_t n);

}  // namespace orvik
