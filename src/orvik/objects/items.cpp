#include "orvik/objects/items.h"

#include "orvik/modules/annotations/stringify.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/strings/str_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/builtins/range.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/kind_table.h"
#include "orvik/objects/traits.h"
#include "orvik/objects/union.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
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

std::expected<Value, RunError> bytes_slice(VM& vm, std::string_view bytes, const Slice& s) {
    auto r = slice_positions(s, static_cast<int64_t>(bytes.size()));
    if (!r) return std::unexpected(std::move(r.error()));
    std::string out;
    out.reserve(static_cast<size_t>(r->count));
    for (int64_t i = 0; i < r->count; ++i) out += bytes[slice_position(*r, i)];
    return vm.heap.allocate_value(Bytes{std::move(out), 0});
}

std::expected<Value, RunError> bytes_getitem(VM& vm, std::string_view bytes, const Value& key) {
    const auto length = static_cast<int64_t>(bytes.size());
    if (const Slice* s = slice_of(key)) return bytes_slice(vm, bytes, *s);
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

// Whether the items of a list, tuple or named tuple may hold heap references (their flag).
bool sequence_holds_refs(const Value& container) {
    HeapEntry* e = container.entry();
    switch (e->kind()) {
        case HeapKind::List: return e->data<List>().contains_refs;
        case HeapKind::Tuple: return e->data<Tuple>().contains_refs;
        default: return e->data<NamedTuple>().contains_refs;
    }
}

// The items a slice selects, fewer than 63 (below the first time check), as a new list or
// tuple: copied in one go, no guard needed; a run of a tuple or named tuple goes straight into
// the new tuple.
Value copy_few(VM& vm, std::span<const Value> items, bool refs, Type type, const SlicePositions& r) {
    if (type != Type::List && r.step == 1) {
        const std::span<const Value> run = items.subspan(static_cast<size_t>(r.start), static_cast<size_t>(r.count));
        if (refs)
            for (const Value& v : run) clone_value(v, vm.heap);
        return allocate_tuple(run, vm.heap);
    }
    std::vector<Value> copy;
    if (r.step == 1) {
        copy.assign(items.begin() + r.start, items.begin() + r.start + r.count);
    } else {
        copy.reserve(static_cast<size_t>(r.count));
        for (int64_t i = 0; i < r.count; ++i) copy.push_back(items[static_cast<size_t>(slice_position(r, i))]);
    }
    if (refs)
        for (const Value& v : copy) clone_value(v, vm.heap);
    if (type != Type::List) return allocate_tuple(copy, vm.heap);
    List list;
    list.items = std::move(copy);
    list.contains_refs = refs;
    return vm.heap.allocate_value(std::move(list));
}

// A slice of a list, tuple or named tuple: a slice of a named tuple is a plain tuple.
std::expected<Value, RunError> sequence_slice_of(VM& vm, const Value& container, Type type, const Slice& s) {
    const std::span<const Value> items = sequence_items(container);
    auto r = slice_positions(s, static_cast<int64_t>(items.size()));
    if (!r) return std::unexpected(std::move(r.error()));
    // Room for the copy first (a tuple's items are copied once more into it); a long copy
    // checks the time every 64 items (nothing runs code meanwhile, so the source cannot
    // change under it).
    const uint64_t copies = type == Type::List ? 1 : 2;
    if (std::optional<RunError> error = memory_room_error(vm, static_cast<uint64_t>(r->count), 16 * copies))
        return std::unexpected(std::move(*error));
    const bool refs = sequence_holds_refs(container);
    if (r->count < 63) return copy_few(vm, items, refs, type, *r);
    HeapGuard<std::vector<Value>> out(std::vector<Value>(), vm.heap);
    out->resize(static_cast<size_t>(r->count));
    Value* const to = out->data();
    // In blocks, the time checked before every item whose position in the copy is 63 modulo 64
    // (the first block is 63 items, the others 64); a source of immediates takes no counts.
    for (int64_t done = 0; done < r->count;) {
        if (done != 0) {
            if (std::optional<RunError> error = time_limit_error(vm)) {
                out->resize(static_cast<size_t>(refs ? done : 0));
                return std::unexpected(std::move(*error));
            }
        }
        const int64_t end = std::min<int64_t>(done == 0 ? 63 : done + 64, r->count);
        if (r->step == 1) {
            std::copy(items.begin() + r->start + done, items.begin() + r->start + end, to + done);
            if (refs)
                for (int64_t i = done; i < end; ++i) clone_value(to[i], vm.heap);
        } else {
            for (int64_t i = done; i < end; ++i)
                to[i] = refs ? clone_value(items[slice_position(*r, i)], vm.heap) : items[slice_position(*r, i)];
        }
        done = end;
    }
    if (type != Type::List) return allocate_tuple(out.take(), vm.heap);
    List list;
    list.items = out.take();
    list.contains_refs = refs;
    return vm.heap.allocate_value(std::move(list));
}

// list, tuple and named tuple.
std::expected<Value, RunError> sequence_getitem(VM& vm, const Value& container, Type type, const Value& key) {
    if (const Slice* s = slice_of(key)) return sequence_slice_of(vm, container, type, *s);
    // A named tuple is indexed as a tuple is: ints, bools and `__index__`.
    auto i = subscript_index(vm, key, type == Type::List ? Type::List : Type::Tuple);
    if (!i) return std::unexpected(std::move(i.error()));
    const std::span<const Value> items = sequence_items(container);
    const std::optional<int64_t> p = position(*i, static_cast<int64_t>(items.size()));
    if (!p) return std::unexpected(index_out_of_range(type == Type::List ? "list" : "tuple"));
    return clone_value(items[*p], vm.heap);
}

std::expected<Value, RunError> range_slice(VM& vm, const Range& r, const Slice& s) {
    // The slice is normalised against the range's true length (which may pass the signed
    // 64-bit range: range(-2**63, 2**63 - 1)), in 128 bits.
    const __int128 n = range_length(r);
    const int64_t k = std::max(s.step.value_or(1), -INT64_MAX);
    if (k == 0) return std::unexpected(RunError::exc(ExcType::ValueError, "slice step cannot be zero"));
    const auto clamp = [&](std::optional<int64_t> v, __int128 absent) -> __int128 {
        if (!v) return absent;
        __int128 x = *v;
        if (x < 0) {
            x += n;
            if (x < 0) x = k < 0 ? -1 : 0;
        } else if (x >= n) {
            x = k < 0 ? n - 1 : n;
        }
        return x;
    };
    const __int128 first = clamp(s.start, k < 0 ? n - 1 : 0);
    const __int128 end = clamp(s.stop, k < 0 ? -1 : n);
    // The new stop is the end of the selection: start + count * step, the count rounded up
    // (and left negative for an empty selection).
    const __int128 start = r.start + first * r.step;
    const __int128 step = __int128{r.step} * k;
    const __int128 span = end - first;
    __int128 count = span / k;
    if (span % k != 0 && (span > 0) == (k > 0)) ++count;
    const auto fits = [](__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; };
    if (!fits(start) || !fits(step)) return std::unexpected(overflow_error_ssize_t());
    const __int128 stop = start + count * step;
    if (!fits(stop)) return std::unexpected(overflow_error_ssize_t());
    return vm.heap.allocate_value(
        Range{static_cast<int64_t>(start), static_cast<int64_t>(stop), static_cast<int64_t>(step)});
}

std::expected<Value, RunError> range_getitem(VM& vm, const Range& r, const Value& key) {
    if (const Slice* s = slice_of(key)) return range_slice(vm, r, *s);
    auto i = subscript_index(vm, key, Type::Range);
    if (!i) return std::unexpected(std::move(i.error()));
    // The length may pass the signed 64-bit range (range(-2**63, 2**63 - 1)).
    const auto n = static_cast<__int128>(range_length(r));
    const __int128 p = *i < 0 ? *i + n : __int128{*i};
    if (p < 0 || p >= n) return std::unexpected(RunError::exc(ExcType::IndexError, "range object index out of range"));
    const __int128 v = r.start + p * r.step;
    if (v < INT64_MIN || v > INT64_MAX) return std::unexpected(overflow_error_ssize_t());
    return Value::integer(static_cast<int64_t>(v));
}

}  // namespace

