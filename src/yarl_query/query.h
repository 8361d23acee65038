// Memoised queries.
//
// A query is a struct that names its key and value types and its body:
//
//   struct LineCount {
//       using Key = File;                       // a record handle, NoKey, or any hashable value
//       using Value = uint32_t;
//       static constexpr std::string_view kDebugName = "my_component::line_count";
//       static Value execute(Database& db, File file);
//       // Optional: compare a re-run's result with the old one. When equal, the memo keeps
//       // its old value and change revision, and the queries that read it are not re-run.
//       static bool eq(const Value& a, const Value& b) { return a == b; }
//   };
//
// and is fetched with `fetch<LineCount>(db, file)`, which returns a reference to the memoised
// value, valid until the next input write. A key that is not a record handle or NoKey is
// interned in the query's own table ("<name>::interned_arguments").
//
// Cycles: a query fetched again while its body runs stops the worker, unless it declares
//   static Value cycle_initial(Database&, const Key&, uint64_t self);   // self: its key id
// Then the re-entrant fetch gets that provisional value, and the query (the cycle head) runs
// again with the last result as the provisional value until two passes give equal results
// (with `eq`, else ==), at most 200 passes. An optional
//   static void cycle_recover(Database&, const Value& previous, Value& value, const Cycle&);
// may adjust each pass's result before the comparison. Results computed from a provisional
// value stay provisional: they are never taken as final by their readers.
//
// Optional `static size_t heap_size(const Value&)` adds the values' heap bytes to the
// memory report.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_query/database.h"
#include "yarl_query/hash.h"
#include "yarl_query/records.h"

namespace yarl::query {

// The key of a query that takes nothing but the database.
struct NoKey {
    constexpr bool operator==(const NoKey&) const = default;
    void hash_into(Hasher&) const {}
};

// What a cycle recovery is told: the heads the pass ran under and the pass number (0 first).
struct Cycle {
    std::span<const CycleHead> heads;
    uint32_t iteration = 0;
};

template <class K>
concept RecordKey = requires(const K& k, Id id) {
    { k.id() } -> std::same_as<Id>;
    { K::from_id(id) } -> std::same_as<K>;
};

template <class Def>
class QueryTable {
public:
    using Key = typename Def::Key;
    using Value = typename Def::Value;

    static constexpr bool kHasEq = requires(const Value& a, const Value& b) {
        { Def::eq(a, b) } -> std::convertible_to<bool>;
    };
    static constexpr bool kHasCycle = requires(Database& db, const Key& k) {
        { Def::cycle_initial(db, k, uint64_t(0)) } -> std::convertible_to<Value>;
    };
    static constexpr bool kHasRecover = requires(Database& db, const Value& p, Value& v, const Cycle& c) {
        Def::cycle_recover(db, p, v, c);
    };

    static IngredientIndex ingredient() {
        static const IngredientIndex index = register_ingredient(&info);
        return index;
    }

    const Value& fetch(Database& db, const Key& key) {
        uint32_t i = key_index(key);
        Memo& m = memos_.ensure(i);
        if (m.core.state == MemoState::Ready && m.core.verified_at == db.current_revision()) [[likely]] {
            db.report_read(DatabaseKey{ingredient(), 0, i}, m.core.changed_at, m.core.durability);
            return *m.value;
        }
        return fetch_slow(db, key, i, m);
    }

    // How often the body ran for `key` (each fixpoint pass counts), and over all keys.
    uint64_t executions(const Key& key) { return memos_.ensure(key_index(key)).executions; }
    uint64_t executions() const { return executions_; }

    // The memo's bookkeeping for `key` (tests and diagnostics).
    const MemoCore& memo(const Key& key) { return memos_.ensure(key_index(key)).core; }

private:
    struct Memo {
        MemoCore core;
        std::optional<Value> value;
        std::unique_ptr<Value> provisional;  // a cycle head's value for the pass that runs
        uint64_t executions = 0;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return size_t(hash_values(k)); }
    };

