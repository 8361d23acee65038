#include "orvik/repr/repr.h"
#include "orvik/repr/dataclass_repr.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/function_repr.h"
#include "orvik/modules/annotations/stringify.h"
#include "orvik/modules/collections/counter.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/pathlib/path_object.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/numbers/int_decimal.h"
#include "orvik/modules/hashlib/hash_object.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/str_table.h"
#include "orvik/objects/traits.h"
#include "orvik/repr/repr_sink.h"
#include "orvik/runtime/identity.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/iterator_kinds.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_view.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/types/os.h"
#include "orvik_types/file_mode.h"
#include "orvik_types/format.h"
#include "orvik_types/names.h"

namespace orvik {

// ---- the limited writers ------------------------------------------------------------------

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

}  // namespace

bool CharLimitedWriter::write_str(std::string_view text) {
    if (text.empty()) return true;
    uint64_t taken = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (count_ + taken == kLimit) {
            text_.append(text.substr(0, i));
            count_ = kLimit;
            truncated_ = true;
            return false;
        }
        ++taken;
    }
    text_.append(text);
    count_ += taken;
    return true;
}

bool CharLimitedWriter::write_char(char32_t c) { return write_str(utf8_of(c)); }

bool ByteLimitedWriter::write_str(std::string_view text) {
    if (truncated_) return false;
    if (remaining_ >= text.size()) {
        remaining_ -= text.size();
        text_.append(text);
        return true;
    }
    size_t cut = 0;
    for (size_t n = remaining_; n >= 1; --n) {
        if (!is_continuation(static_cast<unsigned char>(text[n]))) {
            cut = n;
            break;
        }
    }
    text_.append(text.substr(0, cut));
    remaining_ = 0;
    truncated_ = true;
    return false;
}

bool ByteLimitedWriter::write_char(char32_t c) { return write_str(utf8_of(c)); }

bool ReprInProgress::contains(HeapId id) const {
    return std::find(ids_.rbegin(), ids_.rend(), id.value) != ids_.rend();
}

void ReprInProgress::remove(HeapId id) {
    auto it = std::find(ids_.rbegin(), ids_.rend(), id.value);
    if (it != ids_.rend()) ids_.erase(std::next(it).base());
}

RunError repr_refused_error() {
    return RunError::internal("unexpected formatting error: an error occurred when formatting an argument");
}

std::string identity_hex(const Value& value) {
    unsigned __int128 n = IdentityPayload::from_value(value).key();
    if (n == 0) return "0";
    std::string s;
    while (n != 0) {
        s.push_back("0123456789abcdef"[static_cast<unsigned>(n & 0xF)]);
        n >>= 4;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

namespace {

#define W(expr)                                          \
    do {                                                 \
        if (!(expr)) return std::unexpected(repr_refused_error()); \
    } while (0)

#define TRY(expr)                                        \
    do {                                                 \
        if (ReprResult r_ = (expr); !r_) return r_;      \
    } while (0)

// A TextSink over a writer's sink, for the text writers of `orvik_types`.
template <class Sink>
class SinkAdapter final : public types::TextSink {
public:
    explicit SinkAdapter(Sink& s) : s_(s) {}
    bool write(std::string_view text) override { return sink_write(s_, text); }

private:
    Sink& s_;
};

template <class Sink>
bool write_str_literal(std::string_view text, Sink& out) {
    SinkAdapter<Sink> a(out);
    return types::repr_str(text, a);
}

template <class Sink>
bool write_bytes_literal(std::string_view bytes, Sink& out) {
    SinkAdapter<Sink> a(out);
    return types::repr_bytes(bytes, a);
}

template <class Sink, class N>
    requires std::is_integral_v<N>
bool write_decimal(N n, Sink& out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return sink_write(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

template <class Sink>
ReprResult write_big_int(const types::BigInt& value, Sink& out) {
    std::expected<std::string, SimpleException> text = long_int_to_decimal_str(value);
    if (!text) return std::unexpected(RunError::exc(std::move(text.error())));
    W(sink_write(out, *text));
    return {};
}

// A member held for the time it is written, so that its own repr cannot free it.
class HeldValue {
public:
    HeldValue(Value v, Heap& heap) : v_(clone_value(v, heap)), heap_(heap) {}
    ~HeldValue() { heap_.release(v_); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    const Value& get() const { return v_; }

private:
    Value v_;
    Heap& heap_;
};

enum class Tick : uint8_t { Go, TimedOut };

// The resource check before member `i`: due when i mod 64 is 63. A passed memory limit is the
// uncatchable MemoryError; a passed time limit cuts the listing.
std::expected<Tick, RunError> tick(VM& vm, uint64_t i) {
    if ((i & 63) != 63) return Tick::Go;
    ResourceTracker& t = vm.heap.tracker();
    if (std::optional<ResourceError> e = t.check_memory()) return std::unexpected(resource_error_into_exception(*e));
    if (t.check_time()) return Tick::TimedOut;
    return Tick::Go;
}

constexpr std::string_view kTimeoutMark = ", ...[timeout]";

// One level of a container's repr: `write_members` runs with the machine's data depth raised by
// one. At the limit (the recursion limit, or the native stack close to its end) the container's
// mark stands for it ("..." for most kinds, "{...}" for dicts and sets) and the repr goes on.
template <class Sink, class WriteMembers>
ReprResult nested_level(VM& vm, Sink& out, std::string_view mark, WriteMembers write_members) {
    DataDepthScope depth(vm);
    if (depth.at_limit()) {
        W(sink_write(out, mark));
        return {};
    }
    return write_members();
}

// The same for the kinds that have no mark (dict views, forward references): at the limit the
// repr fails with RecursionError.
template <class WriteMembers>
ReprResult nested_level_or_raise(VM& vm, WriteMembers write_members) {
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    return write_members();
}

template <class Sink>
ReprResult write_member(const Value& v, Sink& out, VM& vm, ReprInProgress& in_progress) {
    if (!v.is_ref()) return repr_value_guarded(v, out, vm, in_progress);
    HeldValue held(v, vm.heap);
    return repr_value_guarded(held.get(), out, vm, in_progress);
}

// Before item `index` of a walk: the periodic time check, then the separator. Answers false
// when the time is up (the time-out mark is written and the walk ends there).
template <class Sink>
std::expected<bool, RunError> begin_item(Sink& out, VM& vm, uint64_t index) {
    std::expected<Tick, RunError> t = tick(vm, index);
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t == Tick::TimedOut) {
        if (!sink_write(out, kTimeoutMark)) return std::unexpected(repr_refused_error());
        return false;
    }
    if (index > 0 && !sink_write(out, ", ")) return std::unexpected(repr_refused_error());
    return true;
}

#define BEGIN_ITEM(out, vm, index)                                        \
    if (std::expected<bool, RunError> go_ = begin_item(out, vm, index); !go_) \
        return std::unexpected(std::move(go_.error()));                  \
    else if (!*go_)                                                       \
        break

// Items of a sequence re-read before every step (the sequence may change while a member is
// written): `item(i)` gives item i or none past the end.
template <class Sink, class ItemAt>
ReprResult write_items(Sink& out, VM& vm, ReprInProgress& in_progress, ItemAt item_at) {
    for (uint64_t i = 0;; ++i) {
        std::optional<Value> item = item_at(i);
        if (!item) break;
        BEGIN_ITEM(out, vm, i);
        TRY(write_member(*item, out, vm, in_progress));
    }
    return {};
}

// The reprs of a run of values separated by ", ", the limits checked before the item at every
// position that is a positive multiple of 64 (a passed time limit ends the run with the mark).
template <class Sink>
ReprResult write_value_sequence(std::span<const Value> values, Sink& out, VM& vm, ReprInProgress& in_progress) {
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0) {
            // The 64-step check of `tick` falls one item later here.
            std::expected<Tick, RunError> t = tick(vm, k - 1);
            if (!t) return std::unexpected(std::move(t.error()));
            if (*t == Tick::TimedOut) {
                W(sink_write(out, kTimeoutMark));
                return {};
            }
            W(sink_write(out, ", "));
        }
        TRY(repr_value_guarded(values[k], out, vm, in_progress));
    }
    return {};
}

template <class Sink>
ReprResult repr_list(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        W(sink_write(out, "["));
        const List& list = e->data<List>();
        TRY(write_items(out, vm, in_progress, [&](uint64_t i) -> std::optional<Value> {
            if (i >= list.items.size()) return std::nullopt;
            return list.items[i];
        }));
        W(sink_write(out, "]"));
        return {};
    });
}

template <class Sink>
ReprResult repr_tuple(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        const Tuple& tuple = e->data<Tuple>();
        W(sink_write(out, "("));
        if (tuple.size() == 1) {
            TRY(write_member(tuple.items()[0], out, vm, in_progress));
            W(sink_write(out, ",)"));
            return {};
        }
        TRY(write_items(out, vm, in_progress, [&](uint64_t i) -> std::optional<Value> {
            if (i >= tuple.size()) return std::nullopt;
            return tuple.items()[i];
        }));
        W(sink_write(out, ")"));
        return {};
    });
}

