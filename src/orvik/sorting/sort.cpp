#include "orvik/sorting/sort.h"

#include <algorithm>
#include <compare>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/operators/operators.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using sorting::Lt;

// Strings longer than this leave the fast path: its comparisons stay short.
constexpr size_t kFastStrMax = 256;

bool is_small_number(const Value& v) { return v.is_int() || v.is_float() || v.is(ValueKind::Bool); }

int64_t small_int_of(const Value& v) { return v.is_int() ? v.as_int() : (v.as_bool() ? 1 : 0); }

// An integer against a float, exactly: the float is truncated, and its fractional part decides
// a tie. `f` is not NaN.
std::strong_ordering int_float_order(int64_t i, double f) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (f >= kTwo63) return std::strong_ordering::less;
    if (f < -kTwo63) return std::strong_ordering::greater;
    const int64_t t = static_cast<int64_t>(f);
    if (i != t) return i <=> t;
    const double frac = f - static_cast<double>(t);
    if (frac > 0) return std::strong_ordering::less;
    if (frac < 0) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

// The text of a plain str in the forms the fast path admits (interned, or a heap str).
std::optional<std::string_view> shared_str_bytes(const Value& v, const Interns& interns) {
    if (v.is(ValueKind::InternString)) return interns.get_str(v.string_id());
    if (v.is_ref() && v.entry()->kind() == HeapKind::Str) return std::string_view(v.entry()->data<Str>().text);
    return std::nullopt;
}

// The text of a plain str in any form.
std::optional<std::string_view> plain_str_bytes(const Value& v, const Interns& interns) {
    if (v.is_inline_string()) return v.inline_text();
    return shared_str_bytes(v, interns);
}

bool bytes_lt(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

// The order of two values that need no Python code to be ordered (numbers, plain strs): less,
// equal or greater; unordered for anything else (a NaN among numbers included).
std::partial_ordering native_order(const Value& a, const Value& b, const Interns& interns) {
    if (auto o = small_number_order(a, b)) return *o;
    if (auto x = plain_str_bytes(a, interns)) {
        if (auto y = plain_str_bytes(b, interns)) return x->compare(*y) <=> 0;
    }
    return std::partial_ordering::unordered;
}

template <class Less>
void stable_sort_reversible(std::span<Value> items, bool reverse, Less less) {
    if (reverse) std::reverse(items.begin(), items.end());
    std::stable_sort(items.begin(), items.end(), less);
    if (reverse) std::reverse(items.begin(), items.end());
}

template <class Less>
void stable_sort_indices(std::span<uint64_t> order, bool reverse, Less less) {
    if (reverse) std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(), less);
    if (reverse) std::reverse(order.begin(), order.end());
}

// A str held in the value (at most 15 bytes) as two words whose order is the order of the texts:
// the bytes from the first on in big-endian order, zero-padded, the length in the last byte (a
// text that is a prefix of another, padded, ties with it up to its length and is shorter).
std::pair<uint64_t, uint64_t> inline_str_order_key(const Value& v) {
    const std::string_view text = v.inline_text();
    unsigned char bytes[16] = {};
    std::memcpy(bytes, text.data(), text.size());
    bytes[15] = static_cast<unsigned char>(text.size());
    uint64_t hi = 0, lo = 0;
    for (size_t i = 0; i < 8; ++i) hi = (hi << 8) | bytes[i];
    for (size_t i = 8; i < 16; ++i) lo = (lo << 8) | bytes[i];
    return {hi, lo};
}

// The strings of the fast path when all of them are held in their values: each index sorted
// beside its text's two-word order key, so that the comparisons are integer ones.
void sort_inline_str_indices(std::span<uint64_t> order, std::span<const Value> keys, bool reverse) {
    struct Keyed {
        uint64_t hi, lo, index;
    };
    if (reverse) std::reverse(order.begin(), order.end());
    std::vector<Keyed> keyed(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [hi, lo] = inline_str_order_key(keys[order[i]]);
        keyed[i] = {hi, lo, order[i]};
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; });
    for (size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].index;
    if (reverse) std::reverse(order.begin(), order.end());
}

