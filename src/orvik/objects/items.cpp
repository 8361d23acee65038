#include "orvik/objects/items.h"

#include "orvik/modules/re/re_pattern.h"
#include "orvik/strings/str_ops.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/builtins/range.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/traits.h"
#include "orvik/objects/union.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/strings/str_ops.h"
#include "orvik/types/class.h"
#include "orvik/types/list.h"
#include "orvik/types/range.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

bool is_kind(const Value& v, HeapKind k) { return v.is_ref() && v.entry()->kind() == k; }

const Slice* slice_of(const Value& key) { return is_kind(key, HeapKind::Slice) ? &key.entry()->data<Slice>() : nullptr; }

// The index of a subscript of the builtin type `container`, `__index__` asked of an instance.
std::expected<int64_t, RunError> subscript_index(VM& vm, const Value& key, Type container) {
    return py_index_subscript(key, container, vm.heap, vm.interns, instance_index_hook(vm));
}

// The position of index `i` in `length` items (negative counts from the end), or none when it
// lies outside.
std::optional<int64_t> position(int64_t i, int64_t length) {
    const int64_t p = i < 0 ? i + length : i;
    if (p < 0 || p >= length) return std::nullopt;
    return p;
}

RunError index_out_of_range(std::string_view what) {
    return RunError::exc(ExcType::IndexError, std::string(what) + " index out of range");
}

std::expected<Value, RunError> bytes_getitem(VM& vm, std::string_view bytes, const Value& key) {
    const auto length = static_cast<int64_t>(bytes.size());
    if (const Slice* s = slice_of(key)) {
        auto r = slice_positions(*s, length);
        if (!r) return std::unexpected(std::move(r.error()));
        std::string out;
        out.reserve(static_cast<size_t>(r->count));
        for (int64_t i = 0, p = r->start; i < r->count; ++i, p += r->step) out += bytes[p];
        return vm.heap.allocate_value(Bytes{std::move(out), 0});
    }
    auto i = subscript_index(vm, key, Type::Bytes);
    if (!i) return std::unexpected(std::move(i.error()));
    const std::optional<int64_t> p = position(*i, length);
    if (!p) return std::unexpected(RunError::exc(ExcType::IndexError, "index out of range"));
    return Value::integer(static_cast<unsigned char>(bytes[*p]));
}

// The items of a list, tuple or named tuple (borrowed; read again after any code has run).
std::span<const Value> sequence_items(const Value& container) {
    HeapEntry* e = container.entry();
    switch (e->kind()) {
        case HeapKind::List: return e->data<List>().items;
        case HeapKind::Tuple: return e->data<Tuple>().items();
        default: return e->data<NamedTuple>().items;
    }
}

// list, tuple and named tuple: a slice of a named tuple is a plain tuple.
std::expected<Value, RunError> sequence_getitem(VM& vm, const Value& container, Type type, const Value& key) {
    if (const Slice* s = slice_of(key)) {
        const std::span<const Value> items = sequence_items(container);
        auto r = slice_positions(*s, static_cast<int64_t>(items.size()));
        if (!r) return std::unexpected(std::move(r.error()));
        std::vector<Value> out;
        out.reserve(static_cast<size_t>(r->count));
        for (int64_t i = 0, p = r->start; i < r->count; ++i, p += r->step) out.push_back(clone_value(items[p], vm.heap));
        if (type != Type::List) return allocate_tuple(out, vm.heap);
        List list;
        list.extend_values(std::move(out));
        return vm.heap.allocate_value(std::move(list));
    }
    // A named tuple's index is an int (or a bool) only: no __index__, no big integer.
    if (type == Type::NamedTuple && !key.is_int() && !key.is(ValueKind::Bool)) {
        return std::unexpected(type_error_indices(Type::Tuple, type_name_text(key, vm.heap, vm.interns)));
    }
    auto i = subscript_index(vm, key, type == Type::List ? Type::List : Type::Tuple);
    if (!i) return std::unexpected(std::move(i.error()));
    const std::span<const Value> items = sequence_items(container);
    const std::optional<int64_t> p = position(*i, static_cast<int64_t>(items.size()));
    if (!p) return std::unexpected(index_out_of_range(type == Type::List ? "list" : "tuple"));
    return clone_value(items[*p], vm.heap);
}