// deque([items]) with ", maxlen=N" when bounded; at the depth limit "..." stands for the bracket
// and the bound is still written.
template <class Sink>
ReprResult repr_deque(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    W(sink_write(out, "deque("));
    const std::optional<uint64_t> maxlen = e->data<Deque>().maxlen;
    TRY(nested_level(vm, out, "...", [&]() -> ReprResult {
        const Deque& dq = e->data<Deque>();
        // The items are copied front to back first, so a member's repr cannot disturb them.
        if (std::optional<ResourceError> m = vm.heap.tracker().check_memory(dq.len * sizeof(Value)))
            return std::unexpected(resource_error_into_exception(*m));
        std::vector<Value> items;
        items.reserve(dq.len);
        for (uint64_t i = 0; i < dq.len; ++i)
            items.push_back(clone_value(dq.buffer[(dq.head + i) % dq.buffer.size()], vm.heap));
        HeapGuard<std::vector<Value>> guard(std::move(items), vm.heap);
        W(sink_write(out, "["));
        TRY(write_items(out, vm, in_progress, [&](uint64_t i) -> std::optional<Value> {
            if (i >= guard.get().size()) return std::nullopt;
            return guard.get()[i];
        }));
        W(sink_write(out, "]"));
        return {};
    }));
    if (maxlen) W(sink_write(out, ", maxlen=") && write_decimal(*maxlen, out));
    W(sink_write(out, ")"));
    return {};
}

template <class Sink>
ReprResult repr_named_tuple(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        const NamedTuple& nt = e->data<NamedTuple>();
        W(sink_write(out, nt.name.view()));
        W(sink_write(out, "("));
        for (size_t i = 0; i < nt.items.size(); ++i) {
            if (i > 0) W(sink_write(out, ", "));
            W(sink_write(out, vm.interns.get_str(nt.field_names[i])));
            W(sink_write(out, "="));
            TRY(write_member(nt.items[i], out, vm, in_progress));
        }
        W(sink_write(out, ")"));
        return {};
    });
}

// ForwardRef('text'), then ", module=...", ", is_class=True" and ", owner=..." when set. While
// annotations are being stringified, a reference the evaluation made (not the constructor) is
// its text alone, so an alias holding one reads list[Undefined].
template <class Sink>
ReprResult repr_forward_ref(const ForwardRef& f, Sink& out, VM& vm, ReprInProgress& in_progress) {
    if (!f.owner_derived && stringification_active(vm)) {
        W(sink_write(out, f.arg.view()));
        return {};
    }
    return nested_level_or_raise(vm, [&]() -> ReprResult {
        W(sink_write(out, "ForwardRef(") && write_str_literal(f.arg.view(), out));
        if (!f.module.is_none()) {
            W(sink_write(out, ", module="));
            TRY(write_member(f.module, out, vm, in_progress));
        }
        if (f.is_class()) W(sink_write(out, ", is_class=True"));
        if (f.values[1].is_present() && !f.values[1].is_none()) {
            W(sink_write(out, ", owner="));
            TRY(write_member(f.values[1], out, vm, in_progress));
        }
        W(sink_write(out, ")"));
        return {};
    });
}

template <class Sink>
bool write_optional_int(const std::optional<int64_t>& v, Sink& out) {
    return v ? write_decimal(*v, out) : sink_write(out, "None");
}

template <class Sink>
ReprResult repr_slice(const Slice& s, Sink& out) {
    W(sink_write(out, "slice(") && write_optional_int(s.start, out) && sink_write(out, ", ") &&
      write_optional_int(s.stop, out) && sink_write(out, ", ") && write_optional_int(s.step, out) &&
      sink_write(out, ")"));
    return {};
}

template <class Sink>
ReprResult repr_range(const Range& r, Sink& out) {
    W(sink_write(out, "range(") && write_decimal(r.start, out) && sink_write(out, ", ") &&
      write_decimal(r.stop, out));
    if (r.step != 1) W(sink_write(out, ", ") && write_decimal(r.step, out));
    W(sink_write(out, ")"));
    return {};
}

// The live entries of a table, separated by ", ", each written by `each`; the table is re-read
// before every step (a __repr__ can change it), and a time-out ends the text with its mark.
template <class Table, class Sink, class Each>
ReprResult write_live_entries(const Table& table, Sink& out, VM& vm, Each&& each) {
    uint64_t written = 0;
    for (size_t pos = 0; pos < table.entries.size(); ++pos) {
        if (table.entries[pos].removed()) continue;
        BEGIN_ITEM(out, vm, written);
        TRY(each(table.entries[pos]));
        ++written;
    }
    return {};
}

