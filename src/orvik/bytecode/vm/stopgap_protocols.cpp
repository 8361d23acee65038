#include "orvik/bytecode/vm/stopgap_protocols.h"

#include "orvik/builtins/iteration.h"

#include "orvik/containers/dict_ops.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/set_ops.h"
#include "orvik/operators.h"

#include <fmt/format.h>

#include <cmath>

#include "orvik/builtin_type.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/exception_private.h"
#include "orvik/heap/container_iterators.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/identity.h"
#include "orvik/intern/interns.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/types/exception.h"
#include "orvik/value_hash.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/range.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"

namespace orvik::stopgap {

namespace {

bool is_kind(Value v, HeapKind k) { return v.is_ref() && v.entry()->kind() == k; }

// The items of a list or tuple (borrowed), or none.
std::optional<std::span<const Value>> sequence_items(Value v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::List) return std::span<const Value>(e->data<List>().items);
    if (e->kind() == HeapKind::Tuple) return e->data<Tuple>().items();
    return std::nullopt;
}

std::optional<HeapId> instance_class(Value v) {
    if (!is_kind(v, HeapKind::Instance)) return std::nullopt;
    return v.entry()->data<Instance>().class_id;
}

RunError unhashable(VM& vm, Value v) {
    return RunError::exc(ExcType::TypeError, fmt::format("unhashable type: '{}'", value_type_name(vm, v)));
}


}  // namespace

std::optional<std::string_view> str_text(VM& vm, const Value& v) { return str_value_text(v, vm.heap, vm.interns); }

std::expected<uint64_t, RunError> hash(VM& vm, Value v) {
    HashOutcome h = hash_of(v, vm);
    if (!h) return std::unexpected(std::move(h.error()));
    if (!*h) return std::unexpected(unhashable(vm, v));
    return **h;
}

std::expected<bool, RunError> equal(VM& vm, Value a, Value b) { return py_eq_bool(vm, a, b); }

std::expected<void, RunError> dict_set_item(VM& vm, Dict& dict, Value key, Value value) {
    auto stored = orvik::dict_set_item(dict, key, value, vm);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) vm.release(**stored);
    return {};
}

