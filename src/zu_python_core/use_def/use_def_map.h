// The frozen use-def map of one scope: which bindings and declarations reach every use, the
// end of the scope, every definition and every snapshot a nested scope took. Every list is
// flat and addressed by small ids; reading never allocates; views borrow the map.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zu_python_core/definition/definition.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/narrowing_constraints/narrowing_constraints.h"
#include "zu_python_core/predicate/predicate.h"
#include "zu_python_core/reachability_constraints/reachability_constraints.h"
#include "zu_python_core/use_def/place_state/place_state.h"
#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {

// Lists of live entries back to back; list k (1-based) runs from ends[k-2] (0 for k = 1) to
// ends[k-1]. Equal lists are stored once.
template <class Entry>
struct ListStore {
    std::vector<uint32_t> ends;
    std::vector<Entry> entries;

    std::span<const Entry> list(uint32_t id) const;
    size_t list_count() const { return ends.size(); }
    bool operator==(const ListStore&) const = default;
};
using BindingListStore = ListStore<LiveBinding>;
using DeclarationListStore = ListStore<LiveDeclaration>;

struct PlaceSummary {
    uint32_t end_bindings = 0;            // binding-list id live at the end of the scope
    uint32_t end_declarations = 0;        // declaration-list id live at the end
    uint32_t reachable_bindings = 0;      // every binding made in the scope
    uint32_t reachable_declarations = 0;  // every declaration made in the scope
    ScopedReachabilityConstraintId start_reachability;  // when the place was added
    bool operator==(const PlaceSummary&) const = default;
};

struct DefinitionListsEntry {
    Definition definition;
    uint32_t bindings = 0;      // binding-list id just before the definition
    uint32_t declarations = 0;  // declaration-list id then; 0 when none were kept
    bool operator==(const DefinitionListsEntry&) const = default;
};

struct UseDefConstraints {
    std::vector<Predicate> predicates;
    std::vector<NarrowingPredicate> narrowing_predicates;  // sorted, no repeats
    ReachabilityConstraints reachability;
    NarrowingConstraints narrowing;
    bool operator==(const UseDefConstraints&) const = default;
    // The record readers use when a map keeps none (both tables empty).
    static const UseDefConstraints& shared_default();
};

enum class SnapshotKind : uint32_t { Constraint = 0, Bindings = 1 };
struct SnapshotEntry {
    SnapshotKind kind = SnapshotKind::Constraint;
    uint32_t value = 0;  // a binding-list id, or a narrowing constraint
    bool operator==(const SnapshotEntry&) const = default;
};

struct UseDefExtra {
    std::vector<uint32_t> bindings_by_use;  // binding-list id per use (index = use id - 1)
    std::vector<std::pair<ScopedUseId, uint32_t>> loop_header_bindings_by_use;  // sorted by use
    std::vector<std::pair<uint32_t, std::vector<PlaceBindings>>> retained_states;  // sorted by key
    std::vector<PlaceSummary> member_summaries;
    std::vector<SnapshotEntry> enclosing_snapshots;
    std::vector<LoopBackBindings> loop_back_bindings;
    std::vector<uint32_t> statement_nodes;  // sorted condition roots
    bool operator==(const UseDefExtra&) const = default;
};

class UseDefMap;

// What a walk over a list yields per entry.
struct BindingItem {
    enum class Kind : uint8_t { Unbound, Undefined, Deleted, Defined };
    Kind kind = Kind::Unbound;
    std::optional<Definition> definition;
    ScopedNarrowingConstraint narrowing_constraint;
    ScopedReachabilityConstraintId reachability_constraint;
    bool operator==(const BindingItem&) const = default;
};
struct DeclarationItem {
    BindingItem::Kind kind = BindingItem::Kind::Unbound;  // Unbound: undeclared
    std::optional<Definition> definition;
    ScopedReachabilityConstraintId reachability_constraint;
    bool operator==(const DeclarationItem&) const = default;
};

class BindingsIter {
public:
    enum class Form : uint32_t { Entries = 0, LeadingUnbound = 1, ConstraintOnly = 2 };
    BindingsIter(const UseDefMap* map, Form form, uint32_t word, std::span<const LiveBinding> entries, bool check_unbound)
        : map_(map), form_(form), word_(word), entries_(entries), check_unbound_(check_unbound) {}

    std::optional<BindingItem> next();
    bool check_unbound() const { return check_unbound_; }
    Form form() const { return form_; }
    // For the constraint-only form: the narrowing constraint answered.
    ScopedNarrowingConstraint constraint() const { return ScopedNarrowingConstraint{word_}; }
    const UseDefConstraints& constraints() const;
    std::vector<BindingItem> collect();

private:
    const UseDefMap* map_;
    Form form_;
    uint32_t word_;
    std::span<const LiveBinding> entries_;
    size_t cursor_ = 0;
    bool leading_done_ = false;
    bool check_unbound_;
};

class DeclarationsIter {
public:
    DeclarationsIter(const UseDefMap* map, bool leading_undeclared, uint32_t word, std::span<const LiveDeclaration> entries,
                     bool check_unbound)
        : map_(map), leading_(leading_undeclared), word_(word), entries_(entries), check_unbound_(check_unbound) {}
    std::optional<DeclarationItem> next();
    bool check_unbound() const { return check_unbound_; }
    std::vector<DeclarationItem> collect();

private:
    const UseDefMap* map_;
    bool leading_;
    uint32_t word_;
    std::span<const LiveDeclaration> entries_;
    size_t cursor_ = 0;
    bool leading_done_ = false;
    bool check_unbound_;
};

