// List storage operations and the list methods.
#pragma once

#include <expected>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/types/list.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;

// The memory pre-check before a value is pushed onto a vector of `length` values of capacity
// `capacity`: a full vector grows to max(length + 1, 2 x capacity, 4) slots of 16 bytes; beyond
// the memory limit the value is released and the MemoryError returned.
std::expected<void, RunError> check_value_vec_growth(Heap& heap, uint64_t length, uint64_t capacity, const Value& value);

// Appends `value` (consumed) with the growth check.
std::expected<void, RunError> list_append(List& list, Value value, Heap& heap);

// A new list value of `items` (consumed).
Value allocate_list(std::vector<Value> items, Heap& heap);

// The method `name` of the list `list` (a `Ref`) called with `args` (consumed on every path).
std::expected<Value, RunError> call_list_method(const Value& list, VM& vm, const StrKey& name, ArgValues&& args);

// The method `name` of a tuple or named tuple (a `Ref`): count and index.
std::expected<Value, RunError> call_tuple_method(const Value& tuple, VM& vm, const StrKey& name, ArgValues&& args);

// lst *= count: handled (true) or not (the count is no integer); negative counts empty it.
std::expected<bool, RunError> list_inplace_repeat(const Value& list, const Value& count, VM& vm);

}  // namespace orvik