    uint32_t key_index(const Key& key) {
        if constexpr (RecordKey<Key>) {
            return key.id().index;
        } else if constexpr (std::is_same_v<Key, NoKey>) {
            return 0;
        } else {
            auto [it, inserted] = key_ids_.try_emplace(key, uint32_t(keys_.size()));
            if (inserted) keys_.emplace_back(key);
            return it->second;
        }
    }
    Key key_of(uint32_t i) {
        if constexpr (RecordKey<Key>) {
            return Key::from_id(Id{i, 0});
        } else if constexpr (std::is_same_v<Key, NoKey>) {
            return NoKey{};
        } else {
            return keys_[i];
        }
    }

    enum class Check : uint8_t { Unchanged, Changed, CycleHit, Reentered };

    // Confirms a Ready memo for the current revision or says why it cannot. Does not
    // allocate (but for the list of tentative memos, when the walk runs through a cycle).
    // `low` is lowered to the depth of the shallowest walk further up that the answer relies
    // on; an Unchanged answer that relies on one leaves the memo Tentative.
    Check verify(Database& db, DatabaseKey self, Memo& m, uint32_t& low) {
        Revision now = db.current_revision();
        if (db.last_changed(m.core.durability) <= m.core.verified_at) {
            m.core.verified_at = now;
            ++db.counters().shallow_verified;
            return Check::Unchanged;
        }
        const uint32_t depth = db.enter_verify();
        const size_t mark = db.tentative_mark();
        m.core.state = MemoState::Verifying;
        m.core.verify_depth = depth;
        Revision since = m.core.verified_at;
        // A dependency may have become less durable since this memo was made (a re-run of it
        // read other inputs): the memo takes the lowest durability its dependencies have now.
        Durability durability = Durability::Constant;
        uint32_t my_low = UINT32_MAX;
        for (uint32_t k = 0; k < m.core.dep_count; ++k) {
            Verdict v = db.dep_changed_after(m.core.deps[k], since, durability, my_low);
            // The memo was computed anew while its dependency was checked (the check led
            // back to it through a new cycle); that result stands.
            if (m.core.state != MemoState::Verifying) {
                db.leave_verify();
                db.resolve_tentative(mark, false);
                return Check::Reentered;
            }
            if (v != Verdict::Unchanged) {
                m.core.state = MemoState::Ready;
                db.leave_verify();
                db.resolve_tentative(mark, false);
                return v == Verdict::Changed ? Check::Changed : Check::CycleHit;
            }
        }
        db.leave_verify();
        m.core.durability = durability;
        ++db.counters().deep_verified;
        if (my_low < depth) {
            m.core.state = MemoState::Tentative;
            m.core.verify_depth = my_low;
            // What was left Tentative within this walk now relies on the walk this one
            // relies on.
            db.lower_tentative(mark, my_low);
            db.note_tentative(self);
            low = std::min(low, my_low);
            return Check::Unchanged;
        }
        db.resolve_tentative(mark, true);
        m.core.state = MemoState::Ready;
        m.core.verified_at = now;
        return Check::Unchanged;
    }

    const Value& fetch_slow(Database& db, const Key& key, uint32_t i, Memo& m) {
        DatabaseKey self{ingredient(), 0, i};
        switch (m.core.state) {
            case MemoState::Computing:
                return on_cycle(db, key, self, m);
            case MemoState::Provisional:
                if (db.provisional_valid(*m.core.heads)) return read_result(db, self, m);
                break;
            case MemoState::Ready: {
                if (m.core.verified_at == db.current_revision()) return read_result(db, self, m);
                uint32_t low = UINT32_MAX;
                switch (verify(db, self, m, low)) {
                    case Check::Unchanged:
                    case Check::Reentered:
                        // A result confirmed only under an assumption about a walk further
                        // up is not handed to a running body: it is computed anew.
                        if (m.core.state == MemoState::Tentative) break;
                        return read_result(db, self, m);
                    case Check::Changed:
                    case Check::CycleHit:
                        break;
                }
                break;
            }
            case MemoState::Verifying:  // fetched by a body its own check led to: run it now
            case MemoState::Tentative:
            case MemoState::Empty:
                break;
        }
        execute(db, key, self, m);
        return read_result(db, self, m);
    }

