// The operator arms of the builtin sequences: concatenation and repetition of str, bytes, list
// and tuple, list += and *=, equality and ordering of those kinds, and membership in str, bytes,
// list, tuple, dict and set. The arms live here together, so that each type's own module can take
// its arms over in one move.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/strings/percent_format.h"
#include "orvik/strings/search.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

HeapKind ref_kind(Value v) { return v.is_ref() ? v.entry()->kind() : HeapKind::Str; }
bool is_list(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::List; }
bool is_deque(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::Deque; }
// A tuple or a named tuple: both add, repeat and compare as tuples.
bool is_tuple(Value v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::Tuple || v.entry()->kind() == HeapKind::NamedTuple);
}

std::optional<std::string_view> bytes_text(VM& vm, const Value& v) { return bytes_operand_text(vm, v); }
std::optional<std::string_view> str_text(VM& vm, const Value& v) { return str_operand_text(vm, v); }

// The items of a list or tuple, borrowed.
std::span<const Value> items_of(Value v) {
    if (is_list(v)) return v.entry()->data<List>().items;
    if (v.entry()->kind() == HeapKind::NamedTuple) return v.entry()->data<NamedTuple>().items;
    const Tuple& t = v.entry()->data<Tuple>();
    return {t.data(), t.size()};
}

// The memory a result of `bytes` bytes asks for, under the limit; MemoryError without a message
// beyond anything that can be held.
std::optional<RunError> check_result_size(VM& vm, uint64_t bytes) {
    if (bytes >= (uint64_t{1} << 63)) return RunError::exc(ExcType::MemoryError);
    return check_large_estimate(vm.heap, bytes, ResourceTracker::kLargeResultThreshold);
}

Value counted(Value v) {
    if (v.is_ref()) ++v.entry()->refcount;
    return v;
}

Value make_list(VM& vm, std::vector<Value>&& items) {
    List list;
    list.extend_values(std::move(items));
    return vm.heap.allocate_value(std::move(list));
}

Value make_sequence(VM& vm, bool list, std::vector<Value>&& items) {
    if (list) return make_list(vm, std::move(items));
    return allocate_tuple(items, vm.heap);
}

// The bytes a list or tuple result of `n` items asks for: a tuple is copied out of the vector
// its items are gathered in, so both are held at once.
uint64_t sequence_result_bytes(bool list, uint64_t n) { return (list ? 1 : 2) * n * sizeof(Value); }

OperatorResult concat_items(VM& vm, bool list, std::span<const Value> a, std::span<const Value> b) {
    if (auto e = check_result_size(vm, sequence_result_bytes(list, a.size() + b.size()))) return std::unexpected(std::move(*e));
    std::vector<Value> items;
    items.reserve(a.size() + b.size());
    for (const Value& v : a) items.push_back(counted(v));
    for (const Value& v : b) items.push_back(counted(v));
    return make_sequence(vm, list, std::move(items));
}

OperatorResult repeat_items(VM& vm, bool list, std::span<const Value> a, int64_t count) {
    if (count <= 0 || a.empty()) return make_sequence(vm, list, {});
    const uint64_t n = static_cast<uint64_t>(count);
    if (n > (uint64_t{1} << 59) / a.size()) return std::unexpected(RunError::exc(ExcType::MemoryError));
    if (auto e = check_result_size(vm, sequence_result_bytes(list, n * a.size()))) return std::unexpected(std::move(*e));
    std::vector<Value> items;
    items.reserve(n * a.size());
    const bool refs = std::any_of(a.begin(), a.end(), [](const Value& v) { return v.is_ref(); });
    // One item's copies are taken from a block of up to 64 made once: filling the list straight
    // from the one value made the compiler rebuild it on the stack for every copy.
    alignas(Value) std::byte pattern_bytes[64 * sizeof(Value)];
    const Value* const pattern = reinterpret_cast<const Value*>(pattern_bytes);
    if (a.size() == 1)
        for (uint64_t k = 0; k < std::min<uint64_t>(n, 64); ++k)
            std::memcpy(pattern_bytes + k * sizeof(Value), &a[0], sizeof(Value));
    // The copies go in blocks that end before every 64th copy, where the time is checked.
    for (uint64_t k = 0; k < n;) {
        if ((k & 63) == 63) {
            if (auto e = vm.heap.tracker().check_time()) {
                for (const Value& v : items) vm.heap.release(v);
                return std::unexpected(resource_error_into_exception(*e));
            }
        }
        const uint64_t block = std::min(n, (k + 1) | 63) - k;
        if (a.size() == 1) {
            items.insert(items.end(), pattern, pattern + block);
        } else {
            for (uint64_t r = 0; r < block; ++r) items.insert(items.end(), a.begin(), a.end());
        }
        if (refs)
            for (const Value& v : a)
                if (v.is_ref()) v.entry()->refcount += block;
        k += block;
    }
    if (!list) return allocate_tuple(items, vm.heap);
    // The flag is known: the new list's items need no second pass.
    List result;
    result.items = std::move(items);
    result.contains_refs = refs;
    return vm.heap.allocate_value(std::move(result));
}

