// The arguments of one call, as one owned record.
//
// Every call the virtual machine makes, and every call native code makes back into Python, hands
// its arguments over as an `ArgValues`: the positional values in order and the keyword arguments
// in one of the `KwargsValues` storage forms. The record owns one count of every heap value it
// holds; its consumer (a binder, a dispatcher) moves the values out or releases them, on every
// path. Moving a record empties the source (it becomes `Empty`), so a moved-from record can be
// released again without effect.
//
// Consumers test `positional_count()` and `has_keywords()` rather than the form: `ArgsKargs` may
// hold keyword arguments only, or positional values only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value.h"

namespace orvik {

class Heap;

// One keyword argument whose name was known when the call was compiled.
struct InlineKwarg {
    StringId name;
    Value value;
};

namespace kwargs {
struct Empty {};
// Names taken from the bytecode (interned, never counted), in call order.
struct Inline {
    std::vector<InlineKwarg> entries;
};
// Any key values (the binders refuse keys that are not str), in call order.
struct Pairs {
    std::vector<std::pair<Value, Value>> entries;
};
// A dict storage owned by value (the entries of an unpacked mapping), in insertion order.
struct Dict {
    DictStorage table;
};
}  // namespace kwargs

// The keyword storage of a call.
class KwargsValues {
public:
    using Form = std::variant<kwargs::Empty, kwargs::Inline, kwargs::Pairs, kwargs::Dict>;

    KwargsValues() = default;
    KwargsValues(kwargs::Inline f) : form(std::move(f)) {}
    KwargsValues(kwargs::Pairs f) : form(std::move(f)) {}
    KwargsValues(kwargs::Dict f) : form(std::move(f)) {}
    KwargsValues(KwargsValues&& o) noexcept : form(std::exchange(o.form, kwargs::Empty{})) {}
    KwargsValues& operator=(KwargsValues&& o) noexcept {
        form = std::exchange(o.form, kwargs::Empty{});
        return *this;
    }
    KwargsValues(const KwargsValues&) = delete;
    KwargsValues& operator=(const KwargsValues&) = delete;

    // The number of keyword entries (live entries of a dict).
    size_t size() const;
    bool empty() const { return size() == 0; }

    // An independent copy: every value (and key) gains a count; a dict storage becomes pairs in
    // entry order, its hashes dropped.
    KwargsValues clone_with_heap(Heap& heap) const;

    Form form;
};

namespace args {
struct Empty {};
struct One {
    Value a;
};
struct Two {
    Value a;
    Value b;
};
struct Kwargs {
    KwargsValues kwargs;
};
struct ArgsKargs {
    std::vector<Value> args;
    KwargsValues kwargs;
};
}  // namespace args

// An ordered source of positional values: taking one moves it out.
class PositionalArgs {
public:
    PositionalArgs() = default;
    explicit PositionalArgs(Value a) : count_(1) { inline_[0] = a; }
    PositionalArgs(Value a, Value b) : count_(2) {
        inline_[0] = a;
        inline_[1] = b;
    }
    explicit PositionalArgs(std::vector<Value> many) : many_(std::move(many)), is_many_(true) {}
    PositionalArgs(PositionalArgs&& o) noexcept { *this = std::move(o); }
    PositionalArgs& operator=(PositionalArgs&& o) noexcept {
        inline_[0] = o.inline_[0];
        inline_[1] = o.inline_[1];
        count_ = std::exchange(o.count_, 0);
        index_ = std::exchange(o.index_, 0);
        many_ = std::move(o.many_);
        o.many_.clear();
        is_many_ = std::exchange(o.is_many_, false);
        return *this;
    }
    PositionalArgs(const PositionalArgs&) = delete;
    PositionalArgs& operator=(const PositionalArgs&) = delete;

    // Values not yet taken.
    size_t size() const { return is_many_ ? many_.size() - index_ : count_ - index_; }
    bool empty() const { return size() == 0; }
    // The next value (the caller must check `size()` first).
    Value take() {
        ORVIK_ASSERT(!empty());
        return is_many_ ? many_[index_++] : inline_[index_++];
    }
    // The values not yet taken, in order (still owned by the source).
    std::span<const Value> remaining() const {
        return is_many_ ? std::span<const Value>(many_).subspan(index_)
                        : std::span<const Value>(inline_, count_).subspan(index_);
    }
    // Forgets `n` values that the caller has taken over through `remaining()`.
    void advance(size_t n) {
        ORVIK_ASSERT(n <= size());
        index_ += n;
    }

private:
    Value inline_[2];
    std::vector<Value> many_;
    size_t count_ = 0;
    size_t index_ = 0;
    bool is_many_ = false;
};

class ArgValues {
public:
    using Form = std::variant<args::Empty, args::One, args::Two, args::Kwargs, args::ArgsKargs>;