// The entries of a dict-shaped table written as key ": " value.
template <class Sink>
ReprResult write_dict_entries(const DictStorage& table, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return write_live_entries(table, out, vm, [&](const auto& entry) -> ReprResult {
        HeldValue key(entry.key, vm.heap);
        HeldValue value(entry.value, vm.heap);
        TRY(repr_value_guarded(key.get(), out, vm, in_progress));
        W(sink_write(out, ": "));
        TRY(repr_value_guarded(value.get(), out, vm, in_progress));
        return {};
    });
}

template <class Sink>
ReprResult repr_plain_dict(const Dict& d, Sink& out, VM& vm, ReprInProgress& in_progress) {
    if (d.table.live_count() == 0) {
        W(sink_write(out, "{}"));
        return {};
    }
    return nested_level(vm, out, "{...}", [&]() -> ReprResult {
        W(sink_write(out, "{"));
        TRY(write_dict_entries(d.table, out, vm, in_progress));
        W(sink_write(out, "}"));
        return {};
    });
}

// A Counter's pairs, counts descending, equal counts in insertion order; counts that cannot be
// ordered keep insertion order.
template <class Sink>
ReprResult repr_counter(const Dict& d, Sink& out, VM& vm, ReprInProgress& in_progress) {
    if (d.table.live_count() == 0) {
        W(sink_write(out, "Counter()"));
        return {};
    }
    W(sink_write(out, "Counter("));
    TRY(nested_level(vm, out, "{...}", [&]() -> ReprResult {
        if (std::optional<ResourceError> m = vm.heap.tracker().check_memory(d.table.live_count() * 24))
            return std::unexpected(resource_error_into_exception(*m));
        std::vector<Value> pairs;
        for (const DictEntry& entry : d.table.entries) {
            if (entry.removed()) continue;
            pairs.push_back(clone_value(entry.key, vm.heap));
            pairs.push_back(clone_value(entry.value, vm.heap));
        }
        HeapGuard<std::vector<Value>> guard(std::move(pairs), vm.heap);
        const std::vector<Value>& held = guard.get();
        const size_t n = held.size() / 2;
        // Counts descending through their own `<`; counts that cannot be ordered keep insertion
        // order.
        std::vector<Value> counts;
        counts.reserve(n);
        for (size_t i = 0; i < n; ++i) counts.push_back(held[2 * i + 1]);
        auto ordered = counter_repr_order(vm, counts);
        if (!ordered) return std::unexpected(std::move(ordered.error()));
        const std::vector<size_t> order = std::move(*ordered);
        W(sink_write(out, "{"));
        for (size_t i = 0; i < n; ++i) {
            BEGIN_ITEM(out, vm, i);
            TRY(repr_value_guarded(held[2 * order[i]], out, vm, in_progress));
            W(sink_write(out, ": "));
            TRY(repr_value_guarded(held[2 * order[i] + 1], out, vm, in_progress));
        }
        W(sink_write(out, "}"));
        return {};
    }));
    W(sink_write(out, ")"));
    return {};
}

template <class Sink>
ReprResult repr_dict(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const Dict& d = e->data<Dict>();
    if (!d.flavour) return repr_plain_dict(d, out, vm, in_progress);
    if (d.is_counter()) return repr_counter(d, out, vm, in_progress);
    W(sink_write(out, "defaultdict("));
    {
        HeldValue factory(d.flavour->default_factory, vm.heap);
        TRY(repr_value_guarded(factory.get(), out, vm, in_progress));
    }
    W(sink_write(out, ", "));
    TRY(repr_plain_dict(d, out, vm, in_progress));
    W(sink_write(out, ")"));
    return {};
}

template <class Sink>
ReprResult repr_dict_view(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const HeapKind kind = e->kind();
    HeapId dict_id;
    std::string_view prefix;
    if (kind == HeapKind::DictKeysView) {
        dict_id = e->data<DictKeysView>().source;
        prefix = "dict_keys([";
    } else if (kind == HeapKind::DictItemsView) {
        dict_id = e->data<DictItemsView>().source;
        prefix = "dict_items([";
    } else {
        dict_id = e->data<DictValuesView>().source;
        prefix = "dict_values([";
    }
    HeapView dict_view = vm.heap.view(dict_id);
    const Dict* d = dict_view.data_if<Dict>();
    if (d == nullptr) ORVIK_UNREACHABLE("dict view must always reference a dict");
    W(sink_write(out, prefix));
    return nested_level_or_raise(vm, [&]() -> ReprResult {
        // The walk of a view is an iteration of its dict: a change of its size or keys while a
        // member is written fails it, and a passed time limit ends it with the error.
        TableCursor cursor = TableCursor::start(d->table.live_count());
        for (uint64_t written = 0;; ++written) {
            if ((written & 63) == 63) {
                if (std::optional<ResourceError> t = vm.heap.tracker().check_time())
                    return std::unexpected(resource_error_into_exception(*t));
            }
            const CursorStep step = cursor.next(d->table);
            if (step == CursorStep::End) break;
            if (step == CursorStep::SizeChanged)
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration"));
            if (step == CursorStep::KeysChanged)
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary keys changed during iteration"));
            if (written > 0) W(sink_write(out, ", "));
            HeldValue key(d->table.entries[cursor.last].key, vm.heap);
            HeldValue value(d->table.entries[cursor.last].value, vm.heap);
            if (kind == HeapKind::DictKeysView) {
                TRY(repr_value_guarded(key.get(), out, vm, in_progress));
            } else if (kind == HeapKind::DictValuesView) {
                TRY(repr_value_guarded(value.get(), out, vm, in_progress));
            } else {
                W(sink_write(out, "("));
                TRY(repr_value_guarded(key.get(), out, vm, in_progress));
                W(sink_write(out, ", "));
                TRY(repr_value_guarded(value.get(), out, vm, in_progress));
                W(sink_write(out, ")"));
            }
        }
        W(sink_write(out, "])"));
        return {};
    });
}

// "set()" / "frozenset()" when empty, else "{a, b}" / "frozenset({a, b})", in insertion order; at
// the depth limit "{...}" without the type's name. The items are copied first (a member's repr
// cannot disturb the table); the copy checks the time before every 64th item and fails when it
// has passed, the listing checks before the 65th, 129th, ... item and cuts with the mark.
template <class Sink>
ReprResult repr_set(const SetStorage& table, bool frozen, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const std::string_view name = frozen ? "frozenset" : "set";
    if (table.live_count() == 0) {
        W(sink_write(out, name) && sink_write(out, "()"));
        return {};
    }
    return nested_level(vm, out, "{...}", [&]() -> ReprResult {
        if (frozen) W(sink_write(out, "frozenset("));
        if (std::optional<ResourceError> m = vm.heap.tracker().check_memory(table.live_count() * sizeof(Value)))
            return std::unexpected(resource_error_into_exception(*m));
        HeapGuard<std::vector<Value>> items(std::vector<Value>(), vm.heap);
        items->reserve(table.live_count());
        for (const auto& entry : table.entries) {
            if (entry.removed()) continue;
            if ((items->size() & 63) == 63) {
                if (std::optional<ResourceError> t = vm.heap.tracker().check_time())
                    return std::unexpected(resource_error_into_exception(*t));
            }
            items->push_back(clone_value(entry.value, vm.heap));
        }
        W(sink_write(out, "{"));
        TRY(write_value_sequence(std::span<const Value>(items.get()), out, vm, in_progress));
        W(sink_write(out, "}"));
        if (frozen) W(sink_write(out, ")"));
        return {};
    });
}

