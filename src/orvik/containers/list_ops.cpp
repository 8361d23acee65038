#include "orvik/containers/list_ops.h"

#include <algorithm>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/method_args.h"
#include "orvik/containers/nesting.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/sorting/sort.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

List& list_of(const Value& v) {
    List* l = v.is_ref() ? v.entry()->data_if<List>() : nullptr;
    if (!l) ORVIK_UNREACHABLE("a list method is given a list");
    return *l;
}

std::expected<int64_t, RunError> ssize_index(const Value& v, VM& vm) {
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                        return std::unexpected(overflow_error_ssize_t());
                    });
}

std::expected<int64_t, RunError> slice_bound(const Value& v, VM& vm) {
    if (v.is_none()) {
        return std::unexpected(RunError::exc(ExcType::TypeError, "slice indices must be integers or have an __index__ method"));
    }
    auto n = py_index_saturating(v, vm.heap, vm.interns, instance_index_hook(vm));
    if (!n && n.error().is_catchable() && n.error().exc_type() == ExcType::TypeError) {
        return std::unexpected(RunError::exc(ExcType::TypeError, "slice indices must be integers or have an __index__ method"));
    }
    return n;
}

// The items of a builtin iterable as new references, or none for a value this path cannot
// read natively.
std::expected<std::optional<std::vector<Value>>, RunError> collect_items(const Value& v, VM& vm) {
    Heap& heap = vm.heap;
    std::vector<Value> out;
    auto clone_all = [&](std::span<const Value> items) {
        if (auto violation = heap.tracker().check_memory(items.size() * sizeof(Value))) {
            return std::optional<RunError>(resource_error_into_exception(*violation));
        }
        out.reserve(items.size());
        for (const Value& item : items) out.push_back(clone_value(item, heap));
        return std::optional<RunError>();
    };
    if (!v.is_ref()) return std::nullopt;
    HeapView guard = heap.view(v);
    std::optional<RunError> error;
    switch (guard.kind()) {
        case HeapKind::List: error = clone_all(guard.data<List>().items); break;
        case HeapKind::Tuple: error = clone_all(guard.data<Tuple>().items()); break;
        case HeapKind::NamedTuple: error = clone_all(guard.data<NamedTuple>().items); break;
        case HeapKind::Dict:
            for (const DictEntry& e : guard.data<Dict>().table.entries) {
                if (!e.removed()) out.push_back(clone_value(e.key, heap));
            }
            break;
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            const SetStorage& t = guard.kind() == HeapKind::Set ? guard.data<Set>().table : guard.data<FrozenSet>().table;
            for (const SetEntry& e : t.entries) {
                if (!e.removed()) out.push_back(clone_value(e.value, heap));
            }
            break;
        }
        case HeapKind::Range: {
            const Range& r = guard.data<Range>();
            const uint64_t n = builtin_len(v, heap, vm.interns).value_or(0);
            if (auto violation = heap.tracker().check_memory(n > UINT64_MAX / 16 ? UINT64_MAX : n * 16)) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
            out.reserve(n);
            for (uint64_t i = 0; i < n; ++i) out.push_back(Value::integer(r.start + static_cast<int64_t>(i) * r.step));
            break;
        }
        default: return std::nullopt;
    }
    if (error) return std::unexpected(std::move(*error));
    return out;
}