std::expected<std::optional<int64_t>, RunError> slice_bound_arg(VM& vm, const Value& bound) {
    const auto index_error = [] {
        return RunError::exc(ExcType::TypeError, "slice indices must be integers or None or have an __index__ method");
    };
    if (bound.is_none()) return std::nullopt;
    if (bound.is_int()) return bound.as_int();
    Value v = bound;
    HeapGuard<Value> index(Value::none(), vm.heap);
    if (is_kind(v, HeapKind::Instance)) {
        auto r = call_instance_dunder_int(vm, v, "__index__");
        if (!r) return std::unexpected(std::move(r.error()));
        if (!*r) return std::unexpected(index_error());
        index.get() = **r;
        v = **r;
    }
    const IndexHookFn no_hook = [](const Value&) -> std::expected<std::optional<Value>, RunError> {
        return std::nullopt;
    };
    auto i = py_index_saturating(v, vm.heap, vm.interns, no_hook);
    // Without an __index__ the only failure is the missing index.
    if (!i) return std::unexpected(index_error());
    return *i;
}

std::expected<Value, RunError> slice_from_bounds(VM& vm, const Value& start, const Value& stop, const Value& step) {
    Slice slice;
    const Value* bounds[3] = {&start, &stop, &step};
    std::optional<int64_t>* fields[3] = {&slice.start, &slice.stop, &slice.step};
    for (size_t i = 0; i < 3; ++i) {
        auto bound = slice_bound_arg(vm, *bounds[i]);
        if (!bound) return std::unexpected(std::move(bound.error()));
        *fields[i] = *bound;
    }
    return vm.heap.allocate_value(std::move(slice));
}