template <class Sink>
ReprResult repr_class_name(std::string_view name, Sink& out) {
    W(sink_write(out, "<class '") && sink_write(out, name) && sink_write(out, "'>"));
    return {};
}

template <class Sink>
ReprResult repr_default_form(std::string_view type_name, const Value& v, Sink& out) {
    W(sink_write(out, "<") && sink_write(out, type_name) && sink_write(out, " object at 0x") &&
      sink_write(out, identity_hex(v)) && sink_write(out, ">"));
    return {};
}

template <class Sink>
ReprResult repr_exception(const SimpleException& exc, Sink& out) {
    W(sink_write(out, types::exc_type_name(exc.exc_type)) && sink_write(out, "("));
    // A KeyError's message is already the repr of its key (what str() and a traceback show), so a
    // KeyError that kept no arguments (one raised by the machine, or rebuilt from its record
    // after a task or a nested run) writes it as it stands.
    if (exc.arg && exc.exc_type == ExcType::KeyError)
        W(sink_write(out, *exc.arg));
    else if (exc.arg)
        W(write_str_literal(*exc.arg, out));
    W(sink_write(out, ")"));
    return {};
}

// An exception made with arguments: its type's name and the reprs of the arguments, as a call.
template <class Sink>
ReprResult repr_exception_object(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const Exception& x = e->data<Exception>();
    if (!x.args) return repr_exception(x.exc, out);
    HeldValue args(vm.heap.new_ref(*x.args), vm.heap);
    vm.heap.release(args.get());
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        W(sink_write(out, types::exc_type_name(x.exc.exc_type)) && sink_write(out, "("));
        const Tuple& tuple = args.get().entry()->data<Tuple>();
        TRY(write_items(out, vm, in_progress, [&](uint64_t i) -> std::optional<Value> {
            if (i >= tuple.size()) return std::nullopt;
            return tuple.items()[i];
        }));
        W(sink_write(out, ")"));
        return {};
    });
}

// Removes an object from the in-progress set on every way out of its writer.
class InProgressEntry {
public:
    InProgressEntry(ReprInProgress& set, HeapId id) : set_(set), id_(id) { set_.insert(id); }
    ~InProgressEntry() {
        if (set_.has_storage()) set_.remove(id_);
    }
    InProgressEntry(const InProgressEntry&) = delete;
    InProgressEntry& operator=(const InProgressEntry&) = delete;

private:
    ReprInProgress& set_;
    HeapId id_;
};

// Name(field=value, ...) of an instance whose class's __repr__ is the one the dataclass
// decorator generated: the fields of its record, read from the instance, no Python code run. The
// instance is on the repr path while its fields are written, so one met again is "...".
template <class Sink>
ReprResult repr_dataclass_instance(const Value& v, std::vector<StringId> fields, Sink& out, VM& vm,
                                   ReprInProgress& in_progress) {
    const HeapId id = v.heap_id();
    if (in_progress.has_storage() && in_progress.contains(id)) {
        W(sink_write(out, "..."));
        return {};
    }
    const std::string name(class_name(vm, v.entry()->data<Instance>().class_id));
    InProgressEntry entered(in_progress, id);
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        W(sink_write(out, name) && sink_write(out, "("));
        for (size_t i = 0; i < fields.size(); ++i) {
            BEGIN_ITEM(out, vm, i);
            std::expected<std::optional<Value>, RunError> found = instance_getattr(vm, v, fields[i]);
            if (!found) return std::unexpected(std::move(found.error()));
            if (!*found)
                return std::unexpected(RunError::exc(
                    ExcType::AttributeError,
                    fmt::format("'{}' object has no attribute '{}'", name, vm.string_text(fields[i]))));
            HeapGuard<Value> held(**found, vm.heap);
            W(sink_write(out, vm.string_text(fields[i])) && sink_write(out, "="));
            TRY(repr_value_guarded(held.get(), out, vm, in_progress));
        }
        W(sink_write(out, ")"));
        return {};
    });
}

// The generated __repr__ that the class of an instance has or inherits, if that is its __repr__.
const DataclassMethod* generated_dataclass_repr(VM& vm, HeapId class_id) {
    static const StrKeyText kRepr = str_key_of_text("__repr__");
    std::optional<Value> method = lookup_class_attr_id(vm, class_id, kRepr);
    if (!method || !method->is_ref() || method->entry()->kind() != HeapKind::DataclassMethod) return nullptr;
    const DataclassMethod& m = method->entry()->data<DataclassMethod>();
    return m.kind == DataclassMethod::Kind::Repr ? &m : nullptr;
}

// An instance: the dataclass form, else the result of its __repr__, else the default form.
template <class Sink>
ReprResult repr_instance(const Value& v, HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const HeapId class_id = e->data<Instance>().class_id;
    if (const DataclassMethod* m = generated_dataclass_repr(vm, class_id))
        return repr_dataclass_instance(v, m->fields, out, vm, in_progress);
    DunderResult r = call_instance_dunder_str(vm, v, "__repr__");
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r) {
        HeldValue result(**r, vm.heap);
        vm.heap.release(**r);
        std::optional<std::string_view> text = str_value_text(result.get(), vm.heap, vm.interns);
        ORVIK_ASSERT(text.has_value());
        W(sink_write(out, *text));
        return {};
    }
    HeapView cls = vm.heap.view(class_id);
    return repr_default_form(cls.data<Class>().name.view(), v, out);
}

// TypeName(key=value, ...) of an instance of a host class: a str key as its text, another key
// by its repr; "<?>" stands for an entry that went missing while the others were written.
template <class Sink>
ReprResult repr_host_class_instance(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const std::string name(host_class_type(vm.heap, e->data<HostClass>().class_id).name.view());
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        W(sink_write(out, name) && sink_write(out, "("));
        const DictStorage& attrs = e->data<HostClass>().attrs;
        const uint64_t live = attrs.live_count();
        size_t pos = 0;
        for (uint64_t i = 0; i < live; ++i) {
            BEGIN_ITEM(out, vm, i);
            while (pos < attrs.entries.size() && attrs.entries[pos].removed()) ++pos;
            if (pos >= attrs.entries.size()) {
                W(sink_write(out, "<?>"));
                continue;
            }
            HeldValue key(attrs.entries[pos].key, vm.heap);
            HeldValue value(attrs.entries[pos].value, vm.heap);
            ++pos;
            if (std::optional<std::string_view> text = str_value_text(key.get(), vm.heap, vm.interns)) {
                W(sink_write(out, *text));
            } else {
                std::expected<std::string, RunError> shown = py_repr_text(vm, key.get());
                if (!shown) return std::unexpected(std::move(shown.error()));
                W(sink_write(out, *shown));
            }
            W(sink_write(out, "="));
            TRY(repr_value_guarded(value.get(), out, vm, in_progress));
        }
        W(sink_write(out, ")"));
        return {};
    });
}