// The comparison walk of count, index and remove: calls `on_equal(position)` for each element
// equal to `x` from `start` below `stop`, until it returns true. Answers whether it did.
template <class OnEqual>
std::expected<bool, RunError> walk_equal(const Value& list_value, const Value& x, uint64_t start, uint64_t stop, VM& vm,
                                         OnEqual&& on_equal) {
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    for (uint64_t i = 0;; ++i) {
        if ((i & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time()) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        const List& list = list_of(list_value);
        if (i >= list.items.size() || i >= stop) return false;
        if (i < start) continue;
        HeapGuard<Value> element(clone_value(list.items[i], vm.heap), vm.heap);
        std::expected<bool, RunError> equal = py_eq_bool(vm, element.get(), x);
        if (!equal) return std::unexpected(std::move(equal.error()));
        if (*equal && on_equal(i)) return true;
    }
}

std::expected<Value, RunError> list_sort(const Value& list_value, VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    KwargsIter keywords(std::move(sources.keywords));
    HeapGuard<Value> key(Value::none(), heap);
    HeapGuard<Value> reverse_value(Value::boolean(false), heap);
    std::optional<RunError> bad;
    while (auto kw = keywords.next()) {
        HeapGuard<Value> name(kw->first, heap);
        const std::optional<std::string_view> text = str_value_text(kw->first, heap, vm.interns);
        if (text == "key") {
            heap.release(std::exchange(key.get(), kw->second));
        } else if (text == "reverse") {
            heap.release(std::exchange(reverse_value.get(), kw->second));
        } else {
            heap.release(kw->second);
            if (!bad) bad = RunError::exc(ExcType::TypeError, fmt::format("sort() got an unexpected keyword argument '{}'", text.value_or("")));
        }
    }
    if (positional->size() != 0) return std::unexpected(RunError::exc(ExcType::TypeError, "sort() takes no positional arguments"));
    if (bad) return std::unexpected(std::move(*bad));
    std::expected<bool, RunError> reverse = py_bool(vm, reverse_value.get());
    if (!reverse) return std::unexpected(std::move(reverse.error()));

    // The list is empty while it sorts.
    HeapGuard<std::vector<Value>> items(std::exchange(list_of(list_value).items, std::vector<Value>()), heap);
    std::optional<RunError> error =
        sort_values(vm, items.get(), key->is_none() ? std::nullopt : std::optional<Value>(key.get()), *reverse);
    List& list = list_of(list_value);
    std::vector<Value> added = std::exchange(list.items, items.take());
    if (!added.empty()) {
        for (const Value& v : added) heap.release(v);
        if (!error) error = RunError::exc(ExcType::ValueError, "list modified during sort");
    }
    if (error) return std::unexpected(std::move(*error));
    return Value::none();
}

}  // namespace

std::expected<void, RunError> check_value_vec_growth(Heap& heap, uint64_t length, uint64_t capacity, const Value& value) {
    if (length < capacity) return {};
    const uint64_t needed = length == UINT64_MAX ? UINT64_MAX : length + 1;
    if (auto violation = heap.tracker().check_vector_growth(capacity, needed)) {
        heap.release(value);
        return std::unexpected(resource_error_into_exception(*violation));
    }
    return {};
}

std::expected<void, RunError> list_append(List& list, Value value, Heap& heap) {
    if (auto checked = check_value_vec_growth(heap, list.items.size(), list.items.capacity(), value); !checked) {
        return checked;
    }
    list.contains_refs |= value.is_ref();
    list.items.push_back(value);
    return {};
}

Value allocate_list(std::vector<Value> items, Heap& heap) {
    List list;
    for (const Value& v : items) list.contains_refs |= v.is_ref();
    list.items = std::move(items);
    return heap.allocate_value(std::move(list));
}

