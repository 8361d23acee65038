#include "yarl_query/database.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

namespace yarl::query {

namespace {

struct Registry {
    std::mutex lock;
    std::vector<const IngredientInfo*> infos;
};

Registry& registry() {
    static Registry r;
    return r;
}

thread_local Database* attached_database = nullptr;

}  // namespace

IngredientIndex register_ingredient(const IngredientInfo* info) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    ORVIK_ASSERT_MSG(r.infos.size() < kNoIngredient, "too many ingredients");
    r.infos.push_back(info);
    return IngredientIndex(r.infos.size() - 1);
}

const IngredientInfo* ingredient_info(IngredientIndex index) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return index < r.infos.size() ? r.infos[index] : nullptr;
}

Database::Database() = default;

Database::~Database() {
    ORVIK_ASSERT_MSG(active_.empty(), "a database was dropped while a query ran");
    if (attached_database == this) attached_database = nullptr;
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        if (it->table) it->info->destroy(it->table);
    }
}

void* Database::create_table(IngredientIndex i) {
    const IngredientInfo* info = ingredient_info(i);
    ORVIK_ASSERT(info != nullptr);
    if (slots_.size() <= i) slots_.resize(size_t(i) + 1);
    ORVIK_ASSERT(slots_[i].table == nullptr);
    void* table = info->create(*this);
    // The slot vector may have grown while the table was made (a table that uses others).
    if (slots_.size() <= i) slots_.resize(size_t(i) + 1);
    slots_[i] = Slot{table, info->stamps ? info->stamps(table) : nullptr, info};
    return table;
}

Revision Database::new_revision(Durability d) {
    if (!active_.empty()) {
        orvik::platform::panic(fmt::format("an input was written while the query `{}` ran", describe(active_.back().key)));
    }
    ORVIK_ASSERT_MSG(d != Durability::Constant, "cannot write an input field of constant durability");
    ++revision_;
    for (int k = 0; k <= int(d); ++k) last_changed_[k] = revision_;
    return revision_;
}

void Database::report_untracked_read() {
    if (active_.empty()) return;
    report_read(kUntrackedRead, revision_, Durability::Low);
}

std::string_view Database::ingredient_name(IngredientIndex i) const {
    if (i < slots_.size() && slots_[i].info) return slots_[i].info->debug_name;
    const IngredientInfo* info = ingredient_info(i);
    return info ? info->debug_name : std::string_view("?");
}

std::string Database::describe(DatabaseKey key) {
    if (key.ingredient == kNoIngredient) return "untracked read";
    if (key.ingredient < slots_.size() && slots_[key.ingredient].table) {
        const Slot& s = slots_[key.ingredient];
        return s.info->describe(*this, s.table, key.index);
    }
    return fmt::format("{}({})", ingredient_name(key.ingredient), key.index);
}

std::vector<IngredientMemory> Database::memory_usage() const {
    std::vector<IngredientMemory> out;
    for (const Slot& s : slots_) {
        if (!s.table) continue;
        IngredientMemory m{s.info->debug_name};
        s.info->memory(s.table, m.count, m.bytes);
        out.push_back(m);
    }
    return out;
}

Database* Database::attached() { return attached_database; }

void Database::push_query(DatabaseKey key) {
    Active& a = active_.emplace_back();
    a.key = key;
    a.dep_start = deps_.size();
}

Database::Finished Database::pop_query() {
    Active& a = active_.back();
    Finished f;
    f.dep_count = uint32_t(deps_.size() - a.dep_start);
    if (f.dep_count > 0) {
        f.deps.reset(new DatabaseKey[f.dep_count]);
        std::copy(deps_.begin() + ptrdiff_t(a.dep_start), deps_.end(), f.deps.get());
    }
    deps_.resize(a.dep_start);
    f.changed_at = a.changed_at;
    f.durability = a.durability;
    f.reentered = a.reentered;
    for (const CycleHead& h : a.heads) {
        if (!(h.key == a.key)) f.heads.push_back(h);
    }
    active_.pop_back();
    return f;
}

void Database::mark_reentered(DatabaseKey key) {
    for (auto it = active_.rbegin(); it != active_.rend(); ++it) {
        if (it->key == key) {
            it->reentered = true;
            return;
        }
    }
    orvik::platform::panic(fmt::format("the query `{}` is marked as executing but is not running", describe(key)));
}

void Database::add_cycle_heads(const CycleHead* heads, size_t count) {
    if (active_.empty()) return;
    std::vector<CycleHead>& mine = active_.back().heads;
    for (size_t i = 0; i < count; ++i) {
        if (std::find(mine.begin(), mine.end(), heads[i]) == mine.end()) mine.push_back(heads[i]);
    }
}

bool Database::provisional_valid(const std::vector<CycleHead>& heads) {
    for (const CycleHead& h : heads) {
        MemoCore* m = memo_core(h.key);
        if (m->state != MemoState::Computing || m->pass != h.pass) return false;
    }
    return true;
}

void Database::resolve_tentative(size_t mark, bool confirmed) {
    for (size_t i = mark; i < tentative_.size(); ++i) {
        MemoCore* m = memo_core(tentative_[i]);
        if (m->state != MemoState::Tentative) continue;  // run again since
        m->state = MemoState::Ready;
        if (confirmed) m->verified_at = revision_;
    }
    tentative_.resize(mark);
}

void Database::lower_tentative(size_t mark, uint32_t depth) {
    for (size_t i = mark; i < tentative_.size(); ++i) {
        MemoCore* m = memo_core(tentative_[i]);
        if (m->state == MemoState::Tentative && m->verify_depth > depth) m->verify_depth = depth;
    }
}

void Database::settle_cycle(size_t first_mark, size_t pass_mark) {
    // Later results may be heads that earlier ones depend on: walk back.
    for (size_t i = provisional_.size(); i > pass_mark; --i) {
        MemoCore* m = memo_core(provisional_[i - 1]);
        if (m->state != MemoState::Provisional) continue;
        bool settled = true;
        for (const CycleHead& h : *m->heads) {
            const MemoCore* head = memo_core(h.key);
            settled = settled && head->state == MemoState::Ready && head->pass == h.pass;
        }
        if (!settled) continue;
        m->state = MemoState::Ready;
        m->has_final = true;
        m->heads.reset();
    }
    provisional_.resize(std::min(first_mark, provisional_.size()));
}

uint32_t Database::next_disambiguator(IngredientIndex ingredient, uint64_t hash) {
    if (active_.empty()) {
        orvik::platform::panic("cannot create a tracked struct disambiguator outside of a tracked function");
    }
    Active& a = active_.back();
    if (!a.disambiguators) a.disambiguators = std::make_unique<std::unordered_map<uint64_t, uint32_t>>();
    uint64_t key = hash * 0x9E3779B97F4A7C15ull + ingredient;
    return (*a.disambiguators)[key]++;
}

Attach::Attach(Database& db) : previous_(attached_database) { attached_database = &db; }
Attach::~Attach() { attached_database = previous_; }

}  // namespace yarl::query