template <class Sink>
ReprResult write_missing_marker(Sink& out) {
    const Value missing = Value::marker(sid(StaticStrings::Missing));
    W(sink_write(out, "<dataclasses._MISSING_TYPE object at 0x") && sink_write(out, identity_hex(missing)) &&
      sink_write(out, ">"));
    return {};
}

// Field(name=...,type=...,default=...,default_factory=...,...): the parts the field holds, then
// fixed texts for the options.
template <class Sink>
ReprResult repr_dataclass_field(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        const DataclassField& f = e->data<DataclassField>();
        const bool named = !f.name.view().empty();
        W(sink_write(out, "Field(name="));
        if (named) W(write_str_literal(f.name.view(), out));
        else W(sink_write(out, "None"));
        W(sink_write(out, ",type="));
        const Value annotation = f.annotation;
        if (annotation.is_present()) TRY(write_member(annotation, out, vm, in_progress));
        else W(sink_write(out, "None"));
        for (size_t part = 0; part < 2; ++part) {
            W(sink_write(out, part == 0 ? ",default=" : ",default_factory="));
            const Value x = e->data<DataclassField>().values[part];
            if (x.is_present()) TRY(write_member(x, out, vm, in_progress));
            else TRY(write_missing_marker(out));
        }
        W(sink_write(out, ",init=True,repr=True,hash=None,compare=True,metadata=mappingproxy({}),kw_only="));
        if (named) W(sink_write(out, "False"));
        else TRY(write_missing_marker(out));
        W(sink_write(out, ",doc=None,_field_type=") && sink_write(out, named ? "_FIELD" : "None") && sink_write(out, ")"));
        return {};
    });
}

// <function 'Point.__repr__' at 0x...> of a method the dataclass decorator generated.
template <class Sink>
ReprResult repr_dataclass_method(const Value& v, HeapEntry* e, Sink& out) {
    static constexpr std::string_view kDunders[] = {"__init__", "__repr__",    "__eq__",
                                                    "__hash__", "__setattr__", "__delattr__"};
    const DataclassMethod& m = e->data<DataclassMethod>();
    const std::string qualname = fmt::format("{}.{}", std::string_view(m.class_name), kDunders[static_cast<size_t>(m.kind)]);
    W(sink_write(out, "<function '") && sink_write(out, qualname) && sink_write(out, "' at 0x") &&
      sink_write(out, identity_hex(v)) && sink_write(out, ">"));
    return {};
}

template <class Sink>
ReprResult repr_marker(const Value& v, Sink& out) {
    const uint16_t id = v.marker_id();
    if (id == sid(StaticStrings::Stdout)) {
        W(sink_write(out, "<stdout>"));
    } else if (id == sid(StaticStrings::Stderr)) {
        W(sink_write(out, "<stderr>"));
    } else if (id == sid(StaticStrings::Missing)) {
        W(sink_write(out, "<dataclasses._MISSING_TYPE object at 0x") && sink_write(out, identity_hex(v)) &&
          sink_write(out, ">"));
    } else {
        W(sink_write(out, "typing.") && sink_write(out, static_string_text(id)));
    }
    return {};
}

// A member of a generic alias in annotation form: "..." for the Ellipsis, a builtin type or a
// class by its bare name, anything else by its repr.
template <class Sink>
ReprResult write_type_arg(const Value& v, Sink& out, VM& vm, ReprInProgress& in_progress) {
    if (v.is(ValueKind::Ellipsis)) {
        W(sink_write(out, "..."));
        return {};
    }
    if (std::optional<Type> t = as_builtin_type(v)) {
        W(sink_write(out, type_name(*t)));
        return {};
    }
    if (v.is_ref()) {
        HeapEntry* e = v.entry();
        std::string_view name;
        if (e->kind() == HeapKind::Class) name = e->data<Class>().name.view();
        else if (e->kind() == HeapKind::HostClassType) name = e->data<HostClassType>().name.view();
        else if (e->kind() == HeapKind::NamedTupleClass) name = e->data<NamedTupleClass>().name.view();
        if (!name.empty()) {
            W(sink_write(out, name));
            return {};
        }
    }
    return write_member(v, out, vm, in_progress);
}

// list[int], typing.Annotated[int, 'meta'], tuple[()], typing.Callable[[int, str], bool]: the
// origin, then the arguments in annotation form, a list argument in brackets.
template <class Sink>
ReprResult repr_generic_alias(const GenericAlias& alias, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        if (!alias.args.is_ref() || alias.args.entry()->kind() != HeapKind::Tuple)
            ORVIK_UNREACHABLE("GenericAlias::args is always a tuple");
        HeldValue args(alias.args, vm.heap);
        if (std::optional<Type> t = as_builtin_type(alias.origin)) {
            W(sink_write(out, type_name(*t)));
        } else {
            TRY(repr_marker(alias.origin, out));
        }
        W(sink_write(out, "["));
        const std::span<const Value> items = args.get().entry()->data<Tuple>().items();
        const size_t n = items.size();
        if (n == 0) W(sink_write(out, "()"));
        // A Callable's parameters are written as a list closed before the result.
        std::optional<size_t> close_at;
        if (alias.origin.is(ValueKind::Marker) && static_string_text(alias.origin.marker_id()) == "Callable" && n >= 1 &&
            !(n == 2 && items[0].is(ValueKind::Ellipsis))) {
            W(sink_write(out, "["));
            if (n == 1) W(sink_write(out, "], "));
            else close_at = n - 1;
        }
        for (size_t i = 0; i < n; ++i) {
            if (i > 0) {
                std::expected<Tick, RunError> t = tick(vm, i);
                if (!t) return std::unexpected(std::move(t.error()));
                if (*t == Tick::TimedOut) {
                    W(sink_write(out, kTimeoutMark));
                    // A Callable's parameter list still open is closed before the alias.
                    if (close_at && i < *close_at) W(sink_write(out, "]"));
                    break;
                }
                W(sink_write(out, close_at == i ? "], " : ", "));
            }
            const Value& arg = items[i];
            if (arg.is_ref() && arg.entry()->kind() == HeapKind::List) {
                HeldValue list(arg, vm.heap);
                W(sink_write(out, "["));
                for (size_t j = 0;; ++j) {
                    const std::vector<Value>& members = list.get().entry()->data<List>().items;
                    if (j >= members.size()) break;
                    const Value member = members[j];
                    BEGIN_ITEM(out, vm, j);
                    HeldValue held(member, vm.heap);
                    TRY(write_type_arg(held.get(), out, vm, in_progress));
                }
                W(sink_write(out, "]"));
                continue;
            }
            TRY(write_type_arg(arg, out, vm, in_progress));
        }
        W(sink_write(out, "]"));
        return {};
    });
}