OperatorResult repeat_text(VM& vm, std::string_view text, int64_t count, bool bytes) {
    if (count <= 0 || text.empty()) {
        if (bytes) return vm.heap.allocate_value(Bytes{});
        return str_value_from_slice({}, vm.heap);
    }
    const uint64_t n = static_cast<uint64_t>(count);
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / text.size())
        return std::unexpected(RunError::exc(ExcType::OverflowError,
                                             bytes ? "repeated bytes are too long" : "repeated string is too long"));
    if (auto e = check_result_size(vm, n * text.size())) return std::unexpected(std::move(*e));
    // The text once, then the filled part copied onto the end again and again (log2 copies).
    const uint64_t total = n * text.size();
    std::string out;
    out.resize(total);
    std::memcpy(out.data(), text.data(), text.size());
    for (uint64_t filled = text.size(); filled < total;) {
        const uint64_t chunk = std::min(filled, total - filled);
        std::memcpy(out.data() + filled, out.data(), chunk);
        filled += chunk;
    }
    if (bytes) return vm.heap.allocate_value(Bytes{std::move(out), 0});
    return str_value_from_string(std::move(out), vm.heap, text_is_ascii(text) ? AsciiHint::Yes : AsciiHint::No);
}

OpOutcome lift(OperatorResult r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(*r);
}

// self * count, for a repeatable self.
OpOutcome repeat(VM& vm, Value self, Value other) {
    const bool text = str_text(vm, self) || bytes_text(vm, self);
    if (!text && !is_list(self) && !is_tuple(self) && !is_deque(self)) return op_unsupported();
    auto count = repeat_count(vm, other);
    if (!count) return op_unsupported();
    if (!*count) return std::unexpected(std::move(count->error()));
    if (is_deque(self)) return lift(deque_repeat(vm, self, **count));
    if (auto t = str_text(vm, self)) return lift(repeat_text(vm, *t, **count, false));
    if (auto t = bytes_text(vm, self)) return lift(repeat_text(vm, *t, **count, true));
    return lift(repeat_items(vm, is_list(self), items_of(self), **count));
}

// The i-th items of two sequences as new references, or none once either is shorter: the items
// are read again at every step, since an element's __eq__ or __lt__ may change a list.
std::optional<std::pair<Value, Value>> item_pair(Value a, Value b, size_t i) {
    const std::span<const Value> x = items_of(a), y = items_of(b);
    if (i >= x.size() || i >= y.size()) return std::nullopt;
    return std::pair<Value, Value>(counted(x[i]), counted(y[i]));
}

// Lexicographic comparison of two sequences: the first pair that is not equal decides.
std::expected<std::partial_ordering, RunError> compare_items(VM& vm, Value a, Value b) {
    for (size_t i = 0;; ++i) {
        const std::optional<std::pair<Value, Value>> pair = item_pair(a, b, i);
        if (!pair) break;
        HeapGuard<Value> x(pair->first, vm.heap), y(pair->second, vm.heap);
        auto eq = py_eq_bool(vm, x.get(), y.get());
        if (!eq) return std::unexpected(std::move(eq.error()));
        if (*eq) continue;
        auto lt = compare_ordering(vm, CmpOp::Lt, x.get(), y.get());
        if (!lt) return std::unexpected(std::move(lt.error()));
        if (*lt) return std::partial_ordering::less;
        return std::partial_ordering::greater;
    }
    return items_of(a).size() <=> items_of(b).size();
}

}  // namespace

bool is_repeatable_sequence(Value v) {
    if (v.is_inline_string() || v.is(ValueKind::InternString) || v.is(ValueKind::InternBytes)) return true;
    if (!v.is_ref()) return false;
    switch (v.entry()->kind()) {
        case HeapKind::Str:
        case HeapKind::Bytes:
        case HeapKind::List:
        case HeapKind::Tuple:
        case HeapKind::NamedTuple:
        case HeapKind::Deque: return true;
        default: return false;
    }
}