// The step of the reachable-declarations walk that skips entries standing for no recorded
// definition: yields (definition, reachability) pairs.
class ReachableDeclarations {
public:
    ReachableDeclarations(const UseDefMap* map, std::span<const LiveDeclaration> entries) : map_(map), entries_(entries) {}
    std::optional<std::pair<Definition, ScopedReachabilityConstraintId>> next();

private:
    const UseDefMap* map_;
    std::span<const LiveDeclaration> entries_;
    size_t cursor_ = 0;
};

enum class EagerSnapshotStatus : uint8_t { FoundBindings, FoundConstraint, NotFound, NoLongerInEagerContext };
struct EagerSnapshotResult {
    EagerSnapshotStatus status = EagerSnapshotStatus::NotFound;
    std::optional<BindingsIter> bindings;          // FoundBindings
    ScopedNarrowingConstraint constraint;          // FoundConstraint
};

class UseDefMap {
public:
    // The bindings at a use (the list at position id - 1 of the per-use table).
    BindingsIter bindings_at_use(ScopedUseId use) const;
    BindingsIter bindings_list(uint32_t list_id) const;
    BindingsIter bindings_from_entries(std::span<const LiveBinding> entries, bool check_unbound) const;
    BindingsIter end_of_scope_symbol_bindings(ScopedSymbolId symbol) const;
    BindingsIter end_of_scope_bindings(ScopedPlaceId place) const;
    BindingsIter reachable_bindings(ScopedPlaceId place) const;
    DeclarationsIter end_of_scope_symbol_declarations(ScopedSymbolId symbol) const;
    DeclarationsIter end_of_scope_declarations(ScopedPlaceId place) const;
    DeclarationsIter reachable_declarations(ScopedPlaceId place) const;
    std::span<const LiveDeclaration> end_of_scope_declarations_slice(ScopedPlaceId place) const;
    std::span<const LiveDeclaration> reachable_declarations_slice(ScopedPlaceId place) const;
    ReachableDeclarations reachable_declaration_definitions(ScopedPlaceId place) const;
    // The bindings of the definition's place just before it; one unbound item when none kept.
    BindingsIter bindings_before_definition(Definition definition) const;
    std::span<const LiveDeclaration> declarations_before_binding(Definition definition) const;
    // `check_unbound` is the caller's laziness flag.
    EagerSnapshotResult enclosing_snapshot(uint32_t snapshot_id, bool check_unbound) const;
    // The binding-list id a use saw at its loop header; 0 when none.
    uint32_t loop_header_bindings_list(ScopedUseId use) const;
    std::span<const PlaceBindings> retained_states(uint32_t key) const;
    const std::vector<LoopBackBindings>* loop_back_bindings() const { return extra_ ? &extra_->loop_back_bindings : nullptr; }

    // What a walk yields for an entry position.
    BindingItem::Kind slot_kind(uint32_t position, std::optional<Definition>& definition) const;

    const std::vector<DefinitionSlot>& all_definitions() const { return all_definitions_; }
    const BindingListStore& binding_lists() const { return *binding_lists_; }
    const DeclarationListStore& declaration_lists() const { return *declaration_lists_; }
    const std::shared_ptr<const BindingListStore>& shared_binding_lists() const { return binding_lists_; }
    const std::shared_ptr<const DeclarationListStore>& shared_declaration_lists() const { return declaration_lists_; }
    // Points this map at an equal store of another scope (stores are shared when equal).
    void share_binding_lists(std::shared_ptr<const BindingListStore> store);
    void share_declaration_lists(std::shared_ptr<const DeclarationListStore> store);
    const std::vector<StatementRange>& statement_ranges() const { return statement_ranges_; }
    const std::vector<DefinitionListsEntry>& lists_before_definition() const { return lists_before_definition_; }
    const std::vector<PlaceSummary>& symbol_summaries() const { return symbol_summaries_; }
    const UseDefConstraints& constraints() const { return constraints_ ? *constraints_ : UseDefConstraints::shared_default(); }
    bool has_constraints() const { return constraints_ != nullptr; }
    const UseDefExtra* extra() const { return extra_.get(); }
    ScopedReachabilityConstraintId end_reachability() const { return end_reachability_; }

    // Every field, stores by content.
    bool operator==(const UseDefMap& other) const;

private:
    friend class UseDefMapBuilder;
    const UseDefExtra& require_extra() const;
    const PlaceSummary& summary(ScopedPlaceId place) const;

    std::vector<DefinitionSlot> all_definitions_;
    std::shared_ptr<const BindingListStore> binding_lists_;
    std::shared_ptr<const DeclarationListStore> declaration_lists_;
    std::vector<StatementRange> statement_ranges_;
    std::vector<DefinitionListsEntry> lists_before_definition_;
    std::vector<PlaceSummary> symbol_summaries_;
    std::unique_ptr<const UseDefConstraints> constraints_;
    std::unique_ptr<const UseDefExtra> extra_;
    ScopedReachabilityConstraintId end_reachability_;
};

}  // namespace zu::core
