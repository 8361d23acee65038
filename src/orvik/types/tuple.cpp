#include "orvik/types/tuple.h"

#include <fmt/format.h>

#include "orvik/heap/release.h"

namespace orvik {

namespace {
[[noreturn]] void length_mismatch(size_t names, size_t items) {
    platform::panic(fmt::format(
        "assertion `left == right` failed: NamedTuple field_names and items must have same length\n  left: {}\n right: {}",
        names, items));
}
}  // namespace

Value allocate_tuple(std::span<const Value> items, Heap& heap) {
    if (items.empty()) {
        // HeapId 0 is the shared empty tuple of every run (RunState makes it first).
        HeapEntry& e = heap.get_entry(HeapId(0));
        if (e.kind() != HeapKind::Tuple || e.data<Tuple>().size() != 0) [[unlikely]]
            ORVIK_UNREACHABLE("HeapId 0 is the shared empty tuple");
        ++e.refcount;
        return Value::ref(&e);
    }
    return heap.allocate_value(Tuple(items));
}

NamedTuple NamedTuple::make(RcStr name, std::vector<StringId> field_names, std::vector<Value> items,
                            std::optional<HeapId> class_id) {
    if (field_names.size() != items.size()) length_mismatch(field_names.size(), items.size());
    NamedTuple t;
    t.class_id = class_id;
    t.name = std::move(name);
    t.field_names = std::move(field_names);
    for (const Value& v : items) t.contains_refs |= v.is_ref();
    t.items = std::move(items);
    return t;
}

NamedTuple NamedTuple::from_parts(RcStr name, std::vector<StringId> field_names, std::vector<Value> items, Heap& heap) {
    if (field_names.size() != items.size()) {
        const size_t n = field_names.size(), m = items.size();
        release_value_vec(std::move(items), heap);
        length_mismatch(n, m);
    }
    return make(std::move(name), std::move(field_names), std::move(items));
}

}  // namespace orvik
