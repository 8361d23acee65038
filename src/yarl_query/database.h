// The database: the revision counter, the tables of every ingredient (inputs, interned and
// tracked records, memoised queries), the stack of running queries, and the counters that
// show how fetches were answered.
//
// One database has one owner and is used from one thread; it is neither copied nor shared.
// Tables are created in a database the first time an ingredient is used in it, and live,
// with every record and memo they hold, until the database is destroyed: nothing is evicted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_query/id.h"
#include "yarl_query/paged.h"
#include "yarl_query/revision.h"

namespace yarl::query {

class Database;

enum class IngredientKind : uint8_t { Input, Interned, Tracked, Query };

// What a dependency check found.
enum class Verdict : uint8_t {
    Unchanged,
    Changed,
    // The check ran into a query that is being computed or verified further up the stack (a
    // cycle): the result may have changed, and only a fresh execution from the top can tell.
    CycleHit,
};

enum class MemoState : uint8_t {
    Empty,
    // Its query body is running (on the active-query stack).
    Computing,
    // Its dependencies are being checked.
    Verifying,
    Ready,
    // Computed from a cycle head's provisional value: good only while those heads still run
    // the same fixpoint pass.
    Provisional,
    // Its dependency walk met a memo further up the walk (a cycle) and found nothing else
    // changed: confirmed once that memo is, dropped back to Ready (unconfirmed) if it is not.
    Tentative,
};

// A cycle head a provisional result was computed under, with the serial number of the head's
// pass (unique in the database: a head that runs again, in a later pass of an outer cycle,
// gets new ones).
struct CycleHead {
    DatabaseKey key;
    uint64_t pass = 0;
    bool operator==(const CycleHead&) const = default;
};

// The bookkeeping of one memo, whatever its value type.
struct MemoCore {
    Revision verified_at = 0;
    Revision changed_at = 0;
    std::unique_ptr<DatabaseKey[]> deps;
    uint32_t dep_count = 0;
    uint32_t iteration = 0;  // while Computing: the fixpoint pass (0 first)
    uint64_t pass = 0;       // the serial number of its last pass
    // While Verifying: the walk's depth; while Tentative: the depth of the walk it relies on.
    uint32_t verify_depth = 0;
    MemoState state = MemoState::Empty;
    Durability durability = Durability::Low;
    bool has_final = false;  // the memo's value is a final result (backdating compares with it)
    bool in_cycle = false;   // the last execution took part in a cycle
    std::unique_ptr<std::vector<CycleHead>> heads;  // while Provisional
};

// Per-field stamps of an input or tracked table, laid out so that a dependency check reads
// them without calling into the table.
struct FieldStamps {
    PagedVector<Stamp, 12> stamps;
    uint16_t field_count = 1;

    Stamp& at(uint32_t index, uint16_t field) { return stamps[size_t(index) * field_count + field]; }
};

// The static description of an ingredient type, registered once per process.
struct IngredientInfo {
    std::string_view debug_name;
    IngredientKind kind;
    void* (*create)(Database&);
    void (*destroy)(void*);
    FieldStamps* (*stamps)(void*);  // inputs and tracked records; else null
    // Queries: brings the memo at `index` up to date, says whether it changed after `since`,
    // lowers `durability` to the memo's and `low` to the depth of the shallowest running
    // dependency walk the answer relies on.
    Verdict (*maybe_changed_after)(Database&, void*, uint32_t index, Revision since, Durability& durability,
                                   uint32_t& low);
    MemoCore* (*memo_core)(void*, uint32_t index);  // queries; else null
    // The debug text of one instance (the key of a query, the id of a record).
    std::string (*describe)(Database&, void*, uint32_t index);
    // Records or memos held, and their heap bytes.
    void (*memory)(const void*, size_t& count, size_t& bytes);
};

IngredientIndex register_ingredient(const IngredientInfo* info);
const IngredientInfo* ingredient_info(IngredientIndex index);

// How the fetches of a database were answered since it was made.
struct Counters {
    uint64_t executions = 0;      // query bodies run (each fixpoint pass counts)
    uint64_t backdated = 0;       // re-runs whose result equalled the old one
    uint64_t shallow_verified = 0;  // memos confirmed by the durability shortcut
    uint64_t deep_verified = 0;   // memos confirmed by walking their dependencies
    uint64_t fixpoint_passes = 0;  // extra passes of cycle heads
};

// A dependency that always reports a change: the mark of an untracked read.
inline constexpr DatabaseKey kUntrackedRead{kNoIngredient, 0, 0};

// The fixpoint iteration of a cycle stops the worker when it has not settled after this many
// passes.
inline constexpr uint32_t kMaxFixpointPasses = 200;

struct IngredientMemory {
    std::string_view name;
    size_t count = 0;
    size_t bytes = 0;
};

class Database {
public:
    Database();
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Revision current_revision() const { return revision_; }
    // The last revision in which an input of durability `d` or higher changed.
    Revision last_changed(Durability d) const { return last_changed_[size_t(d)]; }

    // Starts a new revision for a write to an input field of durability `d` (every write
    // does, equal value or not). Stops the worker inside a running query and for durability
    // Constant.
    Revision new_revision(Durability d);

    // The table of ingredient type T in this database, created on first use.
    template <class T>
    T& table() {
        IngredientIndex i = T::ingredient();
        if (i < slots_.size() && slots_[i].table) [[likely]] return *static_cast<T*>(slots_[i].table);
        return *static_cast<T*>(create_table(i));
    }

    // The active-query stack.
    bool in_query() const { return !active_.empty(); }
    DatabaseKey active_query() const { return active_.back().key; }