std::expected<SlicePositions, RunError> slice_positions(const Slice& s, int64_t length) {
    if (s.step == int64_t{0}) return std::unexpected(RunError::exc(ExcType::ValueError, "slice step cannot be zero"));
    return nonzero_step_positions(s, length);
}

namespace {

using ValueResult = std::expected<Value, RunError>;

// The arms of subscription: the default body, and the kinds that answer `x[key]` themselves.
template <ValueViewKind K>
struct GetItemArm : DefaultArm {
    static ValueResult run(VM& vm, const Value& container, const Value&) {
        return std::unexpected(default_getitem_error(container, vm.heap, vm.interns));
    }
};

#define ORVIK_GETITEM_ARM(K) \
    ORVIK_KIND_ARM(GetItemArm, K, ValueResult, ([[maybe_unused]] VM & vm, const Value& container, [[maybe_unused]] const Value& key))

ORVIK_GETITEM_ARM(Str) {
    StrArg text = *StrArg::from_value(container, vm.heap);
    return str_getitem(vm, text, key);
}
ORVIK_GETITEM_ARM(Bytes) { return bytes_getitem(vm, *bytes_operand_text(vm, container), key); }
// A builtin type's subscription (`list[int]`, `typing.Union[...]`) and a typing marker's.
ORVIK_GETITEM_ARM(Builtin) {
    if (std::optional<ValueResult> alias = subscript_type_form(vm, container, key)) return std::move(*alias);
    return std::unexpected(default_getitem_error(container, vm.heap, vm.interns));
}
ORVIK_GETITEM_ARM(Marker) { return std::move(*subscript_type_form(vm, container, key)); }
ORVIK_GETITEM_ARM(List) { return sequence_getitem(vm, container, Type::List, key); }
ORVIK_GETITEM_ARM(Deque) { return deque_getitem(vm, container, key); }
ORVIK_GETITEM_ARM(Tuple) { return sequence_getitem(vm, container, Type::Tuple, key); }
ORVIK_GETITEM_ARM(NamedTuple) { return sequence_getitem(vm, container, Type::NamedTuple, key); }
// A class that is not generic: the class's own name in the message.
ORVIK_GETITEM_ARM(NamedTupleClass) {
    return std::unexpected(type_error_not_subscriptable_type(type_ref_name(TypeRef::of_class(container.heap_id()), vm.heap)));
}
ORVIK_GETITEM_ARM(Dict) { return dict_getitem(container, key, vm); }
ORVIK_GETITEM_ARM(Range) { return range_getitem(vm, container.entry()->data<Range>(), key); }
ORVIK_GETITEM_ARM(HostClassType) {
    return std::unexpected(type_error_not_subscriptable_type(container.entry()->data<HostClassType>().name.view()));
}
ORVIK_GETITEM_ARM(Class) {
    return std::unexpected(type_error_not_subscriptable_type(type_ref_name(TypeRef::of_class(container.heap_id()), vm.heap)));
}
ORVIK_GETITEM_ARM(Instance) {
    DunderResult r = call_instance_binary_dunder(vm, container, "__getitem__", key);
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r) return **r;
    return std::unexpected(default_getitem_error(container, vm.heap, vm.interns));
}
ORVIK_GETITEM_ARM(ReMatch) { return match_getitem(vm, container, key); }
ORVIK_GETITEM_ARM(GenericAlias) { return std::unexpected(generic_alias_getitem_error(vm, container)); }
ORVIK_GETITEM_ARM(Union) { return std::unexpected(union_getitem_error(vm, container)); }
ORVIK_GETITEM_ARM(ForwardRef) {
    if (std::optional<ValueResult> grown = forward_ref_getitem(vm, container, key)) return std::move(*grown);
    return std::unexpected(type_error_not_subscriptable("ForwardRef"));
}
ORVIK_GETITEM_ARM(DecimalSignalDict) { return signal_dict_getitem(vm, container, key); }
#undef ORVIK_GETITEM_ARM

