#include "zu_python_core/place/place_table.h"

#include "orvik_platform/panic.h"

namespace zu::core {

void IdHashIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.id == 0) continue;
        size_t slot = s.hash & mask;
        while (slots_[slot].id != 0) slot = (slot + 1) & mask;
        slots_[slot] = s;
    }
}

void IdHashIndex::insert(uint64_t hash, uint32_t id) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    while (slots_[slot].id != 0) slot = (slot + 1) & mask;
    slots_[slot] = Slot{hash, id};
    ++count_;
}

IdHashIndex IdHashIndex::build(const std::vector<uint64_t>& hashes) {
    IdHashIndex index;
    size_t size = 16;
    while (size * 3 < (hashes.size() + 1) * 4) size *= 2;
    index.slots_.assign(size, Slot{});
    for (size_t i = 0; i < hashes.size(); ++i) index.insert(hashes[i], id_from_size(i) + 1);
    return index;
}

namespace detail_place_table {
uint64_t member_hash(std::string_view text) { return hash_name(text); }
}  // namespace detail_place_table

std::optional<ScopedSymbolId> PlaceTable::symbol_id_by_name(std::string_view name) const {
    if (!name_index_.empty()) {
        const uint32_t id = name_index_.find(hash_name(name), [&](uint32_t id) { return symbols_.at(id - 1).name == name; });
        if (id == 0) return std::nullopt;
        return ScopedSymbolId::from_raw(id);
    }
    for (size_t i = 0; i < symbols_.size(); ++i) {
        if (symbols_[i].name == name) return ScopedSymbolId::from_index(i);
    }
    return std::nullopt;
}

const Symbol* PlaceTable::symbol_by_name(std::string_view name) const {
    auto id = symbol_id_by_name(name);
    return id ? &symbols_[id->index()] : nullptr;
}

ScopedMemberId PlaceTable::member_id_by_path(const MemberExprRef& path) const {
    auto matches = [&](const Member& m) {
        return m.expression.text().as_str() == path.text && m.expression.segments() == path.segments;
    };
    if (!member_index_.empty()) {
        const uint32_t id = member_index_.find(detail_place_table::member_hash(path.text),
                                               [&](uint32_t id) { return matches(members_.at(id - 1)); });
        return ScopedMemberId::from_raw(id);
    }
    for (size_t i = 0; i < members_.size(); ++i) {
        if (matches(members_[i])) return ScopedMemberId::from_index(i);
    }
    return ScopedMemberId();
}

std::optional<ScopedPlaceId> PlaceTable::place_id(const PlaceExpr& place) const {
    if (place.is_name()) {
        auto id = symbol_id_by_name(place.text.as_str());
        if (!id) return std::nullopt;
        return ScopedPlaceId::symbol(*id);
    }
    const ScopedMemberId id = member_id_by_path(place.as_member_ref());
    if (!id) return std::nullopt;
    return ScopedPlaceId::member(id);
}

std::vector<ScopedPlaceId> PlaceTable::ancestors_of_member(const MemberExprRef& path) const {
    std::vector<ScopedPlaceId> out;
    std::optional<MemberExprRef> current = path.parent();
    while (current) {
        if (const ScopedMemberId id = member_id_by_path(*current)) out.push_back(ScopedPlaceId::member(id));
        current = current->parent();
    }
    if (auto root = symbol_id_by_name(path.root_name())) out.push_back(ScopedPlaceId::symbol(*root));
    return out;
}

std::pair<ScopedSymbolId, bool> PlaceTableBuilder::add_symbol(Symbol symbol) {
    const uint64_t hash = hash_name(symbol.name.as_str());
    auto& symbols = table_.symbols_;
    const uint32_t found = table_.name_index_.find(hash, [&](uint32_t id) { return symbols[id - 1].name == symbol.name; });
    if (found != 0) {
        symbols[found - 1].flags |= symbol.flags;
        return {ScopedSymbolId::from_raw(found), false};
    }
    const ScopedSymbolId id = ScopedSymbolId::from_index(symbols.size());
    symbols.push_back(std::move(symbol));
    table_.name_index_.insert(hash, id.raw());
    symbol_members_.emplace_back();
    return {id, true};
}

std::pair<ScopedMemberId, bool> PlaceTableBuilder::add_member(Member member) {
    const MemberExprRef path = member.expression.as_ref();
    const ScopedMemberId existing = table_.member_id_by_path(path);
    if (existing) {
        table_.members_[existing.index()].flags |= member.flags;
        return {existing, false};
    }
    const uint64_t hash = detail_place_table::member_hash(path.text);
    const ScopedMemberId id = ScopedMemberId::from_index(table_.members_.size());
    table_.members_.push_back(std::move(member));
    table_.member_index_.insert(hash, id.raw());
    member_members_.emplace_back();
    return {id, true};
}

const std::vector<ScopedMemberId>& PlaceTableBuilder::members_below(ScopedPlaceId place) const {
    return place.is_symbol() ? symbol_members_.at(place.index()) : member_members_.at(place.index());
}

void PlaceTableBuilder::add_member_below(ScopedPlaceId place, ScopedMemberId member) {
    (place.is_symbol() ? symbol_members_.at(place.index()) : member_members_.at(place.index())).push_back(member);
}

std::vector<ScopedMemberId> PlaceTableBuilder::child_members(ScopedPlaceId place) const {
    std::vector<ScopedMemberId> out;
    if (place.is_symbol()) {
        for (ScopedMemberId m : symbol_members_.at(place.index())) {
            if (member(m).expression.segments().count() == 1) out.push_back(m);
        }
        return out;
    }
    const MemberExprRef parent = member(place.as_member()).expression.as_ref();
    for (ScopedMemberId m : member_members_.at(place.index())) {
        auto p = member(m).expression.parent();
        if (p && *p == parent) out.push_back(m);
    }
    return out;
}

PlaceTable PlaceTableBuilder::finish() && {
    PlaceTable out;
    out.symbols_ = std::move(table_.symbols_);
    out.members_ = std::move(table_.members_);
    out.symbols_.shrink_to_fit();
    out.members_.shrink_to_fit();
    if (out.symbols_.size() > PlaceTable::kSymbolIndexThreshold) {
        std::vector<uint64_t> hashes;
        hashes.reserve(out.symbols_.size());
        for (const Symbol& s : out.symbols_) hashes.push_back(hash_name(s.name.as_str()));
        out.name_index_ = IdHashIndex::build(hashes);
    }
    if (out.members_.size() > PlaceTable::kMemberIndexThreshold) {
        std::vector<uint64_t> hashes;
        hashes.reserve(out.members_.size());
        for (const Member& m : out.members_) hashes.push_back(detail_place_table::member_hash(m.expression.text().as_str()));
        out.member_index_ = IdHashIndex::build(hashes);
    }
    return out;
}

}  // namespace zu::core