    // Records a read by the running query (nothing outside a query). A read of durability
    // Constant only raises the query's changed-at revision; it adds no dependency.
    void report_read(DatabaseKey dep, Revision changed_at, Durability durability) {
        if (active_.empty()) return;
        Active& a = active_.back();
        if (changed_at > a.changed_at) a.changed_at = changed_at;
        if (durability < a.durability) a.durability = durability;
        if (durability == Durability::Constant) return;
        if (deps_.size() == a.dep_start || !(deps_.back() == dep)) deps_.push_back(dep);
    }
    // The running query read something the database does not track: its result is taken
    // to change in every revision.
    void report_untracked_read();

    // The debug name of an ingredient, and the debug text of one of its instances.
    std::string_view ingredient_name(IngredientIndex i) const;
    std::string describe(DatabaseKey key);

    Counters& counters() { return counters_; }
    const Counters& counters() const { return counters_; }

    // One line per table of the database.
    std::vector<IngredientMemory> memory_usage() const;

    // The database attached to this thread, for debug forms (null when none).
    static Database* attached();

    // --- the framework's own interface (used by the tables) ---

    // Whether the dependency `dep` changed after `since`, bringing a query dependency up to
    // date first; lowers `durability` to the dependency's current one. Never allocates.
    Verdict dep_changed_after(DatabaseKey dep, Revision since, Durability& durability, uint32_t& low) {
        if (dep.ingredient == kNoIngredient) return Verdict::Changed;
        const Slot& s = slots_[dep.ingredient];
        if (s.stamps) {
            const Stamp& stamp = s.stamps->at(dep.index, dep.field);
            durability = min_durability(durability, stamp.durability);
            return stamp.changed_at > since ? Verdict::Changed : Verdict::Unchanged;
        }
        return orvik::platform::grow_stack_if_needed(
            [&] { return s.info->maybe_changed_after(*this, s.table, dep.index, since, durability, low); });
    }

    // What a finished query body read.
    struct Finished {
        std::unique_ptr<DatabaseKey[]> deps;
        uint32_t dep_count = 0;
        Revision changed_at = 0;
        Durability durability = Durability::Constant;
        bool reentered = false;  // the query was fetched again while it ran: a cycle head
        std::vector<CycleHead> heads;  // provisional values it read (its own excluded)
    };
    void push_query(DatabaseKey key);
    Finished pop_query();

    // The running query `key` was fetched again: marks its frame as a cycle head.
    void mark_reentered(DatabaseKey key);
    // The running query read a provisional value computed under these heads.
    void add_cycle_heads(const CycleHead* heads, size_t count);
    // Whether a provisional result computed under `heads` is still good.
    bool provisional_valid(const std::vector<CycleHead>& heads);
    MemoCore* memo_core(DatabaseKey key) {
        const Slot& s = slots_[key.ingredient];
        return s.info->memo_core(s.table, key.index);
    }

    // Dependency walks through cycles. A walk that meets a memo being walked further up takes
    // it as unchanged and leaves its own memo Tentative; the walk of that memo then confirms
    // (or drops) every Tentative memo recorded after `mark`.
    uint32_t enter_verify() { return ++verify_depth_; }
    void leave_verify() { --verify_depth_; }
    size_t tentative_mark() const { return tentative_.size(); }
    void note_tentative(DatabaseKey key) { tentative_.push_back(key); }
    void resolve_tentative(size_t mark, bool confirmed);
    void lower_tentative(size_t mark, uint32_t depth);

    // Provisional results, in the order they were stored: when a cycle head settles, the
    // results of its last pass that depended only on it (and on heads settled with it) are
    // final.
    size_t provisional_mark() const { return provisional_.size(); }
    void note_provisional(DatabaseKey key) { provisional_.push_back(key); }
    uint64_t next_pass() { return ++pass_serial_; }
    // Finalizes the results stored since `pass_mark` and forgets those since `first_mark`.
    void settle_cycle(size_t first_mark, size_t pass_mark);

    // The disambiguator of the next tracked record of identity `hash` that the running query
    // creates: how many it created before in this execution. Stops the worker outside a query.
    uint32_t next_disambiguator(IngredientIndex ingredient, uint64_t hash);

private:
    struct Slot {
        void* table = nullptr;
        FieldStamps* stamps = nullptr;
        const IngredientInfo* info = nullptr;
    };
    struct Active {
        DatabaseKey key;
        size_t dep_start = 0;
        Revision changed_at = 0;
        Durability durability = Durability::Constant;
        bool reentered = false;
        std::vector<CycleHead> heads;
        std::unique_ptr<std::unordered_map<uint64_t, uint32_t>> disambiguators;
    };

    void* create_table(IngredientIndex i);

    Revision revision_ = kFirstRevision;
    Revision last_changed_[kDurabilityCount] = {kFirstRevision, kFirstRevision, kFirstRevision, kFirstRevision};
    std::vector<Slot> slots_;
    std::vector<Active> active_;
    std::vector<DatabaseKey> deps_;
    std::vector<DatabaseKey> provisional_;
    std::vector<DatabaseKey> tentative_;
    uint32_t verify_depth_ = 0;
    uint64_t pass_serial_ = 0;
    Counters counters_;
};

// Attaches a database to the current thread for as long as it lives (debug forms of records
// then show their fields). Attachments nest.
class Attach {
public:
    explicit Attach(Database& db);
    ~Attach();
    Attach(const Attach&) = delete;
    Attach& operator=(const Attach&) = delete;

private:
    Database* previous_;
};

}  // namespace yarl::query