std::optional<std::expected<int64_t, RunError>> repeat_count(VM& vm, Value v) {
    switch (v.kind()) {
        case ValueKind::Bool: return v.as_bool() ? 1 : 0;
        case ValueKind::Int: return std::max<int64_t>(v.as_int(), 0);
        default: break;
    }
    if (v.is_ref() && v.entry()->kind() == HeapKind::Instance) {
        // An instance counts through its __index__; without one it is no count.
        DunderResult index = call_instance_dunder_int(vm, v, "__index__");
        if (!index) return std::unexpected(std::move(index.error()));
        if (!*index) return std::nullopt;
        const Value count = **index;
        if (count.is_int()) return std::max<int64_t>(count.as_int(), 0);
        vm.heap.release(count);
        return std::unexpected(RunError::exc(
            ExcType::OverflowError, fmt::format("cannot fit '{}' into an index-sized integer", type_name_text(v, vm.heap, vm.interns))));
    }
    std::optional<Number> n = number_of(vm, v);
    if (!n || n->kind != Number::Kind::Big) return std::nullopt;
    // A count beyond the index range, of either sign.
    return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot fit 'int' into an index-sized integer"));
}

OpOutcome sequence_forward(VM& vm, BinaryOp op, Value self, Value other) {
    if (op == BinaryOp::Mul) return repeat(vm, self, other);
    if (op == BinaryOp::Mod) {
        // printf-style formatting of a str or a bytes format.
        if (auto format = str_text(vm, self)) return lift(percent_format_str(vm, *format, other));
        if (auto format = bytes_text(vm, self)) return lift(percent_format_bytes(vm, *format, other));
        return op_unsupported();
    }
    if (op != BinaryOp::Add) return op_unsupported();
    if (auto a = str_text(vm, self)) {
        auto b = str_text(vm, other);
        if (!b) return op_unsupported();
        if (b->empty()) return op_ok(counted(self));
        if (a->empty()) return op_ok(counted(other));
        if (auto e = check_result_size(vm, a->size() + b->size())) return std::unexpected(std::move(*e));
        std::string joined;
        joined.reserve(a->size() + b->size());
        joined.append(*a).append(*b);
        return op_ok(str_value_from_string(std::move(joined), vm.heap));
    }
    if (auto a = bytes_text(vm, self)) {
        auto b = bytes_text(vm, other);
        if (!b) return op_unsupported();
        if (auto e = check_result_size(vm, a->size() + b->size())) return std::unexpected(std::move(*e));
        std::string joined;
        joined.reserve(a->size() + b->size());
        joined.append(*a).append(*b);
        return op_ok(vm.heap.allocate_value(Bytes{std::move(joined), 0}));
    }
    if ((is_list(self) && is_list(other)) || (is_tuple(self) && is_tuple(other)))
        return lift(concat_items(vm, is_list(self), items_of(self), items_of(other)));
    if (is_deque(self) && is_deque(other)) return lift(deque_concat(vm, self, other));
    return op_unsupported();
}

OpOutcome sequence_reflected(VM& vm, BinaryOp op, Value self, Value other) {
    // count * sequence: the integer declines, the sequence repeats.
    if (op == BinaryOp::Mul) return repeat(vm, self, other);
    return op_unsupported();
}

std::expected<bool, RunError> sequence_inplace(VM& vm, BinaryOp op, Value& lhs, Value rhs) {
    if (is_deque(lhs)) {
        if (op == BinaryOp::Mul) return deque_inplace_repeat(vm, lhs, rhs);
        if (op != BinaryOp::Add) return false;
        if (auto extended = deque_extend(vm, lhs, rhs, false); !extended) return std::unexpected(std::move(extended.error()));
        return true;
    }
    if (!is_list(lhs)) return false;
    List& list = lhs.entry()->data<List>();
    if (op == BinaryOp::Add) {
        if (!is_list(rhs) && !is_tuple(rhs)) {
            // Any other iterable extends the list as list.extend does.
            if (!is_iterable(vm, rhs)) return false;
            auto collected = collect_iterable(vm, rhs);
            if (!collected) return std::unexpected(std::move(collected.error()));
            lhs.entry()->data<List>().extend_values(std::move(*collected));
            return true;
        }
        // Copies first: `L += L` reads the items it appends.
        const std::span<const Value> items = items_of(rhs);
        // The copies, and the list's grown buffer while its old one is still held.
        const uint64_t grown = list.items.size() + items.size() > list.items.capacity()
                                   ? std::max(list.items.size() + items.size(), 2 * list.items.capacity())
                                   : 0;
        if (auto e = check_result_size(vm, (items.size() + grown) * sizeof(Value))) return std::unexpected(std::move(*e));
        std::vector<Value> copies;
        copies.reserve(items.size());
        for (const Value& v : items) copies.push_back(counted(v));
        list.extend_values(std::move(copies));
        return true;
    }
    if (op == BinaryOp::Mul) {
        auto count = repeat_count(vm, rhs);
        if (!count) return false;
        if (!*count) return std::unexpected(std::move(count->error()));
        auto repeated = repeat_items(vm, true, list.items, **count);
        if (!repeated) return std::unexpected(std::move(repeated.error()));
        // The repetition's items replace the list's own, in the same object.
        List& fresh = repeated->entry()->data<List>();
        std::swap(list.items, fresh.items);
        std::swap(list.contains_refs, fresh.contains_refs);
        vm.heap.release(*repeated);
        return true;
    }
    return false;
}

