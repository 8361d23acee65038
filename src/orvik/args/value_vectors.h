// Filling and copying vectors of values while keeping their reference counts right.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/value/value.h"

namespace orvik {

// One part of a text sequence: an interned string, a ready value, or a text the caller owns.
using TextPart = std::variant<StringId, Value, std::string_view>;

// Appends one value per part, in order: an interned part as its StringId, a ready value moved
// in unchanged, a text as a new string value (interned, inline or heap by its length).
void extend_values_from_text_parts(std::vector<Value>& out, std::span<const TextPart> parts, Heap& heap);

// A value and its count (statistics collects every most common value).
struct CountedItem {
    Value item;
    Value count;
};
// Appends a counted copy of each item whose count is the Int `maximum` (a count that is not an
// Int counts as 0).
void extend_values_with_count(std::vector<Value>& out, std::span<const CountedItem> items, int64_t maximum, Heap& heap);

// A new box holding a counted copy of the value; none for none.
std::unique_ptr<Value> box_value_copy(const std::optional<Value>& value, Heap& heap);

// Counted copies of `values` in a new vector with room for one more. Beyond 6,249 values (more
// than 100,000 bytes) the copy is first checked against the run's memory limit.
std::expected<std::vector<Value>, ResourceError> copy_values_with_spare(std::span<const Value> values, Heap& heap);

// Counted copies of `values` in a new vector of exactly their number. From 6,251 values (more than
// 100,000 bytes) the copy is first checked against the run's memory limit; no count changes
// before that check passes.
std::expected<std::vector<Value>, ResourceError> copy_values_checked(std::span<const Value> values, Heap& heap);

}  // namespace orvik