    const Value& read_result(Database& db, DatabaseKey self, Memo& m) {
        db.report_read(self, m.core.changed_at, m.core.durability);
        if (m.core.state == MemoState::Provisional) db.add_cycle_heads(m.core.heads->data(), m.core.heads->size());
        return *m.value;
    }

    const Value& on_cycle(Database& db, const Key& key, DatabaseKey self, Memo& m) {
        if constexpr (!kHasCycle) {
            orvik::platform::panic(fmt::format("dependency graph cycle when querying `{}`; the query has no cycle recovery",
                                               db.describe(self)));
        } else {
            db.mark_reentered(self);
            if (!m.provisional) m.provisional = std::make_unique<Value>(Def::cycle_initial(db, key, self.as_u64()));
            db.report_read(self, db.current_revision(), Durability::Low);
            CycleHead head{self, m.core.pass};
            db.add_cycle_heads(&head, 1);
            return *m.provisional;
        }
    }

    void execute(Database& db, const Key& key, DatabaseKey self, Memo& m) {
        const bool had_final = m.core.has_final;
        m.core.state = MemoState::Computing;
        m.core.iteration = 0;
        bool in_cycle = false;
        const size_t first_mark = db.provisional_mark();
        for (;;) {
            const size_t pass_mark = db.provisional_mark();
            m.core.pass = db.next_pass();
            db.push_query(self);
            Value value = orvik::platform::grow_stack_if_needed([&] { return Value(Def::execute(db, key)); });
            Database::Finished f = db.pop_query();
            ++db.counters().executions;
            ++m.executions;
            ++executions_;
            if constexpr (kHasCycle) {
                if (f.reentered) {
                    in_cycle = true;
                    if constexpr (kHasRecover) {
                        Def::cycle_recover(db, *m.provisional, value, Cycle{f.heads, m.core.iteration});
                    }
                    if (!fixpoint_equal(*m.provisional, value)) {
                        if (++m.core.iteration >= kMaxFixpointPasses) {
                            orvik::platform::panic(fmt::format("the cycle of `{}` did not converge in {} passes",
                                                               db.describe(self), kMaxFixpointPasses));
                        }
                        ++db.counters().fixpoint_passes;
                        *m.provisional = std::move(value);
                        continue;
                    }
                }
                m.provisional.reset();
            }
            const bool provisional = !f.heads.empty();
            if (!provisional && had_final && backdate(*m.value, value)) {
                ++db.counters().backdated;
            } else {
                m.value.emplace(std::move(value));
                m.core.changed_at = f.changed_at;
            }
            m.core.deps = std::move(f.deps);
            m.core.dep_count = f.dep_count;
            m.core.durability = f.durability;
            m.core.verified_at = db.current_revision();
            m.core.in_cycle = in_cycle || provisional;
            m.core.has_final = !provisional;
            if (provisional) {
                m.core.state = MemoState::Provisional;
                m.core.heads = std::make_unique<std::vector<CycleHead>>(std::move(f.heads));
                db.note_provisional(self);
            } else {
                m.core.state = MemoState::Ready;
                m.core.heads.reset();
                if (in_cycle) db.settle_cycle(first_mark, pass_mark);
            }
            return;
        }
    }

    static bool backdate(const Value& old, const Value& value) {
        if constexpr (kHasEq) {
            return Def::eq(old, value);
        } else {
            return false;
        }
    }
    static bool fixpoint_equal(const Value& a, const Value& b) {
        if constexpr (kHasEq) {
            return Def::eq(a, b);
        } else {
            return a == b;
        }
    }