// The eight bytes of `text` from `at` on as a big-endian word, zero-padded.
uint64_t text_word(std::string_view text, size_t at) {
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) word = (word << 8) | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u);
    return word;
}

// The strs of the fast path in any form: the bytes all texts share at their start are skipped,
// and each index is sorted beside the next eight bytes of its text as a word, so that most
// comparisons are integer ones over contiguous pairs. Equal words (texts equal that far, or
// shorter ones padded with zeros) compare the rest of the texts.
void sort_str_indices(std::span<uint64_t> order, const std::vector<std::string_view>& texts, bool reverse) {
    size_t common = texts.empty() ? 0 : texts[0].size();
    for (const std::string_view t : texts) {
        const size_t n = std::min(common, t.size());
        size_t i = 0;
        while (i < n && t[i] == texts[0][i]) ++i;
        common = i;
    }
    struct Keyed {
        uint64_t word, index;
    };
    if (reverse) std::reverse(order.begin(), order.end());
    std::vector<Keyed> keyed(order.size());
    for (size_t i = 0; i < order.size(); ++i) keyed[i] = {text_word(texts[order[i]], common), order[i]};
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.word != b.word) return a.word < b.word;
        return bytes_lt(texts[a.index].substr(common), texts[b.index].substr(common));
    });
    for (size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].index;
    if (reverse) std::reverse(order.begin(), order.end());
}

// The fast path over keys that all fit `mode`: the order of the indices (0 .. n - 1 on entry).
// A str held in a value is read through a view into `keys`, which stay where they are.
void sort_indices_fast(std::span<uint64_t> order, std::span<const Value> keys, FastSortMode mode, bool reverse,
                       const Interns& interns) {
    if (mode == FastSortMode::Strings) {
        if (std::all_of(keys.begin(), keys.end(), [](const Value& v) { return v.is_inline_string(); })) {
            sort_inline_str_indices(order, keys, reverse);
            return;
        }
        std::vector<std::string_view> texts(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) texts[i] = *plain_str_bytes(keys[i], interns);
        sort_str_indices(order, texts, reverse);
        return;
    }
    const bool no_floats = std::none_of(keys.begin(), keys.end(), [](const Value& v) { return v.is_float(); });
    if (no_floats) {
        // Ints and bools: each index sorted beside its key's integer, read once, so that the
        // comparisons are plain integer ones over contiguous pairs.
        if (reverse) std::reverse(order.begin(), order.end());
        std::vector<std::pair<int64_t, uint64_t>> pairs(order.size());
        for (size_t i = 0; i < order.size(); ++i) pairs[i] = {small_int_of(keys[order[i]]), order[i]};
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < order.size(); ++i) order[i] = pairs[i].second;
        if (reverse) std::reverse(order.begin(), order.end());
        return;
    }
    stable_sort_indices(order, reverse, [&](uint64_t i, uint64_t j) { return fast_lt(FastSortMode::Numbers, keys[i], keys[j], interns); });
}

// The fast path without a key: the items themselves are sorted.
void sort_values_fast(std::span<Value> items, FastSortMode mode, bool reverse, const Interns& interns) {
    if (mode == FastSortMode::Numbers) {
        const bool all_ints = std::all_of(items.begin(), items.end(), [](const Value& v) { return v.is_int(); });
        if (all_ints) {
            stable_sort_reversible(items, reverse, [](const Value& a, const Value& b) { return a.as_int() < b.as_int(); });
        } else {
            stable_sort_reversible(items, reverse, [&](const Value& a, const Value& b) {
                return fast_lt(FastSortMode::Numbers, a, b, interns);
            });
        }
        return;
    }
    // Strings: their texts are read once, and the items follow the sorted order.
    std::vector<uint64_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    sort_indices_fast(order, items, mode, reverse, interns);
    apply_permutation(items, order);
}