std::expected<Value, RunError> range_getitem(VM& vm, const Range& r, const Value& key) {
    const auto length = static_cast<int64_t>(range_length(r));
    if (const Slice* s = slice_of(key)) {
        auto sub = slice_positions(*s, length);
        if (!sub) return std::unexpected(std::move(sub.error()));
        return vm.heap.allocate_value(
            Range{r.start + sub->start * r.step, r.start + sub->stop * r.step, r.step * sub->step});
    }
    auto i = subscript_index(vm, key, Type::Range);
    if (!i) return std::unexpected(std::move(i.error()));
    const std::optional<int64_t> p = position(*i, length);
    if (!p) return std::unexpected(RunError::exc(ExcType::IndexError, "range object index out of range"));
    return Value::integer(r.start + *p * r.step);
}

}  // namespace

std::expected<SlicePositions, RunError> slice_positions(const Slice& s, int64_t length) {
    const int64_t step = s.step.value_or(1);
    if (step == 0) return std::unexpected(RunError::exc(ExcType::ValueError, "slice step cannot be zero"));
    auto clamp = [&](std::optional<int64_t> v, int64_t absent) {
        if (!v) return absent;
        int64_t x = *v;
        if (x < 0) {
            x += length;
            if (x < 0) x = step < 0 ? -1 : 0;
        } else if (x >= length) {
            x = step < 0 ? length - 1 : length;
        }
        return x;
    };
    const int64_t start = clamp(s.start, step < 0 ? length - 1 : 0);
    const int64_t stop = clamp(s.stop, step < 0 ? -1 : length);
    int64_t count = 0;
    if (step > 0 && start < stop) count = (stop - start - 1) / step + 1;
    if (step < 0 && stop < start) count = (start - stop - 1) / (-step) + 1;
    return SlicePositions{start, stop, step, count};
}

std::expected<Value, RunError> py_getitem(VM& vm, const Value& container, const Value& key) {
    if (std::optional<StrArg> text = StrArg::from_value(container, vm.heap)) return str_getitem(vm, *text, key);
    if (std::optional<std::string_view> bytes = bytes_operand_text(vm, container)) {
        return bytes_getitem(vm, *bytes, key);
    }
    if (std::optional<std::expected<Value, RunError>> alias = subscript_type_form(vm, container, key))
        return std::move(*alias);
    if (container.is_ref()) {
        HeapEntry* e = container.entry();
        switch (e->kind()) {
            case HeapKind::GenericAlias: return std::unexpected(generic_alias_getitem_error(vm, container));
            case HeapKind::Union: return std::unexpected(union_getitem_error(vm, container));
            case HeapKind::List: return sequence_getitem(vm, container, Type::List, key);
            case HeapKind::Tuple: return sequence_getitem(vm, container, Type::Tuple, key);
            case HeapKind::NamedTuple: return sequence_getitem(vm, container, Type::NamedTuple, key);
            case HeapKind::Dict: return dict_getitem(container, key, vm);
            case HeapKind::Range: return range_getitem(vm, e->data<Range>(), key);
            case HeapKind::ReMatch: return match_getitem(vm, container, key);
            case HeapKind::Instance: {
                DunderResult r = call_instance_binary_dunder(vm, container, "__getitem__", key);
                if (!r) return std::unexpected(std::move(r.error()));
                if (*r) return **r;
                break;
            }
            default: break;
        }
    }
    return std::unexpected(default_getitem_error(container, vm.heap, vm.interns));
}

std::expected<void, RunError> list_setitem(VM& vm, const Value& list_value, Value key, Value value) {
    HeapGuard<Value> k(key, vm.heap);
    HeapGuard<Value> v(value, vm.heap);
    auto i = subscript_index(vm, k.get(), Type::List);
    if (!i) return std::unexpected(std::move(i.error()));
    List& list = list_value.entry()->data<List>();
    const std::optional<int64_t> p = position(*i, static_cast<int64_t>(list.items.size()));
    if (!p) return std::unexpected(RunError::exc(ExcType::IndexError, "list assignment index out of range"));
    list.contains_refs |= value.is_ref();
    vm.heap.release(std::exchange(list.items[*p], v.take()));
    return {};
}

std::expected<void, RunError> percent_mapping_item(VM& vm, Value key, const std::optional<Value>& mapping,
                                                   Value& slot) {
    HeapGuard<Value> held_key(key, vm.heap);
    if (!mapping) return std::unexpected(RunError::exc(ExcType::TypeError, "format requires a mapping"));
    std::expected<Value, RunError> found = py_getitem(vm, *mapping, held_key.get());
    if (!found) return std::unexpected(std::move(found.error()));
    vm.heap.release(std::exchange(slot, *found));
    return {};
}

}  // namespace orvik
