#include "orvik/containers/deque_ops.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/method_args.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/deque.h"
#include "orvik/types/iterators.h"
#include "orvik/types/range.h"

namespace orvik {

namespace {

using P = NativeParam;

constexpr std::string_view kTypeName = "collections.deque";

Deque& deque_of(const Value& v) {
    Deque* d = v.is_ref() ? v.entry()->data_if<Deque>() : nullptr;
    if (!d) ORVIK_UNREACHABLE("a deque operation is given a deque");
    return *d;
}

RunError mutated_error(ExcType type) { return RunError::exc(type, "deque mutated during iteration"); }

// The values a binder handed over, released on every way out.
struct Bound {
    NativeArgValues values;
    Heap& heap;
    ~Bound() {
        for (std::optional<Value>& v : values)
            if (v) heap.release(*v);
    }
};

// An index argument (insert, rotate): OverflowError beyond 64 bits.
std::expected<int64_t, RunError> index_argument(VM& vm, const Value& v) {
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                        return std::unexpected(overflow_error_ssize_t());
                    });
}

// A start or stop of index(): big values clamped; no index is the slice-index TypeError.
std::expected<int64_t, RunError> bound_argument(VM& vm, const Value& v) {
    if (!v.is_none()) {
        auto n = py_index_saturating(v, vm.heap, vm.interns, instance_index_hook(vm));
        if (n || !n.error().is_catchable() || n.error().exc_type() != ExcType::TypeError) return n;
    }
    return std::unexpected(
        RunError::exc(ExcType::TypeError, "slice indices must be integers or have an __index__ method"));
}

// The position of a subscript: no slices, integers through __index__, negative from the end.
std::expected<uint64_t, RunError> subscript_position(VM& vm, const Value& deque, const Value& key) {
    if (key.is_ref() && key.entry()->kind() == HeapKind::Slice) return std::unexpected(type_error_sequence_index("slice"));
    auto index = py_index_impl(key, vm.heap, instance_index_hook(vm));
    if (!index) return std::unexpected(std::move(index.error()));
    if (!*index) return std::unexpected(type_error_sequence_index(type_name_text(key, vm.heap, vm.interns)));
    HeapGuard<Value> held(**index, vm.heap);
    int64_t i = 0;
    if (held->is_int()) {
        i = held->as_int();
    } else if (held->is(ValueKind::Bool)) {
        i = held->as_bool() ? 1 : 0;
    } else {
        return std::unexpected(index_error_cannot_fit_index());
    }
    const auto len = static_cast<int64_t>(deque_of(deque).len);
    if (i < 0) i += len;
    if (i < 0 || i >= len) return std::unexpected(RunError::exc(ExcType::IndexError, "deque index out of range"));
    return static_cast<uint64_t>(i);
}