static_assert(kArmsAgree<GetItemArm, kind_op::GetItem>);

}  // namespace

std::expected<Value, RunError> py_getitem(VM& vm, const Value& container, const Value& key) {
    return dispatch_view_kind(view_kind_of(container), [&]<ValueViewKind K>() {
        return GetItemArm<K>::run(vm, container, key);
    });
}

std::optional<std::expected<Value, RunError>> sequence_slice(VM& vm, const Value& container, const Slice& slice) {
    switch (view_kind_of(container)) {
        case ValueViewKind::Str: {
            StrArg text = *StrArg::from_value(container, vm.heap);
            return str_slice(vm, text, slice);
        }
        case ValueViewKind::Bytes: return bytes_slice(vm, *bytes_operand_text(vm, container), slice);
        case ValueViewKind::List: return sequence_slice_of(vm, container, Type::List, slice);
        case ValueViewKind::Tuple: return sequence_slice_of(vm, container, Type::Tuple, slice);
        case ValueViewKind::NamedTuple: return sequence_slice_of(vm, container, Type::NamedTuple, slice);
        case ValueViewKind::Range: return range_slice(vm, container.entry()->data<Range>(), slice);
        default: return std::nullopt;
    }
}

namespace {

List& list_data(const Value& list_value) { return list_value.entry()->data<List>(); }

// The items assigned to a list slice, as new references, when they cannot be read in place:
// the target list itself (`a[:] = a` sees the old contents) is copied, any other iterable but
// a list or tuple is collected.
std::expected<std::vector<Value>, RunError> slice_source_items(VM& vm, const Value& source) {
    if (is_kind(source, HeapKind::List) || is_kind(source, HeapKind::Tuple)) {
        const std::span<const Value> items = sequence_items(source);
        if (auto violation = vm.heap.tracker().check_memory(items.size() * sizeof(Value))) {
            return std::unexpected(resource_error_into_exception(*violation));
        }
        HeapGuard<std::vector<Value>> out(std::vector<Value>(), vm.heap);
        out->reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if ((i & 63) == 63) {
                if (std::optional<RunError> error = time_limit_error(vm)) return std::unexpected(std::move(*error));
            }
            out->push_back(clone_value(items[i], vm.heap));
        }
        return out.take();
    }
    if (!is_iterable(vm, source)) {
        return std::unexpected(RunError::exc(ExcType::TypeError, "must assign iterable to extended slice"));
    }
    return collect_iterable(vm, source);
}

