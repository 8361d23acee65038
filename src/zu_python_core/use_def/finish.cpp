// Finishing a scope's use-def builder into the frozen map: live lists interned into two list
// stores, the constraint nodes nothing refers to dropped, everything readers never need
// released.
#include <algorithm>
#include <unordered_map>

#include "orvik_platform/panic.h"
#include "zu_python_core/use_def/use_def_map.h"

namespace zu::core {

namespace detail_use_def_finish {

uint64_t hash_bindings(const LiveBindingList& list) {
    yarl::query::Hasher h;
    h.write_u64(list.size());
    for (const LiveBinding& b : list) {
        h.write_u64(uint64_t(b.binding) << 32 | b.narrowing_constraint.raw);
        h.write_u64(b.reachability_constraint.raw);
    }
    return h.finish();
}

uint64_t hash_declarations(const LiveDeclarationList& list) {
    yarl::query::Hasher h;
    h.write_u64(list.size());
    for (const LiveDeclaration& d : list) h.write_u64(uint64_t(d.declaration) << 32 | d.reachability_constraint.raw);
    return h.finish();
}

template <class Entry>
uint32_t append_list(ListStore<Entry>& store, const Entry* entries, uint32_t count, const char* length_message) {
    store.entries.insert(store.entries.end(), entries, entries + count);
    if (store.entries.size() > UINT32_MAX) orvik::platform::panic(length_message);
    store.ends.push_back(uint32_t(store.entries.size()));
    return id_from_size(store.ends.size() - 1) + 1;
}

// The id of a list equal to `list` among those interned under its hash, else of a new copy.
template <class Entry, class List, class Append>
uint32_t intern_by_hash(std::unordered_multimap<uint64_t, uint32_t>& table, const ListStore<Entry>& store, const List& list,
                        uint64_t hash, Append append) {
    auto [begin, end] = table.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
        const auto stored = store.list(it->second);
        if (stored.size() == list.size() && std::equal(stored.begin(), stored.end(), list.begin())) return it->second;
    }
    const uint32_t id = append(list);
    table.emplace(hash, id);
    return id;
}

class BindingListInterner {
public:
    uint32_t intern(const PlaceBindings& bindings) {
        const LiveBindingList& list = bindings.live_bindings;
        if (!bindings.unbound_narrowing && list.size() == 1 && list[0].binding == 0 &&
            list[0].narrowing_constraint == ScopedNarrowingConstraint::ALWAYS_TRUE &&
            list[0].reachability_constraint == ScopedReachabilityConstraintId::ALWAYS_TRUE) {
            if (canonical_unbound_ == 0) canonical_unbound_ = append(list);
            return canonical_unbound_;
        }
        return intern_by_hash(table_, store, list, hash_bindings(list), [this](const auto& l) { return append(l); });
    }
    BindingListStore store;

private:
    uint32_t append(const LiveBindingList& list) {
        return append_list(store, list.data(), list.size(), "Expected live-bindings length to fit into a u32");
    }
    std::unordered_multimap<uint64_t, uint32_t> table_;
    uint32_t canonical_unbound_ = 0;
};

class DeclarationListInterner {
public:
    uint32_t intern(const PlaceDeclarations& declarations) {
        const LiveDeclarationList& list = declarations.live_declarations;
        if (list.size() == 1 && list[0].declaration == 0) {
            const ScopedReachabilityConstraintId r = list[0].reachability_constraint;
            if (r == ScopedReachabilityConstraintId::ALWAYS_TRUE) {
                if (unconstrained_undeclared_ == 0) unconstrained_undeclared_ = append(list);
                return unconstrained_undeclared_;
            }
            if (!r.is_terminal()) {
                if (undeclared_by_reachability_.size() <= r.raw) undeclared_by_reachability_.resize(size_t(r.raw) + 1, 0);
                uint32_t& cached = undeclared_by_reachability_[r.raw];
                if (cached == 0) cached = append(list);
                return cached;
            }
        }
        return intern_by_hash(table_, store, list, hash_declarations(list), [this](const auto& l) { return append(l); });
    }
    DeclarationListStore store;

private:
    uint32_t append(const LiveDeclarationList& list) {
        return append_list(store, list.data(), list.size(), "Expected live-declarations length to fit into a u32");
    }
    std::unordered_multimap<uint64_t, uint32_t> table_;
    uint32_t unconstrained_undeclared_ = 0;
    std::vector<uint32_t> undeclared_by_reachability_;
};

}  // namespace detail_use_def_finish