// The comparer of the index path: the keys two indices name.
class IndexComparer {
public:
    IndexComparer(Comparer& values, std::span<const Value> keys) : values_(values), keys_(keys) {}
    Lt lt(uint64_t i, uint64_t j) {
        if (i >= keys_.size() || j >= keys_.size()) platform::panic("sort index out of bounds of its keys");
        return values_.lt(keys_[i], keys_[j]);
    }

private:
    Comparer& values_;
    std::span<const Value> keys_;
};

}  // namespace

std::optional<std::partial_ordering> small_number_order(const Value& a, const Value& b) {
    if (!is_small_number(a) || !is_small_number(b)) return std::nullopt;
    const bool fa = a.is_float(), fb = b.is_float();
    if (!fa && !fb) return small_int_of(a) <=> small_int_of(b);
    if (fa && fb) return a.as_float() <=> b.as_float();
    if (fa) {
        const double f = a.as_float();
        if (f != f) return std::partial_ordering::unordered;
        return 0 <=> int_float_order(small_int_of(b), f);
    }
    const double f = b.as_float();
    if (f != f) return std::partial_ordering::unordered;
    return int_float_order(small_int_of(a), f);
}

std::optional<FastSortMode> fast_sort_mode(std::span<const Value> keys, const Interns& interns) {
    if (keys.empty()) return std::nullopt;
    if (is_small_number(keys[0])) {
        for (const Value& k : keys) {
            if (k.is_int() || k.is(ValueKind::Bool)) continue;
            if (!k.is_float() || k.as_float() != k.as_float()) return std::nullopt;
        }
        return FastSortMode::Numbers;
    }
    for (const Value& k : keys) {
        std::optional<std::string_view> text = plain_str_bytes(k, interns);
        if (!text || text->size() > kFastStrMax) return std::nullopt;
    }
    return FastSortMode::Strings;
}

bool fast_lt(FastSortMode mode, const Value& a, const Value& b, const Interns& interns) {
    if (mode == FastSortMode::Strings) {
        std::optional<std::string_view> x = plain_str_bytes(a, interns), y = plain_str_bytes(b, interns);
        return x && y && bytes_lt(*x, *y);
    }
    std::optional<std::partial_ordering> o = small_number_order(a, b);
    return o && *o == std::partial_ordering::less;
}

[[gnu::always_inline]] inline Lt Comparer::instances_lt(const Value& a, const Value& b) {
    switch (instances_.truth(vm_, a, b, stash_)) {
        case OrderTruth::True: return Lt::Less;
        case OrderTruth::False: return Lt::NotLess;
        case OrderTruth::Failed: return Lt::Abort;
        case OrderTruth::NotTaken: break;
    }
    return rich_lt(a, b);
}

Lt Comparer::lt(const Value& a, const Value& b) {
    if ((++count_ & 63) == 63) [[unlikely]]
        return timed_lt(a, b);
    // Two instances go to their ordering methods at once.
    if (a.is_ref() && b.is_ref() && a.entry()->kind() == HeapKind::Instance && b.entry()->kind() == HeapKind::Instance)
        return instances_lt(a, b);
    return other_lt(a, b);
}

[[gnu::noinline]] Lt Comparer::timed_lt(const Value& a, const Value& b) {
    if (auto violation = vm_.heap.tracker().check_time()) {
        stash_.emplace(resource_error_into_exception(*violation));
        return Lt::Abort;
    }
    if (a.is_ref() && b.is_ref() && a.entry()->kind() == HeapKind::Instance && b.entry()->kind() == HeapKind::Instance)
        return instances_lt(a, b);
    return other_lt(a, b);
}

[[gnu::noinline]] Lt Comparer::other_lt(const Value& a, const Value& b) {
    const std::partial_ordering o = native_order(a, b, vm_.interns);
    if (o != std::partial_ordering::unordered) return o == std::partial_ordering::less ? Lt::Less : Lt::NotLess;
    // Two tuples of numbers and strs are ordered by their first unequal items, natively; an item
    // pair that needs Python code sends the whole comparison to the rich comparison.
    if (a.is_ref() && b.is_ref() && a.entry()->kind() == HeapKind::Tuple && b.entry()->kind() == HeapKind::Tuple) {
        std::span<Value> x = a.entry()->data<Tuple>().items(), y = b.entry()->data<Tuple>().items();
        const size_t n = std::min(x.size(), y.size());
        size_t i = 0;
        for (; i < n; ++i) {
            const std::partial_ordering item = native_order(x[i], y[i], vm_.interns);
            if (item == std::partial_ordering::unordered) break;
            if (item != std::partial_ordering::equivalent) return item == std::partial_ordering::less ? Lt::Less : Lt::NotLess;
        }
        if (i == n) return x.size() < y.size() ? Lt::Less : Lt::NotLess;
    }
    return rich_lt(a, b);
}

