#include "orvik/args/value_vectors.h"

#include "orvik/types/str_value.h"

namespace orvik {

void extend_values_from_text_parts(std::vector<Value>& out, std::span<const TextPart> parts, Heap& heap) {
    out.reserve(out.size() + parts.size());
    for (const TextPart& part : parts) {
        if (const StringId* id = std::get_if<StringId>(&part))
            out.push_back(Value::intern_string(*id));
        else if (const Value* v = std::get_if<Value>(&part))
            out.push_back(*v);
        else
            out.push_back(str_value_from_slice(std::get<std::string_view>(part), heap));
    }
}

void extend_values_with_count(std::vector<Value>& out, std::span<const CountedItem> items, int64_t maximum, Heap& heap) {
    for (const CountedItem& c : items) {
        const int64_t count = c.count.is_int() ? c.count.as_int() : 0;
        if (count == maximum) out.push_back(clone_value(c.item, heap));
    }
}

std::unique_ptr<Value> box_value_copy(const std::optional<Value>& value, Heap& heap) {
    if (!value) return nullptr;
    return std::make_unique<Value>(clone_value(*value, heap));
}

std::expected<std::vector<Value>, ResourceError> copy_values_with_spare(std::span<const Value> values, Heap& heap) {
    const size_t n = values.size();
    if (n >= SIZE_MAX / sizeof(Value) - 1) [[unlikely]]
        platform::panic("capacity overflow");
    const uint64_t size = (n + 1) * sizeof(Value);
    if (n > 6249)
        if (auto err = heap.tracker().check_memory(size)) return std::unexpected(*err);
    std::vector<Value> out;
    out.reserve(n + 1);
    for (const Value& v : values) out.push_back(clone_value(v, heap));
    return out;
}

std::expected<std::vector<Value>, ResourceError> copy_values_checked(std::span<const Value> values, Heap& heap) {
    const size_t n = values.size();
    if (n > 6250)
        if (auto err = heap.tracker().check_memory(n * sizeof(Value))) return std::unexpected(*err);
    std::vector<Value> out;
    out.reserve(n);
    for (const Value& v : values) out.push_back(clone_value(v, heap));
    return out;
}

}  // namespace orvik