std::expected<Value, RunError> call_list_method(const Value& list_value, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    const std::string_view name = key.as_str(vm.interns);
    if (name == "sort") return list_sort(list_value, vm, std::move(args));
    if (name == "append") {
        auto x = take_one_arg(std::move(args), "list.append", heap);
        if (!x) return std::unexpected(std::move(x.error()));
        auto appended = list_append(list_of(list_value), *x, heap);
        if (!appended) return std::unexpected(std::move(appended.error()));
        return Value::none();
    }
    if (name == "clear" || name == "copy" || name == "reverse") {
        const std::string qualified = fmt::format("list.{}", name);
        if (auto none = std::move(args).check_no_args(qualified, heap); !none) return std::unexpected(std::move(none.error()));
        List& list = list_of(list_value);
        if (name == "clear") {
            std::vector<Value> items = std::exchange(list.items, std::vector<Value>());
            for (const Value& v : items) heap.release(v);
            return Value::none();
        }
        if (name == "reverse") {
            std::reverse(list.items.begin(), list.items.end());
            return Value::none();
        }
        if (auto violation = heap.tracker().check_memory(list.items.size() * sizeof(Value))) {
            return std::unexpected(resource_error_into_exception(*violation));
        }
        std::vector<Value> copy;
        copy.reserve(list.items.size());
        for (const Value& v : list.items) copy.push_back(clone_value(v, heap));
        return allocate_list(std::move(copy), heap);
    }
    if (name == "count" || name == "remove") {
        auto x = take_one_arg(std::move(args), name == "count" ? "list.count" : "list.remove", heap);
        if (!x) return std::unexpected(std::move(x.error()));
        HeapGuard<Value> held(*x, heap);
        if (name == "count") {
            int64_t count = 0;
            auto walked = walk_equal(list_value, held.get(), 0, UINT64_MAX, vm, [&](uint64_t) {
                ++count;
                return false;
            });
            if (!walked) return std::unexpected(std::move(walked.error()));
            return Value::integer(count);
        }
        std::optional<uint64_t> found;
        auto walked = walk_equal(list_value, held.get(), 0, UINT64_MAX, vm, [&](uint64_t p) {
            found = p;
            return true;
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        if (!found) return std::unexpected(RunError::exc(ExcType::ValueError, "list.remove(x): x not in list"));
        List& list = list_of(list_value);
        if (*found < list.items.size()) {
            const Value removed = list.items[*found];
            list.items.erase(list.items.begin() + static_cast<ptrdiff_t>(*found));
            heap.release(removed);
        }
        return Value::none();
    }
    if (name == "index") {
        auto positional = std::move(args).positional_only("list.index", heap);
        if (!positional) return std::unexpected(std::move(positional.error()));
        HeapGuard<PositionalArgs> values(std::move(*positional), heap);
        const size_t n = values->size();
        if (n == 0) return std::unexpected(type_error_at_least_args("list.index", 1, 0));
        if (n > 3) return std::unexpected(type_error_at_most_args("list.index", 3, n));
        HeapGuard<Value> x(values->take(), heap);
        const int64_t len = static_cast<int64_t>(list_of(list_value).items.size());
        auto normalise = [&](int64_t i) { return i < 0 ? std::max<int64_t>(i + len, 0) : std::min(i, len); };
        int64_t start = 0, stop = len;
        if (values->size() > 0) {
            HeapGuard<Value> s(values->take(), heap);
            auto b = slice_bound(s.get(), vm);
            if (!b) return std::unexpected(std::move(b.error()));
            start = normalise(*b);
        }
        if (values->size() > 0) {
            HeapGuard<Value> t(values->take(), heap);
            auto b = slice_bound(t.get(), vm);
            if (!b) return std::unexpected(std::move(b.error()));
            stop = normalise(*b);
        }
        stop = std::max(stop, start);
        if (auto violation = heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*violation));
        std::optional<uint64_t> found;
        auto walked = walk_equal(list_value, x.get(), static_cast<uint64_t>(start), static_cast<uint64_t>(stop), vm,
                                 [&](uint64_t p) {
                                     found = p;
                                     return true;
                                 });
        if (!walked) return std::unexpected(std::move(walked.error()));
        if (!found) return std::unexpected(RunError::exc(ExcType::ValueError, "list.index(x): x not in list"));
        return Value::integer(static_cast<int64_t>(*found));
    }
    if (name == "insert") {
        auto* two = std::get_if<args::Two>(&args.form);
        if (!two) {
            const size_t given = args.positional_count();
            drop_with_heap(std::move(args), heap);
            return std::unexpected(type_error_arg_count("insert", 2, given));
        }
        const Value index = two->a, x = two->b;
        args.form = args::Empty{};
        HeapGuard<Value> held_index(index, heap);
        auto i = ssize_index(index, vm);
        if (!i) {
            heap.release(x);
            return std::unexpected(std::move(i.error()));
        }
        List& list = list_of(list_value);
        const int64_t len = static_cast<int64_t>(list.items.size());
        int64_t at = *i < 0 ? std::max<int64_t>(*i + len, 0) : std::min(*i, len);
        if (auto checked = check_value_vec_growth(heap, list.items.size(), list.items.capacity(), x); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        list.contains_refs |= x.is_ref();
        list.items.insert(list.items.begin() + at, x);
        return Value::none();
    }
    if (name == "pop") {
        int64_t i = -1;
        if (auto* one = std::get_if<args::One>(&args.form)) {
            HeapGuard<Value> held(one->a, heap);
            args.form = args::Empty{};
            auto n = ssize_index(held.get(), vm);
            if (!n) return std::unexpected(std::move(n.error()));
            i = *n;
        } else if (!args.is_empty()) {
            const size_t given = args.positional_count();
            drop_with_heap(std::move(args), heap);
            return std::unexpected(type_error_at_most_args("pop", 1, given));
        }
        List& list = list_of(list_value);
        if (list.items.empty()) return std::unexpected(RunError::exc(ExcType::IndexError, "pop from empty list"));
        const int64_t len = static_cast<int64_t>(list.items.size());
        if (i < 0) i += len;
        if (i < 0 || i >= len) return std::unexpected(RunError::exc(ExcType::IndexError, "pop index out of range"));
        const Value out = list.items[static_cast<size_t>(i)];
        list.items.erase(list.items.begin() + i);
        return out;
    }
    if (name == "extend") {
        auto x = take_one_arg(std::move(args), "list.extend", heap);
        if (!x) return std::unexpected(std::move(x.error()));
        HeapGuard<Value> held(*x, heap);
        auto items = collect_items(held.get(), vm);
        if (!items) return std::unexpected(std::move(items.error()));
        if (!*items) {
            // Strings iterate by character; everything else this path does not read is refused.
            return std::unexpected(type_error_not_iterable(type_name_text(held.get(), heap, vm.interns)));
        }
        list_of(list_value).extend_values(std::move(**items));
        return Value::none();
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(RunError::exc(ExcType::AttributeError, fmt::format("'list' object has no attribute '{}'", name)));
}

std::expected<bool, RunError> list_inplace_repeat(const Value& list_value, const Value& count, VM& vm) {
    int64_t n;
    if (count.is_int()) {
        n = count.as_int();
    } else if (count.is(ValueKind::Bool)) {
        n = count.as_bool() ? 1 : 0;
    } else {
        return false;
    }
    Heap& heap = vm.heap;
    List& list = list_of(list_value);
    const uint64_t len = list.items.size();
    if (n == 1 || len == 0) return true;
    if (n <= 0) {
        std::vector<Value> items = std::exchange(list.items, std::vector<Value>());
        for (const Value& v : items) heap.release(v);
        list.contains_refs = false;
        return true;
    }
    const uint64_t times = static_cast<uint64_t>(n);
    if (len > UINT64_MAX / times || len * times > UINT64_MAX / 16) return std::unexpected(RunError::exc(ExcType::MemoryError));
    const uint64_t total = len * times;
    if (total * 16 > ResourceTracker::kLargeResultThreshold) {
        if (auto violation = heap.tracker().check_memory(total * 16)) {
            return std::unexpected(resource_error_into_exception(*violation));
        }
    }
    list.items.reserve(total);
    for (uint64_t h = len; h < total; ++h) {
        if ((h & 63) == 63) {
            if (auto violation = heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*violation));
        }
        list.items.push_back(clone_value(list.items[h % len], heap));
    }
    return true;
}

}  // namespace orvik