    ArgValues() = default;
    ArgValues(args::One f) : form(f) {}
    ArgValues(args::Two f) : form(f) {}
    ArgValues(args::Kwargs f) : form(std::move(f)) {}
    ArgValues(args::ArgsKargs f) : form(std::move(f)) {}
    ArgValues(ArgValues&& o) noexcept : form(std::exchange(o.form, args::Empty{})) {}
    ArgValues& operator=(ArgValues&& o) noexcept {
        form = std::exchange(o.form, args::Empty{});
        return *this;
    }
    ArgValues(const ArgValues&) = delete;
    ArgValues& operator=(const ArgValues&) = delete;

    static ArgValues one(Value a) { return ArgValues(args::One{a}); }
    static ArgValues two(Value a, Value b) { return ArgValues(args::Two{a, b}); }
    // The record of positional values and a keyword storage: with empty keywords, 0, 1 and 2
    // values give `Empty`, `One` and `Two`, more `ArgsKargs`; with keywords always `ArgsKargs`.
    static ArgValues make(std::vector<Value> values, KwargsValues keywords);
    // The same with no keywords.
    static ArgValues from_vec(std::vector<Value> values);

    // The arguments with `first` in front of the positional values (a bound method's self).
    ArgValues prepend(Value first) &&;

    size_t positional_count() const;
    bool has_keywords() const;
    size_t keyword_count() const;
    bool is_empty() const { return std::holds_alternative<args::Empty>(form); }

    // The positional source and the keyword storage of the record (consumed).
    struct Sources;
    Sources into_sources() &&;

    // For callees that take positional arguments only: the positional values, or TypeError
    // "{}() takes no keyword arguments" with `name` once every value has been released.
    std::expected<PositionalArgs, RunError> positional_only(std::string_view name, Heap& heap) &&;
    // For callees that take no arguments: TypeError "{}() takes no keyword arguments" when
    // keywords were given, else "{}() takes no arguments ({} given)"; everything is released.
    std::expected<void, RunError> check_no_args(std::string_view name, Heap& heap) &&;

    Form form;
};

struct ArgValues::Sources {
    PositionalArgs positional;
    KwargsValues keywords;
};

// The keyword entries of a storage, consumed in order: (key, value) with an inline name as its
// interned-string value, a dict's live entries in insertion order.
class KwargsIter {
public:
    explicit KwargsIter(KwargsValues kwargs);
    KwargsIter(KwargsIter&&) noexcept = default;
    KwargsIter& operator=(KwargsIter&&) noexcept = default;
    KwargsIter(const KwargsIter&) = delete;
    KwargsIter& operator=(const KwargsIter&) = delete;

    // Entries not yet taken.
    size_t size() const { return remaining_; }
    // The next entry; both values are the caller's from now on.
    std::optional<std::pair<Value, Value>> next();
    // Calls `f(key)` for the key of every entry not yet taken, in order (the keys stay owned).
    template <class F>
    void for_each_remaining_key(F&& f) const {
        if (auto* in = std::get_if<kwargs::Inline>(&kwargs_.form)) {
            for (size_t i = index_; i < in->entries.size(); ++i) f(Value::intern_string(in->entries[i].name));
        } else if (auto* pairs = std::get_if<kwargs::Pairs>(&kwargs_.form)) {
            for (size_t i = index_; i < pairs->entries.size(); ++i) f(pairs->entries[i].first);
        } else if (auto* dict = std::get_if<kwargs::Dict>(&kwargs_.form)) {
            for (size_t i = index_; i < dict->table.entries.size(); ++i) {
                if (!dict->table.entries[i].removed()) f(dict->table.entries[i].key);
            }
        }
    }

private:
    KwargsValues kwargs_;
    size_t index_ = 0;
    size_t remaining_ = 0;

    friend void drop_with_heap(KwargsIter&& iter, Heap& heap);
};

// A copy of a record, with one more count of every value (`__new__` receives the arguments that
// `__init__` receives too).
KwargsValues clone_with_heap(const KwargsValues& kwargs, Heap& heap);
ArgValues clone_with_heap(const ArgValues& args, Heap& heap);

// Releases every value the record owns and frees its buffers.
void drop_with_heap(KwargsValues&& kwargs, Heap& heap);
void drop_with_heap(ArgValues&& args, Heap& heap);
// The values not yet taken.
void drop_with_heap(PositionalArgs&& positional, Heap& heap);
inline void release_positional_iter(PositionalArgs&& positional, Heap& heap) {
    drop_with_heap(std::move(positional), heap);
}
// The keys and values of the entries not yet taken.
void drop_with_heap(KwargsIter&& iter, Heap& heap);

// Appends the positional values still in the source, in order (room reserved once).
void extend_values_from_positional(std::vector<Value>& out, PositionalArgs&& positional);

}  // namespace orvik