// int | str | None: the members in annotation form, NoneType as None.
template <class Sink>
ReprResult repr_union(const Union& u, Sink& out, VM& vm, ReprInProgress& in_progress) {
    return nested_level(vm, out, "...", [&]() -> ReprResult {
        if (!u.args.is_ref() || u.args.entry()->kind() != HeapKind::Tuple)
            ORVIK_UNREACHABLE("Union::args is always a tuple");
        HeldValue args(u.args, vm.heap);
        const std::span<const Value> members = args.get().entry()->data<Tuple>().items();
        for (size_t i = 0; i < members.size(); ++i) {
            if (i > 0) {
                std::expected<Tick, RunError> t = tick(vm, i);
                if (!t) return std::unexpected(std::move(t.error()));
                if (*t == Tick::TimedOut) {
                    W(sink_write(out, " | ...[timeout]"));
                    break;
                }
                W(sink_write(out, " | "));
            }
            if (as_builtin_type(members[i]) == Type::NoneType) {
                W(sink_write(out, "None"));
                continue;
            }
            TRY(write_type_arg(members[i], out, vm, in_progress));
        }
        return {};
    });
}

// count(start[, step]) and repeat(object[, times]) show their state; every other itertools
// object the default form of its type.
template <class Sink>
ReprResult repr_itertools(const Value& v, HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const Itertools& it = e->data<Itertools>();
    if (const auto* c = std::get_if<itertools::Count>(&it.state)) {
        HeldValue current(c->current, vm.heap);
        HeldValue step(c->step, vm.heap);
        W(sink_write(out, "count("));
        TRY(write_member(current.get(), out, vm, in_progress));
        if (!(step.get().is_int() && step.get().as_int() == 1)) {
            W(sink_write(out, ", "));
            TRY(write_member(step.get(), out, vm, in_progress));
        }
        W(sink_write(out, ")"));
        return {};
    }
    if (const auto* r = std::get_if<itertools::Repeat>(&it.state)) {
        DataDepthScope depth(vm);
        if (depth.at_limit()) {
            W(sink_write(out, "..."));
            return {};
        }
        HeldValue object(r->object, vm.heap);
        const std::optional<uint64_t> remaining = r->remaining;
        W(sink_write(out, "repeat("));
        TRY(write_member(object.get(), out, vm, in_progress));
        if (remaining) W(sink_write(out, ", ") && sink_write(out, fmt::format("{}", *remaining)));
        W(sink_write(out, ")"));
        return {};
    }
    return repr_default_form(py_type_name(v, vm.heap, vm.interns), v, out);
}

// functools.partial(func, args..., key=value...): the arguments copied first, so that a member's
// repr cannot disturb them.
template <class Sink>
ReprResult repr_partial(HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    DataDepthScope depth(vm);
    if (depth.at_limit()) {
        W(sink_write(out, "..."));
        return {};
    }
    const Partial& p = e->data<Partial>();
    HeldValue func(p.func, vm.heap);
    std::vector<Value> members;
    members.reserve(p.args.size() + 2 * p.kwargs.size());
    for (const Value& a : p.args) members.push_back(clone_value(a, vm.heap));
    for (const auto& [k, val] : p.kwargs) {
        members.push_back(clone_value(k, vm.heap));
        members.push_back(clone_value(val, vm.heap));
    }
    const size_t positional = p.args.size();
    HeapGuard<std::vector<Value>> held(std::move(members), vm.heap);
    W(sink_write(out, "functools.partial("));
    TRY(write_member(func.get(), out, vm, in_progress));
    const size_t total = positional + (held->size() - positional) / 2;
    for (size_t i = 0; i < total; ++i) {
        std::expected<Tick, RunError> t = tick(vm, i);
        if (!t) return std::unexpected(std::move(t.error()));
        if (*t == Tick::TimedOut) {
            W(sink_write(out, kTimeoutMark));
            break;
        }
        W(sink_write(out, ", "));
        if (i < positional) {
            TRY(write_member(held.get()[i], out, vm, in_progress));
            continue;
        }
        const size_t at = positional + 2 * (i - positional);
        const Value key = held.get()[at];
        if (std::optional<std::string_view> text = str_value_text(key, vm.heap, vm.interns)) {
            W(sink_write(out, *text));
        } else {
            TRY(write_member(key, out, vm, in_progress));
        }
        W(sink_write(out, "="));
        TRY(write_member(held.get()[at + 1], out, vm, in_progress));
    }
    W(sink_write(out, ")"));
    return {};
}

