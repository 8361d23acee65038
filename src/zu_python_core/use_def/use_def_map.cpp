#include "zu_python_core/use_def/use_def_map.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace zu::core {

namespace detail_use_def_map {

const LiveBinding kDefaultBinding{0, ScopedNarrowingConstraint::ALWAYS_TRUE, ScopedReachabilityConstraintId::ALWAYS_TRUE};
const LiveDeclaration kDefaultDeclaration{0, ScopedReachabilityConstraintId::ALWAYS_TRUE};

[[noreturn]] void missing_extra() { orvik::platform::panic("extra use-def data should have been retained"); }

}  // namespace detail_use_def_map

template <class Entry>
std::span<const Entry> ListStore<Entry>::list(uint32_t id) const {
    ORVIK_ASSERT(id >= 1 && id <= ends.size());
    const uint32_t end = ends[id - 1];
    const uint32_t start = id > 1 ? ends[id - 2] : 0;
    ORVIK_ASSERT(start <= end && end <= entries.size());
    return std::span<const Entry>(entries.data() + start, end - start);
}
template struct ListStore<LiveBinding>;
template struct ListStore<LiveDeclaration>;

const UseDefConstraints& UseDefConstraints::shared_default() {
    static const UseDefConstraints constraints{{}, {}, ReachabilityConstraintsBuilder().build(), NarrowingConstraintsBuilder().build()};
    return constraints;
}

// ---------------------------------------------------------------- views

BindingItem::Kind UseDefMap::slot_kind(uint32_t position, std::optional<Definition>& definition) const {
    definition.reset();
    if (position == 0) return BindingItem::Kind::Unbound;
    const DefinitionSlot& slot = all_definitions_.at(position - 1);
    switch (slot.state) {
        case DefinitionState::Unbound: return BindingItem::Kind::Undefined;
        case DefinitionState::Deleted: return BindingItem::Kind::Deleted;
        default: definition = slot.definition; return BindingItem::Kind::Defined;
    }
}

const UseDefConstraints& BindingsIter::constraints() const { return map_->constraints(); }

std::optional<BindingItem> BindingsIter::next() {
    if (form_ == Form::ConstraintOnly) return std::nullopt;
    if (form_ == Form::LeadingUnbound && !leading_done_) {
        leading_done_ = true;
        return BindingItem{BindingItem::Kind::Unbound, std::nullopt, ScopedNarrowingConstraint::ALWAYS_TRUE,
                           ScopedReachabilityConstraintId{word_}};
    }
    if (cursor_ >= entries_.size()) return std::nullopt;
    const LiveBinding& b = entries_[cursor_++];
    BindingItem item;
    item.kind = map_->slot_kind(b.position(), item.definition);
    item.narrowing_constraint = b.narrowing_constraint;
    item.reachability_constraint = b.reachability_constraint;
    return item;
}

std::vector<BindingItem> BindingsIter::collect() {
    std::vector<BindingItem> out;
    while (auto item = next()) out.push_back(*item);
    return out;
}

std::optional<DeclarationItem> DeclarationsIter::next() {
    if (leading_ && !leading_done_) {
        leading_done_ = true;
        return DeclarationItem{BindingItem::Kind::Unbound, std::nullopt, ScopedReachabilityConstraintId{word_}};
    }
    if (cursor_ >= entries_.size()) return std::nullopt;
    const LiveDeclaration& d = entries_[cursor_++];
    DeclarationItem item;
    item.kind = map_->slot_kind(d.position(), item.definition);
    item.reachability_constraint = d.reachability_constraint;
    return item;
}

std::vector<DeclarationItem> DeclarationsIter::collect() {
    std::vector<DeclarationItem> out;
    while (auto item = next()) out.push_back(*item);
    return out;
}

std::optional<std::pair<Definition, ScopedReachabilityConstraintId>> ReachableDeclarations::next() {
    while (cursor_ < entries_.size()) {
        const LiveDeclaration& d = entries_[cursor_++];
        // Bit 31 marks import declarations, not recorded ones: every entry with a position
        // other than 0 stands for a definition.
        const uint32_t position = d.position();
        if (position == 0) continue;
        const DefinitionSlot& slot = map_->all_definitions().at(position - 1);
        if (!slot.is_defined()) continue;
        return std::pair(*slot.definition, d.reachability_constraint);
    }
    return std::nullopt;
}

const UseDefExtra& UseDefMap::require_extra() const {
    if (!extra_) detail_use_def_map::missing_extra();
    return *extra_;
}

const PlaceSummary& UseDefMap::summary(ScopedPlaceId place) const {
    if (place.is_symbol()) return symbol_summaries_.at(place.index());
    return require_extra().member_summaries.at(place.index());
}

BindingsIter UseDefMap::bindings_list(uint32_t list_id) const {
    return BindingsIter(this, BindingsIter::Form::Entries, 0, binding_lists_->list(list_id), true);
}

BindingsIter UseDefMap::bindings_at_use(ScopedUseId use) const { return bindings_list(require_extra().bindings_by_use.at(use.index())); }

BindingsIter UseDefMap::bindings_from_entries(std::span<const LiveBinding> entries, bool check_unbound) const {
    return BindingsIter(this, BindingsIter::Form::Entries, 0, entries, check_unbound);
}

BindingsIter UseDefMap::end_of_scope_symbol_bindings(ScopedSymbolId symbol) const {
    return bindings_list(symbol_summaries_.at(symbol.index()).end_bindings);
}

BindingsIter UseDefMap::end_of_scope_bindings(ScopedPlaceId place) const { return bindings_list(summary(place).end_bindings); }