std::expected<std::optional<Value>, RunError> dict_get(VM& vm, const Dict& dict, Value key) {
    auto found = orvik::dict_get(dict, key, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::nullopt;
    // Borrowed: the dict keeps its own count.
    vm.release(**found);
    return **found;
}

std::expected<void, RunError> set_add(VM& vm, Set& set, Value v) {
    auto added = set_add_value(set.table, v, vm);
    if (!added) return std::unexpected(std::move(added.error()));
    return {};
}

// ---- items ----------------------------------------------------------------------------------------

namespace {

std::optional<int64_t> index_of(Value key) {
    if (key.is_int()) return key.as_int();
    if (key.is(ValueKind::Bool)) return key.as_bool() ? 1 : 0;
    return std::nullopt;
}

// start, step and count of a slice over `length` items, as slice.indices gives them.
struct SliceRange {
    int64_t start;
    int64_t step;
    int64_t count;
};

std::expected<SliceRange, RunError> slice_range(const Slice& s, int64_t length) {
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
    return SliceRange{start, step, count};
}

RunError index_error(std::string_view what) {
    return RunError::exc(ExcType::IndexError, fmt::format("{} index out of range", what));
}

}  // namespace

std::expected<Value, RunError> getitem(VM& vm, Value container, Value key) {
    Heap& heap = vm.heap;
    const bool slice = is_kind(key, HeapKind::Slice);
    if (auto text = str_text(vm, container)) {
        // Positions count characters; texts here are indexed through their code points.
        std::vector<size_t> starts;
        for (size_t i = 0; i < text->size(); ++i) {
            if ((static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80) starts.push_back(i);
        }
        const auto length = static_cast<int64_t>(starts.size());
        auto char_at = [&](int64_t i) {
            const size_t end = static_cast<size_t>(i) + 1 < starts.size() ? starts[i + 1] : text->size();
            return text->substr(starts[i], end - starts[i]);
        };
        if (slice) {
            auto r = slice_range(key.entry()->data<Slice>(), length);
            if (!r) return std::unexpected(std::move(r.error()));
            std::string out;
            for (int64_t i = 0, p = r->start; i < r->count; ++i, p += r->step) out += char_at(p);
            return str_value_from_slice(out, heap);
        }
        auto i = index_of(key);
        if (!i) return std::unexpected(type_error_indices(Type::Str, value_type_name(vm, key)));
        int64_t p = *i < 0 ? *i + length : *i;
        if (p < 0 || p >= length) return std::unexpected(index_error("string"));
        return str_value_from_slice(char_at(p), heap);
    }
    if (auto items = sequence_items(container)) {
        const bool is_list = container.entry()->kind() == HeapKind::List;
        const auto length = static_cast<int64_t>(items->size());
        if (slice) {
            auto r = slice_range(key.entry()->data<Slice>(), length);
            if (!r) return std::unexpected(std::move(r.error()));
            std::vector<Value> out;
            out.reserve(r->count);
            for (int64_t i = 0, p = r->start; i < r->count; ++i, p += r->step) out.push_back(share((*items)[p]));
            if (!is_list) return allocate_tuple(out, heap);
            List list;
            list.extend_values(std::move(out));
            return heap.allocate_value(std::move(list));
        }
        auto i = index_of(key);
        if (!i) {
            return std::unexpected(type_error_indices(is_list ? Type::List : Type::Tuple, value_type_name(vm, key)));
        }
        int64_t p = *i < 0 ? *i + length : *i;
        if (p < 0 || p >= length) return std::unexpected(index_error(is_list ? "list" : "tuple"));
        return share((*items)[p]);
    }
    if (is_kind(container, HeapKind::Dict)) {
        auto found = dict_get(vm, container.entry()->data<Dict>(), key);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found) return share(**found);
        auto text = repr(vm, key);
        return std::unexpected(RunError::exc(ExcType::KeyError, text ? *text : std::string("?")));
    }
    if (is_kind(container, HeapKind::Range) && !slice) {
        const Range r = container.entry()->data<Range>();
        auto i = index_of(key);
        if (!i) return std::unexpected(type_error_indices(Type::Range, value_type_name(vm, key)));
        int64_t length = 0;
        if (r.step > 0 && r.start < r.stop) length = (r.stop - r.start - 1) / r.step + 1;
        if (r.step < 0 && r.start > r.stop) length = (r.start - r.stop - 1) / (-r.step) + 1;
        int64_t p = *i < 0 ? *i + length : *i;
        if (p < 0 || p >= length) return std::unexpected(RunError::exc(ExcType::IndexError, "range object index out of range"));
        return Value::integer(r.start + p * r.step);
    }
    if (instance_class(container)) {
        auto r = call_instance_binary_dunder(vm, container, "__getitem__", key);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) return **r;
    }
    return std::unexpected(type_error_not_subscriptable(value_type_name(vm, container)));
}

std::expected<void, RunError> setitem(VM& vm, Value container, Value key, Value value) {
    HeapGuard<Value> k(key, vm.heap);
    HeapGuard<Value> v(value, vm.heap);
    if (is_kind(container, HeapKind::Dict)) {
        return dict_set_item(vm, container.entry()->data<Dict>(), k.take(), v.take());
    }
    if (is_kind(container, HeapKind::List)) {
        List& list = container.entry()->data<List>();
        auto i = index_of(key);
        if (!i) return std::unexpected(type_error_indices(Type::List, value_type_name(vm, key)));
        const auto length = static_cast<int64_t>(list.items.size());
        int64_t p = *i < 0 ? *i + length : *i;
        if (p < 0 || p >= length) {
            return std::unexpected(RunError::exc(ExcType::IndexError, "list assignment index out of range"));
        }
        list.contains_refs |= value.is_ref();
        Value old = std::exchange(list.items[p], v.take());
        vm.release(old);
        return {};
    }
    if (instance_class(container)) {
        auto r = call_instance_binary_dunder(vm, container, "__setitem__", key, value);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) {
            vm.release(**r);
            return {};
        }
    }
    return std::unexpected(type_error_no_item_assignment(value_type_name(vm, container)));
}