template <class Sink>
ReprResult repr_heap(const Value& v, HeapEntry* e, Sink& out, VM& vm, ReprInProgress& in_progress) {
    Heap& heap = vm.heap;
    const Interns& interns = vm.interns;
    if (is_builtin_iterator_kind(e->kind())) return repr_default_form(py_type_name(v, heap, interns), v, out);
    switch (e->kind()) {
        case HeapKind::Str:
            W(write_str_literal(e->data<Str>().text, out));
            return {};
        case HeapKind::Bytes:
            W(write_bytes_literal(e->data<Bytes>().bytes, out));
            return {};
        case HeapKind::LongInt:
            return write_big_int(e->data<LongInt>().value, out);
        case HeapKind::List:
            return repr_list(e, out, vm, in_progress);
        case HeapKind::Tuple:
            return repr_tuple(e, out, vm, in_progress);
        case HeapKind::Deque:
            return repr_deque(e, out, vm, in_progress);
        case HeapKind::NamedTuple:
            return repr_named_tuple(e, out, vm, in_progress);
        case HeapKind::NamedTupleClass:
            return repr_class_name(e->data<NamedTupleClass>().name.view(), out);
        case HeapKind::Dict:
            return repr_dict(e, out, vm, in_progress);
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView:
            return repr_dict_view(e, out, vm, in_progress);
        case HeapKind::Set:
            return repr_set(e->data<Set>().table, false, out, vm, in_progress);
        case HeapKind::FrozenSet:
            return repr_set(e->data<FrozenSet>().table, true, out, vm, in_progress);
        case HeapKind::Closure:
            W(write_function_repr_zero(e->data<Closure>().function, out, interns));
            return {};
        case HeapKind::Function:
            W(write_function_repr_zero(e->data<Function>().function, out, interns));
            return {};
        case HeapKind::Cell: {
            const Value content = e->data<Cell>().value;
            const std::string name =
                content.is_undefined() ? std::string("empty") : std::string(py_type_name(content, heap, interns));
            W(sink_write(out, "<cell: ") && sink_write(out, name) && sink_write(out, " object>"));
            return {};
        }
        case HeapKind::Range:
            return repr_range(e->data<Range>(), out);
        case HeapKind::ForwardRef:
            return repr_forward_ref(e->data<ForwardRef>(), out, vm, in_progress);
        case HeapKind::GenericAlias:
            return repr_generic_alias(e->data<GenericAlias>(), out, vm, in_progress);
        case HeapKind::Union:
            return repr_union(e->data<Union>(), out, vm, in_progress);
        case HeapKind::Slice:
            return repr_slice(e->data<Slice>(), out);
        case HeapKind::Exception:
            return repr_exception_object(e, out, vm, in_progress);
        case HeapKind::HostClassType:
            return repr_class_name(e->data<HostClassType>().name.view(), out);
        case HeapKind::Class:
            // The class statement's own name: no module prefix and no enclosing scopes
            // (`__qualname__` answers those).
            return repr_class_name(e->data<Class>().name.view(), out);
        case HeapKind::Instance:
            return repr_instance(v, e, out, vm, in_progress);
        case HeapKind::HostClass:
            return repr_host_class_instance(e, out, vm, in_progress);
        case HeapKind::DataclassField:
            return repr_dataclass_field(e, out, vm, in_progress);
        case HeapKind::DataclassMethod:
            return repr_dataclass_method(v, e, out);
        case HeapKind::LruCache:
            // The wrapper shows its heap slot's number, not its identity number.
            W(sink_write(out, fmt::format("<functools._lru_cache_wrapper object at 0x{:x}>", v.heap_id().value)));
            return {};
        case HeapKind::BoundMethod:
            W(sink_write(out, "<bound method>"));
            return {};
        case HeapKind::ExtFunction:
            W(sink_write(out, "<function '") && sink_write(out, e->data<ExtFunction>().name.view()) &&
              sink_write(out, "' external>"));
            return {};
        case HeapKind::Itertools:
            return repr_itertools(v, e, out, vm, in_progress);
        case HeapKind::Partial:
            return repr_partial(e, out, vm, in_progress);
        case HeapKind::HashObject:
            W(sink_write(out, hash_object_repr(v, identity_hex(v))));
            return {};
        case HeapKind::RePattern:
            W(sink_write(out, pattern_repr(vm, v)));
            return {};
        case HeapKind::Path:
            W(sink_write(out, path_repr(e->data<Path>().text.view())));
            return {};
        case HeapKind::DirScan:
            W(sink_write(out, dir_scan_repr(e->data<DirScan>())));
            return {};
        case HeapKind::OpenFile: {
            const OpenFile& f = e->data<OpenFile>();
            static constexpr std::string_view kTypes[] = {"_io.TextIOWrapper", "_io.BufferedReader",
                                                          "_io.BufferedWriter", "_io.BufferedRandom"};
            std::string name;
            if (f.name_kind == OpenFile::NameKind::Bytes) name = types::bytes_repr_string(f.name.view());
            else name = types::str_repr_string(f.name_kind == OpenFile::NameKind::Str ? f.name.view() : f.path.view());
            W(sink_write(out, fmt::format("<{} name={} mode={}>", kTypes[static_cast<size_t>(f.mode)], name,
                                          types::str_repr_string(types::file_mode_text(f.file_mode)))));
            return {};
        }
        case HeapKind::ReMatch:
            W(sink_write(out, match_repr(vm, v)));
            return {};
        case HeapKind::Date:
        case HeapKind::DateTime:
        case HeapKind::Time:
        case HeapKind::TimeDelta:
        case HeapKind::TimeZone:
            W(sink_write(out, datetime_repr_text(heap, e)));
            return {};
        case HeapKind::DataclassParams: {
            const uint32_t flags = e->data<DataclassParams>().flags;
            W(sink_write(out, "_DataclassParams(init=True,repr=True,eq=") &&
              sink_write(out, flags & DataclassParams::kEq ? "True" : "False") &&
              sink_write(out, ",order=False,unsafe_hash=False,frozen=") &&
              sink_write(out, flags & DataclassParams::kFrozen ? "True" : "False") &&
              sink_write(out, ",match_args=True,kw_only=False,slots=False,weakref_slot=False)"));
            return {};
        }
        case HeapKind::Decimal:
            W(sink_write(out, decimal_repr_text(heap, e->data<Decimal>())));
            return {};
        case HeapKind::DecimalContext:
            W(sink_write(out, context_repr_text(e->data<DecimalContext>())));
            return {};
        case HeapKind::DecimalSignalDict:
            W(sink_write(out, signal_dict_repr_text(heap, e->data<DecimalSignalDict>())));
            return {};
        case HeapKind::MapFilter:
        case HeapKind::Random:
        case HeapKind::Csv:
        case HeapKind::DecimalContextManager:
            return repr_default_form(py_type_name(v, heap, interns), v, out);
        case HeapKind::Complex: {
            const Complex& c = e->data<Complex>();
            SinkAdapter<Sink> a(out);
            W(types::complex_repr(c.real, c.imag, a));
            return {};
        }
        case HeapKind::Module: {
            const Module& m = e->data<Module>();
            W(sink_write(out, "<module '") && sink_write(out, m.name.text(interns)) && sink_write(out, "'"));
            if (m.file) {
                std::string origin;
                types::StringSink quoted(origin);
                (void)types::repr_str(m.file->path, quoted);
                W(sink_write(out, " from ") && sink_write(out, origin));
            }
            W(sink_write(out, ">"));
            return {};
        }
        case HeapKind::Coroutine:
            W(sink_write(out, "<coroutine object ") &&
              sink_write(out, function_name(interns, e->data<Coroutine>().function)) &&
              sink_write(out, ">"));
            return {};
        case HeapKind::GatherFuture:
            W(sink_write(out, fmt::format("<gather({})>", e->data<GatherFuture>().items.size())));
            return {};
        case HeapKind::ExternalFuture:
            W(sink_write(out, fmt::format("<coroutine external_future({})>", e->data<ExternalFuture>().call_id)));
            return {};
        case HeapKind::WaitFuture:
            W(sink_write(out, "<coroutine object wait>"));
            return {};
        case HeapKind::Task: {
            const Task& t = e->data<Task>();
            W(sink_write(out, t.state == Task::State::Pending ? "<Task pending name=" : "<Task finished name=") &&
              write_str_literal(t.name, out) && sink_write(out, ">"));
            return {};
        }
        default:
            // The kinds whose writers live with their own subsystems (dates, patterns,
            // paths, files, typing objects, dataclass records, ...) until those arrive.
            return repr_default_form(py_type_name(v, heap, interns), v, out);
    }
}

}  // namespace