Lt Comparer::rich_lt(const Value& a, const Value& b) {
    std::expected<bool, RunError> less = compare_ordering(vm_, CmpOp::Lt, a, b);
    if (!less) [[unlikely]] {
        stash_.emplace(std::move(less.error()));
        return Lt::Abort;
    }
    return *less ? Lt::Less : Lt::NotLess;
}

RunError Comparer::take_error() {
    if (!stash_) platform::panic("only `Comparer::lt` aborts a sort, and it stashes its error first");
    RunError e = std::move(*stash_);
    stash_.reset();
    return e;
}

void apply_permutation(std::span<Value> items, std::span<uint64_t> order) {
    const size_t n = order.size();
    if (items.size() != n) platform::panic("a permutation as long as its items");
    for (size_t i = 0; i < n; ++i) {
        if (order[i] == i) continue;
        size_t a = i;
        for (;;) {
            const uint64_t v = order[a];
            if (v >= n) platform::panic("a permutation's index out of bounds");
            order[a] = a;
            if (v == i) break;
            std::swap(items[a], items[v]);
            a = v;
        }
    }
}

std::optional<RunError> sort_indices(VM& vm, std::span<uint64_t> order, std::span<const Value> keys, bool reverse) {
    if (order.size() < 2) return std::nullopt;
    if (std::optional<FastSortMode> mode = fast_sort_mode(keys, vm.interns)) {
        sort_indices_fast(order, keys, *mode, reverse, vm.interns);
        return std::nullopt;
    }
    std::optional<RunError> error;
    if (reverse) std::reverse(order.begin(), order.end());
    Comparer values(vm);
    IndexComparer cmp(values, keys);
    if (!sorting::timsort(order, cmp)) error = values.take_error();
    if (reverse) std::reverse(order.begin(), order.end());
    return error;
}

std::optional<RunError> sort_values(VM& vm, std::vector<Value>& items, std::optional<Value> key, bool reverse) {
    Heap& heap = vm.heap;
    const size_t n = items.size();
    std::span<Value> all(items);
    if (!key) {
        if (std::optional<FastSortMode> mode = fast_sort_mode(items, vm.interns)) {
            if (n >= 2) sort_values_fast(all, *mode, reverse, vm.interns);
            return std::nullopt;
        }
        // Without a key the items themselves are merged: a comparison reads its operands from
        // the runs it merges rather than through an index into the list.
        if (reverse) std::reverse(all.begin(), all.end());
        Comparer cmp(vm);
        const bool ok = sorting::timsort(all, cmp);
        if (reverse) std::reverse(all.begin(), all.end());
        if (!ok) return cmp.take_error();
        return std::nullopt;
    }
    HeapGuard<std::vector<Value>> made_keys(std::vector<Value>(), heap);
    made_keys->reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A key function that is native (no dispatch loop runs) still meets the time limit.
        if ((i & 63) == 63) {
            if (auto violation = heap.tracker().check_time()) return resource_error_into_exception(*violation);
        }
        std::expected<Value, RunError> k = call_guarded(vm, *key, ArgValues::one(clone_value(items[i], heap)));
        if (!k) return std::move(k.error());
        made_keys->push_back(*k);
    }
    std::vector<uint64_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::optional<RunError> error = sort_indices(vm, order, made_keys.get(), reverse);
    // Also after a failed comparison: the items are then a partly sorted rearrangement.
    apply_permutation(all, order);
    return error;
}

}  // namespace orvik