// lst[slice] = source for another list or a tuple of as many items as the slice selects, fewer
// than the 63 after which the time is checked: the items are copied in place and the replaced
// ones released once the list is whole again. False, with nothing done, for every other case.
// `r` is the slice's positions in the list.
bool replace_few_in_place(VM& vm, List& list, const SlicePositions& r, const Value& source) {
    const std::span<const Value> items = sequence_items(source);
    constexpr size_t kFew = 62;
    if (items.size() > kFew || r.count != static_cast<int64_t>(items.size())) return false;
    const bool release_old = list.contains_refs;
    // Room for the replaced items, as the general road asks.
    if (release_old && memory_room_error(vm, static_cast<uint64_t>(r.count))) return false;
    const bool refs = sequence_holds_refs(source);
    list.contains_refs |= refs;
    alignas(Value) std::byte held[kFew * sizeof(Value)];
    Value* const data = list.items.data();
    int64_t position = r.start;
    for (size_t i = 0; i < items.size(); ++i, position += r.step) {
        Value& slot = data[position];
        if (release_old) std::memcpy(held + i * sizeof(Value), &slot, sizeof(Value));
        slot = refs ? clone_value(items[i], vm.heap) : items[i];
    }
    if (release_old) {
        for (size_t i = 0; i < items.size(); ++i) {
            Value old;
            std::memcpy(&old, held + i * sizeof(Value), sizeof(Value));
            vm.heap.release(old);
        }
    }
    return true;
}

// lst[slice] = source: equal sizes replace position by position; a step of 1 also grows or
// shrinks the list; other sizes with another step are a ValueError. The list is unchanged on
// every failure but the time limit met while items are written, which leaves it whole.
std::expected<void, RunError> list_slice_assign(VM& vm, const Value& list_value, const Slice& slice,
                                                const Value& source) {
    // A zero step fails before the source is read.
    if (slice.step == int64_t{0}) return std::unexpected(RunError::exc(ExcType::ValueError, "slice step cannot be zero"));
    // Another list's or a tuple's items are read in place: nothing runs code from here on, so
    // neither can change before they are copied in.
    const bool in_place =
        (is_kind(source, HeapKind::List) && source.heap_id() != list_value.heap_id()) || is_kind(source, HeapKind::Tuple);
    if (in_place) {
        List& target = list_data(list_value);
        if (replace_few_in_place(vm, target, nonzero_step_positions(slice, static_cast<int64_t>(target.items.size())), source))
            return {};
    }
    HeapGuard<std::vector<Value>> collected(std::vector<Value>(), vm.heap);
    if (!in_place) {
        auto gathered = slice_source_items(vm, source);
        if (!gathered) return std::unexpected(std::move(gathered.error()));
        collected.get() = std::move(*gathered);
    }
    const std::span<const Value> items = in_place ? sequence_items(source) : std::span<const Value>(collected.get());
    // Collecting may have run code that changed the list.
    List& list = list_data(list_value);
    auto r = slice_positions(slice, static_cast<int64_t>(list.items.size()));
    if (!r) return std::unexpected(std::move(r.error()));
    const auto n = static_cast<int64_t>(items.size());
    const int64_t m = r->count;
    if (n != m && r->step != 1) {
        return std::unexpected(RunError::exc(
            ExcType::ValueError,
            fmt::format("attempt to assign sequence of size {} to extended slice of size {}", n, m)));
    }
    // The replaced items are released once the list is whole again; a list of immediates has
    // nothing to release, and keeps no list of them.
    const bool release_old = list.contains_refs;
    {
        // Room for the list of replaced items and, when the list grows past its capacity, for the
        // new buffer while the old one is held.
        uint64_t room = release_old ? static_cast<uint64_t>(m) : 0;
        if (n != m) {
            const uint64_t grown_size = list.items.size() + static_cast<uint64_t>(std::max<int64_t>(n - m, 0));
            const uint64_t buffer =
                grown_size > list.items.capacity() ? std::max<uint64_t>(grown_size, 2 * list.items.capacity()) : 0;
            room = static_cast<uint64_t>(std::max(m, n)) + buffer;
        }
        if (room != 0) {
            if (std::optional<RunError> error = memory_room_error(vm, room)) return std::unexpected(std::move(*error));
        }
    }
    // Whether the new items may hold heap references: read in place they take new counts as
    // they are stored, collected they move in.
    bool refs = false;
    if (in_place) {
        // The source's own flag: set whenever it may hold a heap reference.
        refs = is_kind(source, HeapKind::List) ? source.entry()->data<List>().contains_refs
                                               : source.entry()->data<Tuple>().contains_refs;
    } else {
        for (const Value& item : items) refs |= item.is_ref();
    }
    const bool count_in = in_place && refs;
    std::vector<Value> replaced;
    if (n == m) {
        // Position by position, the time checked every 64 items. A timeout leaves a whole list:
        // the positions written so far hold new items, the rest their old ones.
        list.contains_refs |= refs;
        if (release_old) replaced.reserve(static_cast<size_t>(m));
        Value* const data = list.items.data();
        int64_t position = r->start;
        std::optional<RunError> stopped;
        int64_t i = 0;
        const int64_t step = r->step;
        const Value* const source_items = items.data();
        while (i < m) {
            if ((i & 63) == 63) {
                if ((stopped = time_limit_error(vm))) break;
            }
            // The items up to the next time check.
            const int64_t end = std::min(m, (i + 1) | 63);
            if (!release_old && !count_in) {
                if (step == 1) {
                    std::copy(source_items + i, source_items + end, data + position);
                    position += end - i;
                } else {
                    for (int64_t k = i; k < end; ++k, position += step) data[position] = source_items[k];
                }
                i = end;
                continue;
            }
            for (; i < end; ++i, position += step) {
                Value& slot = data[position];
                if (release_old) replaced.push_back(slot);
                slot = count_in ? clone_value(source_items[i], vm.heap) : source_items[i];
            }
        }
        // Collected items that moved in are the list's now; the guard releases the others.
        if (!in_place) collected->erase(collected->begin(), collected->begin() + i);
        for (const Value& old : replaced) vm.heap.release(old);
        if (stopped) return std::unexpected(std::move(*stopped));
        return {};
    }
    if (count_in) {
        // The counts first, the time checked every 64 items; nothing is changed yet.
        for (size_t i = 0; i < items.size(); ++i) {
            if ((i & 63) == 63) {
                if (std::optional<RunError> error = time_limit_error(vm)) {
                    for (size_t j = 0; j < i; ++j) vm.heap.release(items[j]);
                    return std::unexpected(std::move(*error));
                }
            }
            clone_value(items[i], vm.heap);
        }
    }
    list.contains_refs |= refs;
    const auto from = list.items.begin() + r->start;
    if (release_old) replaced.assign(from, from + m);
    if (n <= m) {
        std::copy(items.begin(), items.end(), from);
        list.items.erase(from + n, from + m);
    } else {
        std::copy(items.begin(), items.begin() + m, from);
        list.items.insert(from + m, items.begin() + m, items.end());
    }
    collected->clear();
    for (const Value& old : replaced) vm.heap.release(old);
    return {};
}

