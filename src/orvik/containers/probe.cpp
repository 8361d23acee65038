#include "orvik/containers/probe.h"

#include <array>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/equality.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/storage.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

// Deferred candidates: two inline before they spill to the heap. Every key held here has a count
// of its own, released when the holder goes.
class Candidates {
public:
    explicit Candidates(Heap& heap) : heap_(heap) {}
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;
    ~Candidates() { clear(); }

    void push(uint64_t position, const Value& key) {
        const Item item{position, clone_value(key, heap_)};
        if (n_ < kInline) {
            inline_[n_] = item;
        } else {
            spill_.push_back(item);
        }
        ++n_;
    }
    size_t size() const { return n_; }
    uint64_t position(size_t i) const { return i < kInline ? inline_[i].position : spill_[i - kInline].position; }
    const Value& key(size_t i) const { return i < kInline ? inline_[i].key : spill_[i - kInline].key; }
    void clear() {
        for (size_t i = 0; i < n_; ++i) heap_.release(key(i));
        n_ = 0;
        spill_.clear();
    }

private:
    struct Item {
        uint64_t position;
        Value key;
    };
    static constexpr size_t kInline = 2;
    Heap& heap_;
    std::array<Item, kInline> inline_{};
    std::vector<Item> spill_;
    size_t n_ = 0;
};

// Keys already compared in the settling passes (each with a count of its own).
class ComparedKeys {
public:
    explicit ComparedKeys(Heap& heap) : heap_(heap) {}
    ComparedKeys(const ComparedKeys&) = delete;
    ComparedKeys& operator=(const ComparedKeys&) = delete;
    ~ComparedKeys() {
        for (const Value& v : keys_) heap_.release(v);
    }
    bool contains(const Value& v) const {
        for (const Value& k : keys_) {
            if (is_identical(k, v)) return true;
        }
        return false;
    }
    void add(const Value& v) { keys_.push_back(clone_value(v, heap_)); }

private:
    Heap& heap_;
    std::vector<Value> keys_;
};

template <class Entry>
bool entry_still_holds(const HashTable<Entry>& table, uint64_t p, uint64_t hash, const Value& key) {
    if (p >= table.entries.size()) return false;
    const Entry& e = table.entries[p];
    return !e.removed() && e.hash == hash && is_identical(e.key_value(), key);
}

template <class Entry>
ProbeResult probe_impl(const HashTable<Entry>& table, const Value& key, uint64_t hash, VM& vm) {
    Heap& heap = vm.heap;
    Candidates candidates(heap);
    while (true) {
        bool plain = is_plain_eq_kind(key);
        std::optional<uint64_t> found;
        table.for_each_hash_match(hash, [&](uint64_t p, const Entry& e) {
            if (candidates.size() == 0) {
                switch (key_eq_fast(e.key_value(), key, heap, vm.interns)) {
                    case FastEq::Equal: found = p; return true;
                    case FastEq::Unequal: return false;
                    case FastEq::Undecided: break;
                }
            }
            candidates.push(p, e.key_value());
            plain = plain && is_plain_eq_kind(e.key_value());
            return false;
        });
        if (found) return found;
        if (candidates.size() == 0) return std::nullopt;

        bool restart = false;
        for (size_t i = 0; i < candidates.size() && !restart; ++i) {
            const uint64_t p = candidates.position(i);
            const Value& k = candidates.key(i);
            if (!plain && !entry_still_holds(table, p, hash, k)) {
                restart = true;
                break;
            }
            std::expected<bool, RunError> equal = py_eq_bool(vm, k, key);
            if (!equal) return std::unexpected(std::move(equal.error()));
            if (!plain && !entry_still_holds(table, p, hash, k)) {
                restart = true;
                break;
            }
            if (*equal) return p;
        }
        if (!restart) {
            if (plain) return std::nullopt;
            // Settle: compare the keys that appeared while user code ran, each key object once.
            ComparedKeys compared(heap);
            for (size_t i = 0; i < candidates.size(); ++i) compared.add(candidates.key(i));
            candidates.clear();
            while (!restart) {
                if (auto error = limits_error(vm)) return std::unexpected(std::move(*error));
                table.for_each_hash_match(hash, [&](uint64_t p, const Entry& e) {
                    candidates.push(p, e.key_value());
                    return false;
                });
                bool progress = false;
                for (size_t i = 0; i < candidates.size(); ++i) {
                    const uint64_t p = candidates.position(i);
                    const Value& k = candidates.key(i);
                    if (compared.contains(k)) continue;
                    if (!entry_still_holds(table, p, hash, k)) {
                        restart = true;
                        break;
                    }
                    compared.add(k);
                    std::expected<bool, RunError> equal = py_eq_bool(vm, k, key);
                    if (!equal) return std::unexpected(std::move(equal.error()));
                    if (!entry_still_holds(table, p, hash, k)) {
                        restart = true;
                        break;
                    }
                    progress = true;
                    if (*equal) return p;
                }
                candidates.clear();
                if (!progress && !restart) return std::nullopt;
            }
        }
        // Restart: the table changed under a comparison.
        if (auto error = limits_error(vm)) return std::unexpected(std::move(*error));
        candidates.clear();
    }
}

}  // namespace

ProbeResult table_probe_general(const DictStorage& table, const Value& key, uint64_t hash, VM& vm) {
    return probe_impl(table, key, hash, vm);
}

ProbeResult table_probe_general(const SetStorage& table, const Value& key, uint64_t hash, VM& vm) {
    return probe_impl(table, key, hash, vm);
}

ProbeResult table_probe_general(const LruStorage& table, const Value& key, uint64_t hash, VM& vm) {
    return probe_impl(table, key, hash, vm);
}

std::optional<uint64_t> table_find_str(const DictStorage& table, std::string_view text, Heap& heap,
                                       const Interns& interns) {
    std::optional<uint64_t> found;
    table.for_each_hash_match(string_hash(text), [&](uint64_t p, const DictEntry& e) {
        std::optional<std::string_view> key = str_value_text(e.key, heap, interns);
        if (key && *key == text) {
            found = p;
            return true;
        }
        return false;
    });
    if (found) (void)table.live_entry(*found);
    return found;
}

}  // namespace orvik