    static Verdict maybe_changed_after(Database& db, void* t, uint32_t i, Revision since, Durability& durability,
                                       uint32_t& low) {
        auto* table = static_cast<QueryTable*>(t);
        Memo& m = table->memos_[i];
        const DatabaseKey self{ingredient(), 0, i};
        switch (m.core.state) {
            case MemoState::Ready:
                if (m.core.verified_at != db.current_revision()) {
                    switch (table->verify(db, self, m, low)) {
                        case Check::Unchanged:
                            break;
                        case Check::Reentered:
                            if (m.core.state != MemoState::Ready) return Verdict::CycleHit;
                            break;
                        case Check::CycleHit:
                            return Verdict::CycleHit;
                        case Check::Changed:
                            // Re-run now so that an equal result is backdated; a member of a
                            // cycle is left to be re-run from its head.
                            if (m.core.in_cycle) return Verdict::Changed;
                            table->execute(db, table->key_of(i), self, m);
                            if (m.core.state != MemoState::Ready) return Verdict::CycleHit;
                            break;
                    }
                }
                durability = min_durability(durability, m.core.durability);
                return m.core.changed_at > since ? Verdict::Changed : Verdict::Unchanged;
            case MemoState::Verifying:
            case MemoState::Tentative:
                // Met again within the walk: taken as unchanged, relying on that walk.
                low = std::min(low, m.core.verify_depth);
                durability = min_durability(durability, m.core.durability);
                return m.core.changed_at > since ? Verdict::Changed : Verdict::Unchanged;
            case MemoState::Empty:
                return Verdict::Changed;
            case MemoState::Computing:
            case MemoState::Provisional:
                return Verdict::CycleHit;
        }
        return Verdict::Changed;
    }

    SparsePages<Memo> memos_;
    uint64_t executions_ = 0;
    // Keys that are not record handles, by index.
    std::unordered_map<Key, uint32_t, KeyHash> key_ids_;
    PagedVector<Key> keys_;

    template <class K>
    static std::string describe_key(const K& key) {
        if constexpr (RecordKey<K>) {
            return fmt::format("Id({})", key.id().index);
        } else if constexpr (std::is_same_v<K, NoKey>) {
            return "";
        } else if constexpr (fmt::is_formattable<K>::value) {
            return fmt::format("{}", key);
        } else {
            return "?";
        }
    }

public:
    inline static const IngredientInfo info = {
        Def::kDebugName,
        IngredientKind::Query,
        [](Database&) -> void* { return new QueryTable(); },
        [](void* t) { delete static_cast<QueryTable*>(t); },
        nullptr,
        &QueryTable::maybe_changed_after,
        [](void* t, uint32_t i) -> MemoCore* { return &static_cast<QueryTable*>(t)->memos_[i].core; },
        [](Database&, void* t, uint32_t i) {
            auto* table = static_cast<QueryTable*>(t);
            return fmt::format("{}({})", Def::kDebugName, describe_key(table->key_of(i)));
        },
        [](const void* t, size_t& count, size_t& bytes) {
            auto* table = static_cast<const QueryTable*>(t);
            count = 0;
            bytes = table->memos_.heap_bytes();
            table->memos_.for_each([&](const Memo& m) {
                if (m.core.state == MemoState::Empty) return;
                ++count;
                bytes += m.core.dep_count * sizeof(DatabaseKey);
                if constexpr (requires(const Value& v) { Def::heap_size(v); }) {
                    if (m.value) bytes += Def::heap_size(*m.value);
                }
            });
        },
    };
};

// The memoised value of query `Def` for `key`.
template <class Def>
const typename Def::Value& fetch(Database& db, const typename Def::Key& key) {
    return db.table<QueryTable<Def>>().fetch(db, key);
}
template <class Def>
const typename Def::Value& fetch(Database& db) {
    return db.table<QueryTable<Def>>().fetch(db, NoKey{});
}

}  // namespace yarl::query