// del lst[slice]: the selected positions go, the others keep their order.
void list_slice_delete(VM& vm, List& list, SlicePositions r) {
    if (r.count == 0) return;
    if (r.step < 0) {
        // The same positions walked upwards.
        r.start = slice_position(r, r.count - 1);
        r.step = -r.step;
    }
    std::vector<Value>& items = list.items;
    std::vector<Value> removed;
    removed.reserve(static_cast<size_t>(r.count));
    size_t write = static_cast<size_t>(r.start);
    int64_t next = 0;  // the number of selected positions passed
    for (size_t read = write; read < items.size(); ++read) {
        if (next < r.count && static_cast<int64_t>(read) == slice_position(r, next)) {
            removed.push_back(items[read]);
            ++next;
        } else {
            items[write++] = items[read];
        }
    }
    items.resize(write);
    for (const Value& v : removed) vm.heap.release(v);
}

}  // namespace

std::expected<void, RunError> list_setitem(VM& vm, const Value& list_value, Value key, Value value) {
    HeapGuard<Value> k(key, vm.heap);
    HeapGuard<Value> v(value, vm.heap);
    if (const Slice* s = slice_of(k.get())) return list_slice_assign(vm, list_value, *s, v.get());
    auto i = subscript_index(vm, k.get(), Type::List);
    if (!i) return std::unexpected(std::move(i.error()));
    List& list = list_value.entry()->data<List>();
    const std::optional<int64_t> p = position(*i, static_cast<int64_t>(list.items.size()));
    if (!p) return std::unexpected(RunError::exc(ExcType::IndexError, "list assignment index out of range"));
    list.contains_refs |= value.is_ref();
    vm.heap.release(std::exchange(list.items[*p], v.take()));
    return {};
}