template <class Sink>
ReprResult write_repr(const ValueView& view, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const Value& v = view.value();
    const Interns& interns = vm.interns;
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString: {
            std::optional<std::string_view> text = str_value_text(v, vm.heap, interns);
            W(write_str_literal(*text, out));
            return {};
        }
        case ValueKind::InternBytes:
            W(write_bytes_literal(interns.get_bytes(v.bytes_id()).bytes, out));
            return {};
        case ValueKind::Int:
            W(write_decimal(v.as_int(), out));
            return {};
        case ValueKind::InternLongInt:
            return write_big_int(interns.get_long_int(v.long_int_id()).value, out);
        case ValueKind::Undefined:
            W(sink_write(out, "Undefined"));
            return {};
        case ValueKind::Ellipsis:
            W(sink_write(out, "Ellipsis"));
            return {};
        case ValueKind::NotImplemented:
            W(sink_write(out, "NotImplemented"));
            return {};
        case ValueKind::None:
            W(sink_write(out, "None"));
            return {};
        case ValueKind::Bool:
            W(sink_write(out, v.as_bool() ? "True" : "False"));
            return {};
        case ValueKind::Float: {
            SinkAdapter<Sink> a(out);
            W(types::float_repr(v.as_float(), a));
            return {};
        }
        case ValueKind::Builtin:
            if (std::optional<Type> t = as_builtin_type(v)) return repr_class_name(type_name(*t), out);
            W(sink_write(out, "<built-in function ") &&
              sink_write(out, types::builtins_name(static_cast<types::Builtins>(v.builtin_id()))) &&
              sink_write(out, ">"));
            return {};
        case ValueKind::ModuleFunction:
            W(sink_write(out, "<function ") &&
              sink_write(out, module_function_python_name(static_cast<FunctionModule>(v.module_id()),
                                                          static_cast<uint8_t>(v.module_function_id() & 0xFF))) &&
              sink_write(out, " at 0x") && sink_write(out, identity_hex(v)) && sink_write(out, ">"));
            return {};
        case ValueKind::DefFunction:
            W(sink_write(out, "<function ") && sink_write(out, function_name(interns, v.function_id())) &&
              sink_write(out, " at 0x") && sink_write(out, identity_hex(v)) && sink_write(out, ">"));
            return {};
        case ValueKind::Marker:
            return repr_marker(v, out);
        case ValueKind::Property:
            W(sink_write(out, "<property Os(GetEnviron)>"));
            return {};
        case ValueKind::Ref:
            return repr_heap(v, view.guard()->entry(), out, vm, in_progress);
    }
    ORVIK_UNREACHABLE("a value of every kind has a repr");
}

template <class Sink>
ReprResult repr_guarded(const ValueView& view, Sink& out, VM& vm, ReprInProgress& in_progress) {
    const Value& v = view.value();
    if (!v.is_ref()) return write_repr(view, out, vm, in_progress);
    const HeapKind kind = view.guard()->kind();
    const HeapId id = v.heap_id();
    if (in_progress.has_storage() && in_progress.contains(id)) {
        std::string_view mark = "...";
        if (kind == HeapKind::List || kind == HeapKind::Deque) mark = "[...]";
        else if (kind == HeapKind::Tuple) mark = "(...)";
        else if (kind == HeapKind::Dict) mark = "{...}";
        W(sink_write(out, mark));
        return {};
    }
    if (kind == HeapKind::Instance) return write_repr(view, out, vm, in_progress);
    in_progress.insert(id);
    ReprResult r = write_repr(view, out, vm, in_progress);
    in_progress.remove(id);
    return r;
}

template <class Sink>
ReprResult repr_value_guarded(const Value& value, Sink& out, VM& vm, ReprInProgress& in_progress) {
    ValueView view = ValueView::of(value, vm.heap);
    return repr_guarded(view, out, vm, in_progress);
}

#define ORVIK_REPR_INSTANCES(Sink)                                                            \
    template ReprResult write_repr(const ValueView&, Sink&, VM&, ReprInProgress&);          \
    template ReprResult repr_guarded(const ValueView&, Sink&, VM&, ReprInProgress&);        \
    template ReprResult repr_value_guarded(const Value&, Sink&, VM&, ReprInProgress&);

ORVIK_REPR_INSTANCES(std::string)
ORVIK_REPR_INSTANCES(CharLimitedWriter)
ORVIK_REPR_INSTANCES(ByteLimitedWriter)

#undef ORVIK_REPR_INSTANCES

namespace {

// Writes the repr on the run's repr path: the one in progress when a __repr__ asks for another
// repr, else a new one for the time of this call.
template <class Sink>
ReprResult repr_on_path(VM& vm, const Value& value, Sink& out) {
    if (vm.repr_path) return repr_value_guarded(value, out, vm, *vm.repr_path);
    ReprInProgress in_progress;
    vm.repr_path = &in_progress;
    ReprResult r = repr_value_guarded(value, out, vm, in_progress);
    vm.repr_path = nullptr;
    return r;
}

}  // namespace

ReprResult append_repr(VM& vm, const Value& value, std::string& out) { return repr_on_path(vm, value, out); }

std::expected<std::string, RunError> dataclass_repr_text(VM& vm, const Value& instance, const std::vector<StringId>& fields) {
    std::string out;
    ReprInProgress fresh;
    ReprInProgress& path = vm.repr_path ? *vm.repr_path : fresh;
    ReprInProgress* outer = vm.repr_path;
    vm.repr_path = &path;
    ReprResult r = repr_dataclass_instance(instance, fields, out, vm, path);
    vm.repr_path = outer;
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

std::expected<std::string, RunError> py_repr_text(VM& vm, const Value& value) {
    std::string out;
    if (ReprResult r = append_repr(vm, value, out); !r) return std::unexpected(std::move(r.error()));
    return out;
}

std::expected<Value, RunError> py_repr(VM& vm, const Value& value) {
    std::expected<std::string, RunError> text = py_repr_text(vm, value);
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_slice(*text, vm.heap);
}

namespace {

template <class Writer>
std::expected<std::string, RunError> finish_limited(Writer& w, ReprResult r) {
    if (w.truncated()) return w.text() + "...";
    if (!r) return std::unexpected(std::move(r.error()));
    return w.text();
}

}  // namespace

std::expected<std::string, RunError> repr_chars_limited(VM& vm, const Value& value) {
    CharLimitedWriter w;
    ReprResult r = repr_on_path(vm, value, w);
    return finish_limited(w, std::move(r));
}

std::expected<std::string, RunError> repr_bytes_limited(VM& vm, const Value& value, uint32_t budget) {
    ByteLimitedWriter w(budget);
    ReprResult r = repr_on_path(vm, value, w);
    return finish_limited(w, std::move(r));
}

}  // namespace orvik

#undef W
#undef TRY
#undef BEGIN_ITEM