BindingsIter UseDefMap::reachable_bindings(ScopedPlaceId place) const {
    const PlaceSummary& s = summary(place);
    const auto entries = s.reachable_bindings ? binding_lists_->list(s.reachable_bindings) : std::span<const LiveBinding>();
    return BindingsIter(this, BindingsIter::Form::LeadingUnbound, s.start_reachability.raw, entries, false);
}

DeclarationsIter UseDefMap::end_of_scope_symbol_declarations(ScopedSymbolId symbol) const {
    return DeclarationsIter(this, false, 0, declaration_lists_->list(symbol_summaries_.at(symbol.index()).end_declarations), true);
}

DeclarationsIter UseDefMap::end_of_scope_declarations(ScopedPlaceId place) const {
    return DeclarationsIter(this, false, 0, declaration_lists_->list(summary(place).end_declarations), true);
}

DeclarationsIter UseDefMap::reachable_declarations(ScopedPlaceId place) const {
    const PlaceSummary& s = summary(place);
    return DeclarationsIter(this, true, s.start_reachability.raw, reachable_declarations_slice(place), false);
}

std::span<const LiveDeclaration> UseDefMap::end_of_scope_declarations_slice(ScopedPlaceId place) const {
    return declaration_lists_->list(summary(place).end_declarations);
}

std::span<const LiveDeclaration> UseDefMap::reachable_declarations_slice(ScopedPlaceId place) const {
    const PlaceSummary& s = summary(place);
    return s.reachable_declarations ? declaration_lists_->list(s.reachable_declarations) : std::span<const LiveDeclaration>();
}

ReachableDeclarations UseDefMap::reachable_declaration_definitions(ScopedPlaceId place) const {
    return ReachableDeclarations(this, reachable_declarations_slice(place));
}

namespace detail_use_def_map {
const DefinitionListsEntry* find_entry(const std::vector<DefinitionListsEntry>& entries, Definition definition) {
    auto it = std::lower_bound(entries.begin(), entries.end(), definition,
                               [](const DefinitionListsEntry& e, Definition d) { return e.definition.id() < d.id(); });
    if (it == entries.end() || it->definition != definition) return nullptr;
    return &*it;
}
}  // namespace detail_use_def_map

BindingsIter UseDefMap::bindings_before_definition(Definition definition) const {
    const DefinitionListsEntry* e = detail_use_def_map::find_entry(lists_before_definition_, definition);
    if (!e) return bindings_from_entries(std::span<const LiveBinding>(&detail_use_def_map::kDefaultBinding, 1), true);
    return bindings_list(e->bindings);
}

std::span<const LiveDeclaration> UseDefMap::declarations_before_binding(Definition definition) const {
    const DefinitionListsEntry* e = detail_use_def_map::find_entry(lists_before_definition_, definition);
    if (!e) return std::span<const LiveDeclaration>(&detail_use_def_map::kDefaultDeclaration, 1);
    if (e->declarations == 0) orvik::platform::panic("binding definition should have retained declarations");
    return declaration_lists_->list(e->declarations);
}

EagerSnapshotResult UseDefMap::enclosing_snapshot(uint32_t snapshot_id, bool check_unbound) const {
    EagerSnapshotResult result;
    if (!extra_ || snapshot_id == 0 || snapshot_id > extra_->enclosing_snapshots.size()) return result;
    const SnapshotEntry& entry = extra_->enclosing_snapshots[snapshot_id - 1];
    if (entry.kind == SnapshotKind::Bindings) {
        result.status = EagerSnapshotStatus::FoundBindings;
        result.bindings = BindingsIter(this, BindingsIter::Form::Entries, 0, binding_lists_->list(entry.value), check_unbound);
    } else {
        result.status = EagerSnapshotStatus::FoundConstraint;
        result.constraint = ScopedNarrowingConstraint{entry.value};
    }
    return result;
}

uint32_t UseDefMap::loop_header_bindings_list(ScopedUseId use) const {
    if (!extra_) return 0;
    const auto& pairs = extra_->loop_header_bindings_by_use;
    auto it = std::lower_bound(pairs.begin(), pairs.end(), use, [](const auto& p, ScopedUseId u) { return p.first < u; });
    if (it == pairs.end() || it->first != use) return 0;
    return it->second;
}

std::span<const PlaceBindings> UseDefMap::retained_states(uint32_t key) const {
    if (!extra_) return {};
    const auto& states = extra_->retained_states;
    auto it = std::lower_bound(states.begin(), states.end(), key, [](const auto& p, uint32_t k) { return p.first < k; });
    if (it == states.end() || it->first != key) return {};
    return it->second;
}

void UseDefMap::share_binding_lists(std::shared_ptr<const BindingListStore> store) {
    ORVIK_ASSERT(*store == *binding_lists_);
    binding_lists_ = std::move(store);
}

void UseDefMap::share_declaration_lists(std::shared_ptr<const DeclarationListStore> store) {
    ORVIK_ASSERT(*store == *declaration_lists_);
    declaration_lists_ = std::move(store);
}

bool UseDefMap::operator==(const UseDefMap& other) const {
    auto same_store = [](const auto& a, const auto& b) { return a == b || *a == *b; };
    auto same_box = [](const auto& a, const auto& b) { return a ? (b && *a == *b) : !b; };
    return all_definitions_ == other.all_definitions_ && same_store(binding_lists_, other.binding_lists_) &&
           same_store(declaration_lists_, other.declaration_lists_) && statement_ranges_ == other.statement_ranges_ &&
           lists_before_definition_ == other.lists_before_definition_ && symbol_summaries_ == other.symbol_summaries_ &&
           same_box(constraints_, other.constraints_) && same_box(extra_, other.extra_) && end_reachability_ == other.end_reachability_;
}

}  // namespace zu::core