// ---- texts ----------------------------------------------------------------------------------------

namespace {

std::expected<std::string, RunError> text_of(VM& vm, Value v, bool as_repr, int depth) {
    if (auto text = builtin_value_text(v, as_repr, vm.heap, vm.interns)) return std::move(*text);
    if (depth > 200) return std::unexpected(RunError::exc(ExcType::RecursionError,
                                                          "maximum recursion depth exceeded while getting the repr of an object"));
    if (!v.is_ref()) {
        if (v.is(ValueKind::Builtin)) return fmt::format("<class '{}'>", type_name_text(v, vm.heap, vm.interns));
        return std::unexpected(RunError::internal(
            fmt::format("the text of a {} value is not available in this build yet", value_type_name(vm, v))));
    }
    HeapEntry* e = v.entry();
    auto join = [&](std::span<const Value> items, std::string_view open, std::string_view close,
                    bool one_comma) -> std::expected<std::string, RunError> {
        std::string out(open);
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            auto t = text_of(vm, items[i], true, depth + 1);
            if (!t) return t;
            out += *t;
        }
        if (one_comma && items.size() == 1) out += ",";
        out += close;
        return out;
    };
    switch (e->kind()) {
        case HeapKind::List:
            return join(e->data<List>().items, "[", "]", false);
        case HeapKind::Tuple:
            return join(e->data<Tuple>().items(), "(", ")", true);
        case HeapKind::Dict: {
            std::string out = "{";
            bool first = true;
            for (const DictEntry& entry : e->data<Dict>().table.entries) {
                if (entry.removed()) continue;
                if (!first) out += ", ";
                first = false;
                auto k = text_of(vm, entry.key, true, depth + 1);
                if (!k) return k;
                auto val = text_of(vm, entry.value, true, depth + 1);
                if (!val) return val;
                out += *k + ": " + *val;
            }
            return out + "}";
        }
        case HeapKind::Set: {
            const Set& set = e->data<Set>();
            if (set.table.live_count() == 0) return std::string("set()");
            std::vector<Value> items;
            for (const SetEntry& entry : set.table.entries) {
                if (!entry.removed()) items.push_back(entry.value);
            }
            return join(items, "{", "}", false);
        }
        case HeapKind::Complex: {
            const Complex& z = e->data<Complex>();
            return types::complex_repr_string(z.real, z.imag);
        }
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            if (r.step == 1) return fmt::format("range({}, {})", r.start, r.stop);
            return fmt::format("range({}, {}, {})", r.start, r.stop, r.step);
        }
        case HeapKind::Exception: {
            const SimpleException& exc = e->data<Exception>().exc;
            if (!as_repr) return exc.arg.value_or("");
            const std::string name(types::exc_type_name(exc.exc_type));
            if (!exc.arg) return name + "()";
            return name + "(" + types::str_repr_string(*exc.arg) + ")";
        }
        case HeapKind::Instance: {
            auto r = call_instance_dunder_str(vm, v, as_repr ? "__repr__" : "__str__");
            if (!r) return std::unexpected(std::move(r.error()));
            if (!*r && !as_repr) return text_of(vm, v, true, depth);
            if (*r) {
                HeapGuard<Value> held(**r, vm.heap);
                return std::string(*str_text(vm, **r));
            }
            return fmt::format("<{} object at {:#x}>", value_type_name(vm, v), 0x1000 + 32 * v.heap_id().value);
        }
        case HeapKind::Class:
            return fmt::format("<class '__main__.{}'>", e->data<Class>().name.view());
        case HeapKind::Module:
            return py_repr_text(vm, v);
        default:
            return std::unexpected(RunError::internal(
                fmt::format("the text of a {} object is not available in this build yet", value_type_name(vm, v))));
    }
}

}  // namespace

std::expected<std::string, RunError> repr(VM& vm, Value v) { return text_of(vm, v, true, 0); }
std::expected<std::string, RunError> str(VM& vm, Value v) { return text_of(vm, v, false, 0); }

}  // namespace orvik::stopgap