UseDefMap UseDefMapBuilder::finish() && {
    using namespace detail_use_def_finish;
    // 1. Catch up the reachability recorded since each place was last touched.
    for (PlaceStateEntry& e : symbol_states) sync_pending_reachability(e, current_pending);
    for (PlaceStateEntry& e : member_states) sync_pending_reachability(e, current_pending);

    BindingListInterner bindings;
    DeclarationListInterner declarations;
    UseDefMap map;

    // 3. Lists before definitions, sorted by definition.
    {
        std::vector<std::pair<Definition, StateBeforeDefinition*>> entries;
        entries.reserve(state_before_definition.size());
        for (auto& [d, s] : state_before_definition) entries.emplace_back(d, &s);
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.id() < b.first.id(); });
        map.lists_before_definition_.reserve(entries.size());
        for (auto& [d, s] : entries) {
            const uint32_t b = bindings.intern(s->bindings);
            const uint32_t dl = s->declarations ? declarations.intern(*s->declarations) : 0;
            map.lists_before_definition_.push_back(DefinitionListsEntry{d, b, dl});
        }
    }

    auto extra = std::make_unique<UseDefExtra>();
    // 4. Uses.
    extra->bindings_by_use.reserve(bindings_by_use.size());
    for (const PlaceBindings& b : bindings_by_use) extra->bindings_by_use.push_back(bindings.intern(b));
    // 5. Loop-header uses.
    for (const LoopHeaderUse& u : loop_header_bindings_by_use) {
        extra->loop_header_bindings_by_use.emplace_back(u.use, bindings.intern(u.bindings));
    }
    std::stable_sort(extra->loop_header_bindings_by_use.begin(), extra->loop_header_bindings_by_use.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // 6-7. Live states and place summaries.
    auto summarize = [&](const PlaceStateEntry& e, const ReachableDefinitions& r) {
        PlaceSummary s;
        s.end_bindings = bindings.intern(e.state->bindings);
        s.end_declarations = declarations.intern(e.state->declarations);
        s.reachable_bindings = bindings.intern(r.state.bindings);
        s.reachable_declarations = declarations.intern(r.state.declarations);
        s.start_reachability = r.start_reachability;
        return s;
    };
    map.symbol_summaries_.reserve(symbol_states.size());
    for (size_t i = 0; i < symbol_states.size(); ++i) {
        map.symbol_summaries_.push_back(summarize(symbol_states[i], reachable_symbol_definitions.at(i)));
    }
    extra->member_summaries.reserve(member_states.size());
    for (size_t i = 0; i < member_states.size(); ++i) {
        extra->member_summaries.push_back(summarize(member_states[i], reachable_member_definitions.at(i)));
    }

    // 8. Snapshots.
    extra->enclosing_snapshots.reserve(enclosing_snapshots.size());
    for (const EnclosingSnapshot& s : enclosing_snapshots) {
        if (const auto* b = std::get_if<PlaceBindings>(&s.value)) {
            extra->enclosing_snapshots.push_back(SnapshotEntry{SnapshotKind::Bindings, bindings.intern(*b)});
        } else {
            extra->enclosing_snapshots.push_back(SnapshotEntry{SnapshotKind::Constraint, std::get<ScopedNarrowingConstraint>(s.value).raw});
        }
    }
    id_from_size(extra->enclosing_snapshots.size());

    // 9. Statement ranges that are always reachable and outside TYPE_CHECKING go.
    std::erase_if(statement_ranges, [](const StatementRange& r) {
        return r.reachability == ScopedReachabilityConstraintId::ALWAYS_TRUE && !r.in_type_checking_block;
    });

    // 10. Mark what survives.
    for (const LiveBinding& b : bindings.store.entries) {
        reachability_constraints.mark_used(b.reachability_constraint);
        narrowing_constraints.mark_used(b.narrowing_constraint);
    }
    for (const LiveDeclaration& d : declarations.store.entries) reachability_constraints.mark_used(d.reachability_constraint);
    for (const auto& [key, states] : retained_bindings) {
        for (const PlaceBindings& b : states) {
            for (const LiveBinding& lb : b.live_bindings) {
                reachability_constraints.mark_used(lb.reachability_constraint);
                narrowing_constraints.mark_used(lb.narrowing_constraint);
            }
            // The retained value is kept whole, its saved unbound narrowing with it.
            if (b.unbound_narrowing) narrowing_constraints.mark_used(*b.unbound_narrowing);
        }
    }
    for (const ReachableDefinitions& r : reachable_symbol_definitions) reachability_constraints.mark_used(r.start_reachability);
    for (const ReachableDefinitions& r : reachable_member_definitions) reachability_constraints.mark_used(r.start_reachability);
    for (const StatementRange& r : statement_ranges) reachability_constraints.mark_used(r.reachability);
    reachability_constraints.mark_used(reachability);
    for (const SnapshotEntry& s : extra->enclosing_snapshots) {
        if (s.kind == SnapshotKind::Constraint) narrowing_constraints.mark_used(ScopedNarrowingConstraint{s.value});
    }
    // The loop-back bindings are kept whole as well.
    for (const LoopBackBindings& loop : loop_back_bindings) {
        for (const auto& [place, list] : loop) {
            for (const LiveBinding& lb : list) {
                reachability_constraints.mark_used(lb.reachability_constraint);
                narrowing_constraints.mark_used(lb.narrowing_constraint);
            }
        }
    }

    // 11. Retained states.
    for (auto& [key, states] : retained_bindings) {
        for (PlaceBindings& b : states) b.live_bindings.shrink_to_fit();
        states.shrink_to_fit();
        extra->retained_states.emplace_back(key, std::move(states));
    }

    // 12. Statement nodes.
    std::sort(condition_roots.begin(), condition_roots.end());
    extra->statement_nodes = std::move(condition_roots);
    extra->loop_back_bindings = std::move(loop_back_bindings);

    // 13. The extra record only when something needs it.
    if (!extra->bindings_by_use.empty() || !extra->member_summaries.empty() || !extra->enclosing_snapshots.empty() ||
        !extra->loop_back_bindings.empty() || !extra->statement_nodes.empty()) {
        extra->bindings_by_use.shrink_to_fit();
        extra->member_summaries.shrink_to_fit();
        extra->enclosing_snapshots.shrink_to_fit();
        extra->statement_nodes.shrink_to_fit();
        extra->loop_header_bindings_by_use.shrink_to_fit();
        extra->retained_states.shrink_to_fit();
        map.extra_ = std::move(extra);
    }

    // 14. Constraints.
    {
        std::sort(narrowing_predicates.begin(), narrowing_predicates.end(), narrowing_predicate_less);
        narrowing_predicates.erase(std::unique(narrowing_predicates.begin(), narrowing_predicates.end()), narrowing_predicates.end());
        ReachabilityConstraints reach = std::move(reachability_constraints).build();
        NarrowingConstraints narrow = std::move(narrowing_constraints).build();
        if (!reach.empty() || !narrow.empty()) {
            predicates.shrink_to_fit();
            narrowing_predicates.shrink_to_fit();
            map.constraints_ = std::make_unique<UseDefConstraints>(
                UseDefConstraints{std::move(predicates), std::move(narrowing_predicates), std::move(reach), std::move(narrow)});
        }
    }

    // 15. Definition slots: position i is served by slot i - 1.
    all_definitions.erase(all_definitions.begin());
    all_definitions.shrink_to_fit();
    map.all_definitions_ = std::move(all_definitions);

    // 16. Assemble.
    bindings.store.ends.shrink_to_fit();
    bindings.store.entries.shrink_to_fit();
    declarations.store.ends.shrink_to_fit();
    declarations.store.entries.shrink_to_fit();
    map.binding_lists_ = std::make_shared<const BindingListStore>(std::move(bindings.store));
    map.declaration_lists_ = std::make_shared<const DeclarationListStore>(std::move(declarations.store));
    statement_ranges.shrink_to_fit();
    map.statement_ranges_ = std::move(statement_ranges);
    map.symbol_summaries_.shrink_to_fit();
    map.end_reachability_ = reachability;
    return map;
}

}  // namespace zu::core
