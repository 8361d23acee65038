// itertools objects: one heap kind whose payload is the state of one of 21 iterator kinds.
//
// The kinds, in tag order, and their fields are those snapshots record (the field names are the
// snapshot's keys, the tag is the variant's index). An optional value is `Value::absent()` when it
// is not there. Every present `Value` owns one count; `GroupBy::current_grouper` names the group
// object last handed out without holding a count of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"

namespace orvik {

enum class ItertoolsKind : uint8_t {
    Count = 0,
    Repeat = 1,
    Pairwise = 2,
    Compress = 3,
    Islice = 4,
    Chain = 5,
    Cycle = 6,
    TakeWhile = 7,
    DropWhile = 8,
    FilterFalse = 9,
    StarMap = 10,
    Accumulate = 11,
    Batched = 12,
    ZipLongest = 13,
    Combinations = 14,
    Permutations = 15,
    Product = 16,
    GroupBy = 17,
    Grouper = 18,
    Tee = 19,
    TeeBlock = 20,
};
inline constexpr size_t kItertoolsKindCount = 21;

// The kind's name as debug texts and broken-invariant messages give it.
std::string_view itertools_kind_name(ItertoolsKind kind);

// Where a combinatoric iterator stands: nothing produced yet, producing, exhausted.
enum class Phase : uint8_t { Fresh = 0, Running = 1, Done = 2 };

// The most items a tee block buffers.
inline constexpr uint64_t kTeeBlockCapacity = 57;

namespace itertools {

struct Count {
    Value current = Value::integer(0);  // the next value to produce
    Value step = Value::integer(1);     // added after each step
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, current);
        visit_value(v, step);
    }
};

struct Repeat {
    Value object = Value::none();
    std::optional<uint64_t> remaining;  // absent: for ever
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, object);
    }
};

struct Pairwise {
    Value source = Value::absent();    // absent once it has ended
    Value previous = Value::absent();  // the last item taken
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
        visit_value(v, previous);
    }
};

struct Compress {
    Value data = Value::none();
    Value selectors = Value::none();
    bool done = false;
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, data);
        visit_value(v, selectors);
    }
};

struct Islice {
    Value source = Value::absent();
    uint64_t consumed = 0;    // items taken from the source
    uint64_t next_index = 0;  // position of the next item to produce
    std::optional<uint64_t> stop;
    uint64_t step = 1;  // at least 1
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
    }
};

// chain(*iterables): the arguments in order, each replaced by None once taken.
struct ChainArgs {
    std::vector<Value> iterables;
    uint64_t next = 0;
};
// chain.from_iterable(x): the iterator of x.
struct ChainOuter {
    Value iterator = Value::none();
};

struct Chain {
    std::variant<ChainArgs, ChainOuter> sources;
    Value current = Value::absent();  // the iterator being drained
    bool done = false;
    template <class V>
    void visit_refs(V& v) {
        if (auto* a = std::get_if<ChainArgs>(&sources))
            visit_values(v, a->iterables);
        else
            visit_value(v, std::get<ChainOuter>(sources).iterator);
        visit_value(v, current);
    }
};

struct Cycle {
    Value source = Value::absent();  // absent once it has ended
    std::vector<Value> saved;        // every item the first pass produced
    uint64_t index = 0;              // the next saved item to replay
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
        visit_values(v, saved);
    }
};

struct TakeWhile {
    Value predicate = Value::absent();  // both absent once the predicate has failed
    Value source = Value::absent();
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, predicate);
        visit_value(v, source);
    }
};

struct DropWhile {
    Value predicate = Value::none();
    Value source = Value::none();
    bool dropping = true;  // until the predicate has failed once
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, predicate);
        visit_value(v, source);
    }
};

struct FilterFalse {
    Value predicate = Value::none();  // or None: the items' own truth
    Value source = Value::none();
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, predicate);
        visit_value(v, source);
    }
};

struct StarMap {
    Value function = Value::none();
    Value source = Value::none();
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, function);
        visit_value(v, source);
    }
};