std::expected<void, RunError> list_slice_store(VM& vm, const Value& list, const Slice& slice, const Value& source) {
    return list_slice_assign(vm, list, slice, source);
}

std::optional<Slice> plain_slice(const Value* bounds) {
    Slice slice;
    std::optional<int64_t>* fields[3] = {&slice.start, &slice.stop, &slice.step};
    for (int i = 0; i < 3; ++i) {
        if (bounds[i].is_int()) {
            *fields[i] = bounds[i].as_int();
        } else if (!bounds[i].is_none()) {
            return std::nullopt;
        }
    }
    return slice;
}

std::optional<Value> few_items_slice(VM& vm, const Value& container, const Value* bounds) {
    if (!container.is_ref()) return std::nullopt;
    const HeapKind kind = container.entry()->kind();
    if (kind != HeapKind::List && kind != HeapKind::Tuple) return std::nullopt;
    const std::span<const Value> items = sequence_items(container);
    const std::optional<SlicePositions> r = plain_positions(bounds, static_cast<int64_t>(items.size()));
    if (!r || r->count >= 63) return std::nullopt;
    const Type type = kind == HeapKind::List ? Type::List : Type::Tuple;
    if (memory_room_error(vm, static_cast<uint64_t>(r->count), type == Type::List ? 16 : 32)) return std::nullopt;
    return copy_few(vm, items, sequence_holds_refs(container), type, *r);
}

bool few_items_slice_store(VM& vm, const Value& list, const Value* bounds, const Value& source) {
    if (!is_kind(list, HeapKind::List)) return false;
    const bool in_place =
        (is_kind(source, HeapKind::List) && source.heap_id() != list.heap_id()) || is_kind(source, HeapKind::Tuple);
    if (!in_place) return false;
    List& target = list_data(list);
    const std::optional<SlicePositions> r = plain_positions(bounds, static_cast<int64_t>(target.items.size()));
    return r && replace_few_in_place(vm, target, *r, source);
}

std::expected<void, RunError> list_slice_del(VM& vm, const Value& list_value, const Slice& slice) {
    List& list = list_data(list_value);
    auto r = slice_positions(slice, static_cast<int64_t>(list.items.size()));
    if (!r) return std::unexpected(std::move(r.error()));
    list_slice_delete(vm, list, *r);
    return {};
}

std::expected<void, RunError> py_delitem(VM& vm, const Value& container, const Value& key) {
    if (container.is_ref()) {
        switch (container.entry()->kind()) {
            case HeapKind::List: {
                if (const Slice* s = slice_of(key)) return list_slice_del(vm, container, *s);
                auto i = subscript_index(vm, key, Type::List);
                if (!i) return std::unexpected(std::move(i.error()));
                // __index__ may have changed the list.
                std::vector<Value>& items = list_data(container).items;
                const std::optional<int64_t> p = position(*i, static_cast<int64_t>(items.size()));
                if (!p) return std::unexpected(RunError::exc(ExcType::IndexError, "list assignment index out of range"));
                const Value removed = items[static_cast<size_t>(*p)];
                items.erase(items.begin() + *p);
                vm.heap.release(removed);
                return {};
            }
            case HeapKind::Dict: return dict_delitem(container, key, vm);
            case HeapKind::Deque: return deque_delitem(vm, container, key);
            case HeapKind::DecimalSignalDict:
                return std::unexpected(RunError::exc(ExcType::ValueError, "signal keys cannot be deleted"));
            case HeapKind::Instance: {
                DunderResult r = call_instance_binary_dunder(vm, container, "__delitem__", key);
                if (!r) return std::unexpected(std::move(r.error()));
                if (*r) {
                    vm.heap.release(**r);
                    return {};
                }
                break;
            }
            default: break;
        }
    }
    // The sequence form of the text is kept for index keys; a slice is no index.
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("'{}' object {} support item deletion", py_type_name(container, vm.heap, vm.interns),
                                        slice_of(key) ? "does not" : "doesn't")));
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