std::optional<std::expected<bool, RunError>> sequence_equal(VM& vm, Value a, Value b) {
    if (auto x = str_text(vm, a)) {
        auto y = str_text(vm, b);
        if (!y) return std::nullopt;
        return *x == *y;
    }
    if (auto x = bytes_text(vm, a)) {
        auto y = bytes_text(vm, b);
        if (!y) return std::nullopt;
        return *x == *y;
    }
    if ((is_list(a) && is_list(b)) || (is_tuple(a) && is_tuple(b))) {
        if (items_of(a).size() != items_of(b).size()) return false;
        for (size_t i = 0;; ++i) {
            const std::optional<std::pair<Value, Value>> pair = item_pair(a, b, i);
            if (!pair) break;
            HeapGuard<Value> x(pair->first, vm.heap), y(pair->second, vm.heap);
            auto eq = py_eq_bool(vm, x.get(), y.get());
            if (!eq || !*eq) return eq;
        }
        // An element's __eq__ may have changed a length meanwhile.
        return items_of(a).size() == items_of(b).size();
    }
    if (is_deque(a) && is_deque(b)) return deque_equal(vm, a, b);
    return std::nullopt;
}

std::optional<std::expected<std::partial_ordering, RunError>> sequence_order(VM& vm, Value a, Value b) {
    if (auto x = str_text(vm, a)) {
        auto y = str_text(vm, b);
        if (!y) return std::nullopt;
        // UTF-8 byte order is code point order.
        return x->compare(*y) <=> 0;
    }
    if (auto x = bytes_text(vm, a)) {
        auto y = bytes_text(vm, b);
        if (!y) return std::nullopt;
        return x->compare(*y) <=> 0;
    }
    if ((is_list(a) && is_list(b)) || (is_tuple(a) && is_tuple(b))) return compare_items(vm, a, b);
    if (is_deque(a) && is_deque(b)) return deque_order(vm, a, b);
    return std::nullopt;
}

std::optional<std::expected<bool, RunError>> sequence_contains(VM& vm, Value container, Value item) {
    if (auto text = str_text(vm, container)) {
        auto needle = str_text(vm, item);
        if (!needle)
            return std::unexpected(RunError::exc(
                ExcType::TypeError,
                fmt::format("'in <string>' requires string as left operand, not {}", type_name_text(item, vm.heap, vm.interns))));
        return text_find(*text, *needle) != std::string_view::npos;
    }
    if (auto text = bytes_text(vm, container)) {
        if (auto needle = bytes_text(vm, item)) return text_find(*text, *needle) != std::string_view::npos;
        if (item.is_int() && item.as_int() >= 0 && item.as_int() < 256)
            return text->find(static_cast<char>(item.as_int())) != std::string_view::npos;
        if (item.is_int()) return std::unexpected(RunError::exc(ExcType::ValueError, "byte must be in range(0, 256)"));
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("a bytes-like object is required, not '{}'", type_name_text(item, vm.heap, vm.interns))));
    }
    if (!container.is_ref()) return std::nullopt;
    const auto scan = [&](auto&& each) -> std::expected<bool, RunError> { return each(); };
    switch (ref_kind(container)) {
        case HeapKind::List:
        case HeapKind::Tuple:
        case HeapKind::NamedTuple:
            return scan([&]() -> std::expected<bool, RunError> {
                // The items are read by index: an __eq__ may change the list.
                for (size_t i = 0;; ++i) {
                    const std::span<const Value> items = items_of(container);
                    if (i >= items.size()) return false;
                    const Value v = counted(items[i]);
                    auto eq = py_eq_bool(vm, v, item);
                    vm.heap.release(v);
                    if (!eq || *eq) return eq;
                }
            });
        case HeapKind::Deque: return deque_contains(vm, container, item);
        default: return std::nullopt;
    }
}

}  // namespace orvik