struct Accumulate {
    Value source = Value::none();
    Value func = Value::none();                    // or None: addition
    Value total = Value::absent();  // the running total
    bool pending = false;          // an initial value waits to be produced
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
        visit_value(v, func);
        visit_value(v, total);
    }
};

struct Batched {
    Value source = Value::absent();  // absent once released
    uint64_t n = 1;                  // at least 1
    bool strict = false;
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
    }
};

struct ZipLongest {
    std::vector<Value> sources;  // each absent once its iterator has ended
    Value fillvalue = Value::none();
    uint64_t active = 0;  // iterators not yet ended
    template <class V>
    void visit_refs(V& v) {
        visit_values(v, sources);
        visit_value(v, fillvalue);
    }
};

struct Combinations {
    std::vector<Value> pool;
    std::vector<uint64_t> indices;  // r positions into the pool
    bool replacement = false;
    Phase phase = Phase::Fresh;
    template <class V>
    void visit_refs(V& v) {
        visit_values(v, pool);
    }
};

struct Permutations {
    std::vector<Value> pool;
    std::vector<uint64_t> indices;  // a permutation of 0..n-1
    std::vector<uint64_t> cycles;   // r counters
    uint64_t r = 0;
    Phase phase = Phase::Fresh;
    template <class V>
    void visit_refs(V& v) {
        visit_values(v, pool);
    }
};

struct Product {
    std::vector<std::vector<Value>> pools;  // one per argument iterable, stored once
    std::vector<uint64_t> indices;          // one per output position (pools x repeat)
    Phase phase = Phase::Fresh;
    template <class V>
    void visit_refs(V& v) {
        for (std::vector<Value>& pool : pools) visit_values(v, pool);
    }
};

struct GroupBy {
    Value source = Value::none();
    Value keyfunc = Value::none();                          // or None: the items are their own keys
    Value target_key = Value::absent();     // the key of the group last handed out
    Value current_key = Value::absent();    // the key of current_value
    Value current_value = Value::absent();  // an item taken and not yet consumed
    std::optional<HeapId> current_grouper;  // the live group object (no count held)
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
        visit_value(v, keyfunc);
        visit_value(v, target_key);
        visit_value(v, current_key);
        visit_value(v, current_value);
    }
};

struct Grouper {
    Value parent = Value::none();  // the GroupBy object
    Value target_key = Value::none();
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, parent);
        visit_value(v, target_key);
    }
};

struct Tee {
    Value block = Value::none();         // the TeeBlock object the tee reads
    uint64_t index = 0;  // the next item's position in that block
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, block);
    }
};

struct TeeBlock {
    Value source = Value::none();               // the family's shared iterator
    std::vector<Value> items;   // at most kTeeBlockCapacity, in source order
    Value next = Value::absent();  // the following block
    bool running = false;       // pulling from the source
    template <class V>
    void visit_refs(V& v) {
        visit_value(v, source);
        visit_values(v, items);
        visit_value(v, next);
    }
};

}  // namespace itertools

struct Itertools {
    static constexpr HeapKind kKind = HeapKind::Itertools;
    using State = std::variant<itertools::Count, itertools::Repeat, itertools::Pairwise, itertools::Compress,
                               itertools::Islice, itertools::Chain, itertools::Cycle, itertools::TakeWhile,
                               itertools::DropWhile, itertools::FilterFalse, itertools::StarMap,
                               itertools::Accumulate, itertools::Batched, itertools::ZipLongest,
                               itertools::Combinations, itertools::Permutations, itertools::Product,
                               itertools::GroupBy, itertools::Grouper, itertools::Tee, itertools::TeeBlock>;
    static_assert(std::variant_size_v<State> == kItertoolsKindCount);

    State state;

    ItertoolsKind kind() const { return static_cast<ItertoolsKind>(state.index()); }
    template <class K>
    K& as() {
        return std::get<K>(state);
    }

    // A count holds numbers only and cannot close a cycle.
    bool is_cycle_candidate() const { return kind() != ItertoolsKind::Count; }

    template <class V>
    void visit_refs(V& v) {
        std::visit([&](auto& s) { s.visit_refs(v); }, state);
    }
};

}  // namespace orvik