// One push at either end with the growth check, the state step and the eviction at maxlen.
std::expected<void, RunError> push(VM& vm, Deque& d, Value v, bool left) {
    if (d.len == d.buffer.size()) {
        if (auto checked = check_value_vec_growth(vm.heap, d.len, d.buffer.size(), v); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
    }
    d.contains_refs |= v.is_ref();
    if (left) {
        d.push_front(v);
    } else {
        d.push_back(v);
    }
    ++d.state;
    if (d.maxlen && d.len > *d.maxlen) vm.heap.release(left ? d.pop_back() : d.pop_front());
    return {};
}

// Removes item `p` (the later ones move down) and hands it back.
Value take_at(Deque& d, uint64_t p) {
    const Value v = d.at(p);
    if (p < d.len - p) {
        for (uint64_t i = p; i > 0; --i) d.at(i) = d.at(i - 1);
        d.head = (d.head + 1) % d.buffer.size();
    } else {
        for (uint64_t i = p; i + 1 < d.len; ++i) d.at(i) = d.at(i + 1);
    }
    --d.len;
    return v;
}

// Whether item `i` equals `x` (identity first); `needle_first` orders the comparison as `in` does.
std::expected<bool, RunError> item_equals(VM& vm, const Value& deque, uint64_t i, const Value& x, bool needle_first) {
    HeapGuard<Value> item(clone_value(deque_of(deque).at(i), vm.heap), vm.heap);
    if (is_identical(item.get(), x)) return true;
    return needle_first ? py_eq_bool(vm, x, item.get()) : py_eq_bool(vm, item.get(), x);
}

// The walk of count, index and remove from `start` below `stop`: `on_equal(i)` answers whether
// the walk stops. A change of the deque is the `mutated` error (checked after each comparison).
template <class OnEqual>
std::expected<void, RunError> walk(VM& vm, const Value& deque, const Value& x, uint64_t start, uint64_t stop,
                                   ExcType mutated, bool check_before_equal, OnEqual&& on_equal) {
    const uint64_t state = deque_of(deque).state;
    for (uint64_t i = start; i < stop; ++i) {
        auto equal = item_equals(vm, deque, i, x, false);
        if (!equal) return std::unexpected(std::move(equal.error()));
        const bool changed = deque_of(deque).state != state;
        if (changed && (check_before_equal || !*equal)) return std::unexpected(mutated_error(mutated));
        if (*equal && on_equal(i)) return {};
    }
    return {};
}

std::expected<Value, RunError> allocate(VM& vm, std::vector<Value>&& items, std::optional<uint64_t> maxlen) {
    Deque d;
    d.maxlen = maxlen;
    if (maxlen && items.size() > *maxlen) {
        const size_t drop = items.size() - static_cast<size_t>(*maxlen);
        for (size_t i = 0; i < drop; ++i) vm.heap.release(items[i]);
        items.erase(items.begin(), items.begin() + static_cast<ptrdiff_t>(drop));
    }
    for (const Value& v : items) d.contains_refs |= v.is_ref();
    d.assign(std::move(items));
    return vm.heap.allocate_value(std::move(d));
}

// The items of the deque, cloned, after the memory check.
std::expected<std::vector<Value>, RunError> cloned_items(VM& vm, const Deque& d) {
    if (auto violation = vm.heap.tracker().check_memory(d.len * sizeof(Value))) {
        return std::unexpected(resource_error_into_exception(*violation));
    }
    std::vector<Value> out;
    out.reserve(d.len);
    for (uint64_t i = 0; i < d.len; ++i) out.push_back(clone_value(d.at(i), vm.heap));
    return out;
}

// `count` copies of `items` (borrowed), of which a bounded deque keeps the last maxlen.
std::expected<std::vector<Value>, RunError> repeated(VM& vm, const std::vector<Value>& items, int64_t count,
                                                     std::optional<uint64_t> maxlen) {
    std::vector<Value> out;
    if (count <= 0 || items.empty()) return out;
    const uint64_t n = static_cast<uint64_t>(count);
    const uint64_t total_cap = maxlen ? *maxlen : UINT64_MAX;
    if (!maxlen && n > (uint64_t{1} << 59) / items.size()) return std::unexpected(RunError::exc(ExcType::MemoryError));
    const uint64_t total = std::min(n > UINT64_MAX / items.size() ? UINT64_MAX : n * items.size(), total_cap);
    if (auto violation = vm.heap.tracker().check_memory(total * sizeof(Value))) {
        return std::unexpected(resource_error_into_exception(*violation));
    }
    out.reserve(total);
    // The kept items are the last `total` of the repetition.
    const uint64_t size = items.size();
    const uint64_t first = (size - total % size) % size;
    for (uint64_t k = 0; k < total; ++k) {
        if ((k & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time()) {
                for (const Value& v : out) vm.heap.release(v);
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        out.push_back(clone_value(items[(first + k) % size], vm.heap));
    }
    return out;
}

std::expected<Value, RunError> deque_index_method(VM& vm, const Value& deque, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "index", ArgErrorStyle::Builtin, {P::positional("value", true), P::positional("start", false), P::positional("stop", false)});
    if (args.is_empty()) return std::unexpected(type_error_at_least_args("index", 1, 0));
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    Bound held{std::move(*bound), vm.heap};
    if (!held.values[0]) return std::unexpected(missing_argument_error(signature, 0));
    const auto len = static_cast<int64_t>(deque_of(deque).len);
    auto normalise = [&](int64_t i) { return i < 0 ? std::max<int64_t>(i + len, 0) : std::min(i, len); };
    int64_t start = 0, stop = len;
    if (held.values[1]) {
        auto b = bound_argument(vm, *held.values[1]);
        if (!b) return std::unexpected(std::move(b.error()));
        start = normalise(*b);
    }
    if (held.values[2]) {
        auto b = bound_argument(vm, *held.values[2]);
        if (!b) return std::unexpected(std::move(b.error()));
        stop = normalise(*b);
    }
    // The bounds' __index__ may have changed the deque.
    stop = std::min<int64_t>(stop, static_cast<int64_t>(deque_of(deque).len));
    std::optional<uint64_t> found;
    auto walked = walk(vm, deque, *held.values[0], static_cast<uint64_t>(start), static_cast<uint64_t>(std::max(stop, start)),
                       ExcType::RuntimeError, false, [&](uint64_t i) {
                           found = i;
                           return true;
                       });
    if (!walked) return std::unexpected(std::move(walked.error()));
    if (!found) return std::unexpected(RunError::exc(ExcType::ValueError, "deque.index(x): x not in deque"));
    return Value::integer(static_cast<int64_t>(*found));
}

std::expected<Value, RunError> deque_insert(VM& vm, const Value& deque, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "insert", ArgErrorStyle::Builtin, {P::positional_only("index", true), P::positional_only("item", true)});
    Value index = Value::none(), item = Value::none();
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        index = two->a;
        item = two->b;
        args.form = args::Empty{};
    } else {
        auto bound = bind_native_values(signature, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
        Bound held{std::move(*bound), vm.heap};
        for (size_t i = 0; i < 2; ++i)
            if (!held.values[i]) return std::unexpected(missing_argument_error(signature, i));
        index = *std::exchange(held.values[0], std::nullopt);
        item = *std::exchange(held.values[1], std::nullopt);
    }
    HeapGuard<Value> held_index(index, vm.heap);
    HeapGuard<Value> held_item(item, vm.heap);
    {
        const Deque& d = deque_of(deque);
        if (d.maxlen && d.len >= *d.maxlen) {
            return std::unexpected(RunError::exc(ExcType::IndexError, "deque already at its maximum size"));
        }
    }
    auto i = index_argument(vm, held_index.get());
    if (!i) return std::unexpected(std::move(i.error()));
    Deque& d = deque_of(deque);
    if (d.len == d.buffer.size()) {
        if (auto checked = check_value_vec_growth(vm.heap, d.len, d.buffer.size(), Value::none()); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
    }
    const auto len = static_cast<int64_t>(d.len);
    const auto p = static_cast<uint64_t>(*i < 0 ? std::max<int64_t>(*i + len, 0) : std::min(*i, len));
    const Value v = held_item.take();
    d.contains_refs |= v.is_ref();
    // The shorter side moves: room at the front and the earlier items move down one place, or
    // room at the end and the later items move up one place (insert(0, x) is as cheap as
    // appendleft).
    if (p < d.len / 2) {
        d.push_front(Value::none());
        for (uint64_t k = 0; k < p; ++k) d.at(k) = d.at(k + 1);
    } else {
        d.push_back(Value::none());
        for (uint64_t k = d.len - 1; k > p; --k) d.at(k) = d.at(k - 1);
    }
    d.at(p) = v;
    ++d.state;
    return Value::none();
}

std::expected<Value, RunError> deque_rotate(VM& vm, const Value& deque, ArgValues&& args) {
    static const NativeSignature signature =
        NativeSignature::make("rotate", ArgErrorStyle::Builtin, {P::positional("n", false)});
    int64_t n = 1;
    if (!args.is_empty()) {
        std::optional<Value> given;
        if (auto* one = std::get_if<args::One>(&args.form)) {
            given = one->a;
            args.form = args::Empty{};
        } else {
            auto bound = bind_native_values(signature, std::move(args), vm);
            if (!bound) return std::unexpected(std::move(bound.error()));
            given = std::exchange((*bound)[0], std::nullopt);
        }
        if (given) {
            HeapGuard<Value> held(*given, vm.heap);
            auto i = index_argument(vm, held.get());
            if (!i) return std::unexpected(std::move(i.error()));
            n = *i;
        }
    }
    Deque& d = deque_of(deque);
    if (d.len < 2) return Value::none();
    ++d.state;
    const auto len = static_cast<int64_t>(d.len);
    const int64_t k = ((n % len) + len) % len;
    if (k <= len - k) {
        for (int64_t s = 0; s < k; ++s) d.push_front(d.pop_back());
    } else {
        for (int64_t s = 0; s < len - k; ++s) d.push_back(d.pop_front());
    }
    return Value::none();
}

}  // namespace

std::expected<Value, RunError> deque_new(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "deque", ArgErrorStyle::Builtin, {P::positional("iterable", false), P::positional("maxlen", false)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    Bound held{std::move(*bound), vm.heap};
    std::optional<uint64_t> maxlen;
    if (held.values[1] && !held.values[1]->is_none()) {
        const Value m = *held.values[1];
        int64_t bound_value = 0;
        if (m.is_int()) {
            bound_value = m.as_int();
        } else if (m.is(ValueKind::Bool)) {
            bound_value = m.as_bool() ? 1 : 0;
        } else {
            auto i = py_index(m, vm.heap, vm.interns, instance_index_hook(vm),
                              [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                                  return std::unexpected(overflow_error_ssize_t());
                              });
            if (!i) {
                if (i.error().is_catchable() && i.error().exc_type() == ExcType::TypeError) {
                    return std::unexpected(RunError::exc(ExcType::TypeError, "an integer is required"));
                }
                return std::unexpected(std::move(i.error()));
            }
            bound_value = *i;
        }
        if (bound_value < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "maxlen must be non-negative"));
        maxlen = static_cast<uint64_t>(bound_value);
    }
    std::vector<Value> items;
    if (held.values[0]) {
        auto collected = collect_iterable(vm, *held.values[0]);
        if (!collected) return std::unexpected(std::move(collected.error()));
        items = std::move(*collected);
    }
    return allocate(vm, std::move(items), maxlen);
}

std::expected<Value, RunError> call_deque_method(const Value& deque, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    const std::string_view name = key.as_str(vm.interns);
    const std::string qualified = fmt::format("deque.{}", name);
    if (name == "append" || name == "appendleft") {
        auto x = take_one_arg(std::move(args), qualified, heap);
        if (!x) return std::unexpected(std::move(x.error()));
        auto pushed = push(vm, deque_of(deque), *x, name == "appendleft");
        if (!pushed) return std::unexpected(std::move(pushed.error()));
        return Value::none();
    }
    if (name == "extend" || name == "extendleft") {
        auto x = take_one_arg(std::move(args), qualified, heap);
        if (!x) return std::unexpected(std::move(x.error()));
        HeapGuard<Value> held(*x, heap);
        auto extended = deque_extend(vm, deque, held.get(), name == "extendleft");
        if (!extended) return std::unexpected(std::move(extended.error()));
        return Value::none();
    }
    if (name == "count" || name == "remove") {
        auto x = take_one_arg(std::move(args), qualified, heap);
        if (!x) return std::unexpected(std::move(x.error()));
        HeapGuard<Value> held(*x, heap);
        const uint64_t len = deque_of(deque).len;
        if (name == "count") {
            int64_t count = 0;
            auto walked = walk(vm, deque, held.get(), 0, len, ExcType::RuntimeError, true, [&](uint64_t) {
                ++count;
                return false;
            });
            if (!walked) return std::unexpected(std::move(walked.error()));
            return Value::integer(count);
        }
        std::optional<uint64_t> found;
        auto walked = walk(vm, deque, held.get(), 0, len, ExcType::IndexError, true, [&](uint64_t i) {
            found = i;
            return true;
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        if (!found) return std::unexpected(RunError::exc(ExcType::ValueError, "deque.remove(x): x not in deque"));
        Deque& d = deque_of(deque);
        ++d.state;
        heap.release(take_at(d, *found));
        return Value::none();
    }
    if (name == "index") return deque_index_method(vm, deque, std::move(args));
    if (name == "insert") return deque_insert(vm, deque, std::move(args));
    if (name == "rotate") return deque_rotate(vm, deque, std::move(args));
    if (name == "clear" || name == "copy" || name == "pop" || name == "popleft" || name == "reverse") {
        if (auto none = std::move(args).check_no_args(qualified, heap); !none) return std::unexpected(std::move(none.error()));
        Deque& d = deque_of(deque);
        if (name == "pop" || name == "popleft") {
            if (d.len == 0) return std::unexpected(RunError::exc(ExcType::IndexError, "pop from an empty deque"));
            ++d.state;
            return name == "pop" ? d.pop_back() : d.pop_front();
        }
        if (name == "clear") {
            if (d.len == 0) return Value::none();
            ++d.state;
            std::vector<Value> items = d.items();
            d.len = 0;
            d.head = 0;
            for (const Value& v : items) heap.release(v);
            return Value::none();
        }
        if (name == "reverse") {
            for (uint64_t i = 0, j = d.len; i + 1 < j; ++i, --j) std::swap(d.at(i), d.at(j - 1));
            return Value::none();
        }
        auto items = cloned_items(vm, d);
        if (!items) return std::unexpected(std::move(items.error()));
        return allocate(vm, std::move(*items), d.maxlen);
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute(kTypeName, name));
}

std::optional<Value> deque_getattr(const Value& deque, std::string_view name) {
    if (name != "maxlen") return std::nullopt;
    const std::optional<uint64_t> maxlen = deque_of(deque).maxlen;
    return maxlen ? Value::integer(static_cast<int64_t>(*maxlen)) : Value::none();
}

std::expected<Value, RunError> deque_getitem(VM& vm, const Value& deque, const Value& key) {
    auto p = subscript_position(vm, deque, key);
    if (!p) return std::unexpected(std::move(p.error()));
    return clone_value(deque_of(deque).at(*p), vm.heap);
}

std::expected<void, RunError> deque_setitem(VM& vm, const Value& deque, Value key, Value value) {
    HeapGuard<Value> k(key, vm.heap);
    HeapGuard<Value> v(value, vm.heap);
    auto p = subscript_position(vm, deque, k.get());
    if (!p) return std::unexpected(std::move(p.error()));
    Deque& d = deque_of(deque);
    d.contains_refs |= value.is_ref();
    vm.heap.release(std::exchange(d.at(*p), v.take()));
    return {};
}

std::expected<void, RunError> deque_delitem(VM& vm, const Value& deque, const Value& key) {
    auto p = subscript_position(vm, deque, key);
    if (!p) return std::unexpected(std::move(p.error()));
    Deque& d = deque_of(deque);
    ++d.state;
    vm.heap.release(take_at(d, *p));
    return {};
}

std::expected<bool, RunError> deque_contains(VM& vm, const Value& deque, const Value& x) {
    const uint64_t state = deque_of(deque).state;
    const uint64_t len = deque_of(deque).len;
    for (uint64_t i = 0; i < len; ++i) {
        auto equal = item_equals(vm, deque, i, x, true);
        if (!equal) return std::unexpected(std::move(equal.error()));
        if (*equal) return true;
        if (deque_of(deque).state != state) return std::unexpected(mutated_error(ExcType::RuntimeError));
    }
    return false;
}

std::expected<void, RunError> deque_append(VM& vm, const Value& deque, Value v) {
    return push(vm, deque_of(deque), v, false);
}

std::expected<void, RunError> deque_extend(VM& vm, const Value& deque, const Value& iterable, bool left) {
    std::vector<Value> items;
    if (iterable.is_ref() && iterable.entry() == deque.entry()) {
        auto copies = cloned_items(vm, deque_of(deque));
        if (!copies) return std::unexpected(std::move(copies.error()));
        items = std::move(*copies);
    } else {
        auto iterator = py_iter(vm, iterable);
        if (!iterator) return std::unexpected(std::move(iterator.error()));
        HeapGuard<Value> it(*iterator, vm.heap);
        for (uint64_t k = 0;; ++k) {
            if ((k & 63) == 63) {
                if (auto violation = vm.heap.tracker().check_time()) {
                    return std::unexpected(resource_error_into_exception(*violation));
                }
            }
            auto next = py_iter_next(vm, it.get());
            if (!next) return std::unexpected(std::move(next.error()));
            if (!*next) return {};
            auto pushed = push(vm, deque_of(deque), **next, left);
            if (!pushed) return std::unexpected(std::move(pushed.error()));
        }
    }
    HeapGuard<std::vector<Value>> held(std::move(items), vm.heap);
    for (Value& v : held.get()) {
        const Value item = std::exchange(v, Value::none());
        auto pushed = push(vm, deque_of(deque), item, left);
        if (!pushed) return std::unexpected(std::move(pushed.error()));
    }
    return {};
}

std::expected<bool, RunError> deque_inplace_repeat(VM& vm, const Value& deque, const Value& count) {
    std::optional<std::expected<int64_t, RunError>> n = repeat_count(vm, count);
    if (!n) return false;
    if (!*n) return std::unexpected(std::move(n->error()));
    Deque& d = deque_of(deque);
    if (**n == 1 || d.len == 0) return true;
    const std::vector<Value> items = d.items();
    auto built = repeated(vm, items, **n, d.maxlen);
    if (!built) return std::unexpected(std::move(built.error()));
    Deque& same = deque_of(deque);
    const std::vector<Value> old = same.items();
    same.contains_refs = false;
    for (const Value& v : *built) same.contains_refs |= v.is_ref();
    same.assign(std::move(*built));
    ++same.state;
    for (const Value& v : old) vm.heap.release(v);
    return true;
}

std::expected<Value, RunError> deque_concat(VM& vm, const Value& a, const Value& b) {
    auto left = cloned_items(vm, deque_of(a));
    if (!left) return std::unexpected(std::move(left.error()));
    HeapGuard<std::vector<Value>> items(std::move(*left), vm.heap);
    auto right = cloned_items(vm, deque_of(b));
    if (!right) return std::unexpected(std::move(right.error()));
    items->insert(items->end(), right->begin(), right->end());
    return allocate(vm, std::exchange(items.get(), {}), deque_of(a).maxlen);
}

std::expected<Value, RunError> deque_repeat(VM& vm, const Value& deque, int64_t count) {
    const Deque& d = deque_of(deque);
    auto built = repeated(vm, d.items(), count, d.maxlen);
    if (!built) return std::unexpected(std::move(built.error()));
    return allocate(vm, std::move(*built), d.maxlen);
}

std::expected<bool, RunError> deque_equal(VM& vm, const Value& a, const Value& b) {
    if (deque_of(a).len != deque_of(b).len) return false;
    for (uint64_t i = 0;; ++i) {
        const Deque& x = deque_of(a);
        const Deque& y = deque_of(b);
        if (i >= x.len || i >= y.len) return x.len == y.len;
        HeapGuard<Value> p(clone_value(x.at(i), vm.heap), vm.heap), q(clone_value(y.at(i), vm.heap), vm.heap);
        if (is_identical(p.get(), q.get())) continue;
        auto eq = py_eq_bool(vm, p.get(), q.get());
        if (!eq || !*eq) return eq;
    }
}

std::expected<std::partial_ordering, RunError> deque_order(VM& vm, const Value& a, const Value& b) {
    for (uint64_t i = 0;; ++i) {
        const Deque& x = deque_of(a);
        const Deque& y = deque_of(b);
        if (i >= x.len || i >= y.len) return x.len <=> y.len;
        HeapGuard<Value> p(clone_value(x.at(i), vm.heap), vm.heap), q(clone_value(y.at(i), vm.heap), vm.heap);
        if (is_identical(p.get(), q.get())) continue;
        auto eq = py_eq_bool(vm, p.get(), q.get());
        if (!eq) return std::unexpected(std::move(eq.error()));
        if (*eq) continue;
        auto lt = compare_ordering(vm, CmpOp::Lt, p.get(), q.get());
        if (!lt) return std::unexpected(std::move(lt.error()));
        return *lt ? std::partial_ordering::less : std::partial_ordering::greater;
    }
}

std::expected<std::optional<Value>, RunError> deque_iterator_next(VM& vm, const Value& iterator) {
    DequeIterator& it = iterator.entry()->data<DequeIterator>();
    const Deque* d = vm.heap.get_entry(it.source).data_if<Deque>();
    if (!d) ORVIK_UNREACHABLE("deque iterator must reference a deque");
    if (d->state != it.state) return std::unexpected(mutated_error(ExcType::RuntimeError));
    if (it.position >= d->len) return std::optional<Value>();
    return std::optional<Value>(clone_value(d->at(it.position++), vm.heap));
}

}  // namespace orvik
