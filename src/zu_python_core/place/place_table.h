// The places of one scope: its symbols and its member places, each with one-based ids, and
// the hashed indexes that find them by name or path.
//
// The builder's table always keeps both indexes; a frozen table keeps the name index only
// above 16 symbols and the member index only above 8 members (smaller tables are scanned).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zu_python_core/lib/ids.h"
#include "zu_python_core/member/member_expr.h"
#include "zu_python_core/place/place_expr.h"
#include "zu_python_core/symbol/symbol.h"

namespace zu::core {

struct Member {
    MemberExpr expression;
    uint8_t flags = 0;

    bool is_bound() const { return flags & MemberFlags::BOUND; }
    bool is_declared() const { return flags & MemberFlags::DECLARED; }
    bool is_instance_attribute() const { return flags & MemberFlags::INSTANCE_ATTRIBUTE; }

    // Equal texts, equal segments in the same form, equal flags.
    bool operator==(const Member& other) const {
        return flags == other.flags && expression.is_packed() == other.expression.is_packed() && expression == other.expression;
    }
};

// An open-addressing set of one-based ids keyed by a 64-bit hash of the element.
class IdHashIndex {
public:
    bool empty() const { return slots_.empty(); }
    // The first id whose element `matches`, or 0.
    template <class Matches>
    uint32_t find(uint64_t hash, Matches&& matches) const {
        if (slots_.empty()) return 0;
        const size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& s = slots_[slot];
            if (s.id == 0) return 0;
            if (s.hash == hash && matches(s.id)) return s.id;
        }
    }
    void insert(uint64_t hash, uint32_t id);
    // An index of `count` elements with the given hashes (element i has id i + 1).
    static IdHashIndex build(const std::vector<uint64_t>& hashes);
    size_t heap_bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    struct Slot {
        uint64_t hash = 0;
        uint32_t id = 0;
    };
    void grow();
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

class PlaceTable {
public:
    static constexpr size_t kSymbolIndexThreshold = 16;
    static constexpr size_t kMemberIndexThreshold = 8;

    const std::vector<Symbol>& symbols() const { return symbols_; }
    const std::vector<Member>& members() const { return members_; }
    const Symbol& symbol(ScopedSymbolId id) const { return symbols_.at(id.index()); }
    const Member& member(ScopedMemberId id) const { return members_.at(id.index()); }
    bool has_name_index() const { return !name_index_.empty(); }
    bool has_member_index() const { return !member_index_.empty(); }

    // Through the name index when there is one, else the first match in id order.
    std::optional<ScopedSymbolId> symbol_id_by_name(std::string_view name) const;
    const Symbol* symbol_by_name(std::string_view name) const;
    // The member with this text and these segments (any form), or the empty id.
    ScopedMemberId member_id_by_path(const MemberExprRef& path) const;
    // The place of a place expression: a symbol by its text, a member by its path.
    std::optional<ScopedPlaceId> place_id(const PlaceExpr& place) const;
    // The enclosing places of a member path that the table holds, nearest first: its member
    // ancestors, then the root symbol.
    std::vector<ScopedPlaceId> ancestors_of_member(const MemberExprRef& path) const;

    // Symbols and members compared in order (the indexes are not part of the value).
    bool operator==(const PlaceTable& other) const { return symbols_ == other.symbols_ && members_ == other.members_; }

private:
    friend class PlaceTableBuilder;
    std::vector<Symbol> symbols_;
    std::vector<Member> members_;
    IdHashIndex name_index_;
    IdHashIndex member_index_;
};

// A scope's table while the builder walks the scope.
class PlaceTableBuilder {
public:
    const PlaceTable& table() const { return table_; }
    const std::vector<Symbol>& symbols() const { return table_.symbols_; }
    const std::vector<Member>& members() const { return table_.members_; }
    const Symbol& symbol(ScopedSymbolId id) const { return table_.symbol(id); }
    const Member& member(ScopedMemberId id) const { return table_.member(id); }
    Symbol& symbol_mut(ScopedSymbolId id) { return table_.symbols_.at(id.index()); }
    Member& member_mut(ScopedMemberId id) { return table_.members_.at(id.index()); }

    // Adds the symbol, or ORs its flags into the existing one of that name: (id, added).
    std::pair<ScopedSymbolId, bool> add_symbol(Symbol symbol);
    // Adds the member, or ORs its flags into the existing one with that path: (id, added).
    std::pair<ScopedMemberId, bool> add_member(Member member);

    std::optional<ScopedSymbolId> symbol_id_by_name(std::string_view name) const { return table_.symbol_id_by_name(name); }
    ScopedMemberId member_id_by_path(const MemberExprRef& path) const { return table_.member_id_by_path(path); }
    std::optional<ScopedPlaceId> place_id(const PlaceExpr& place) const { return table_.place_id(place); }
    std::vector<ScopedPlaceId> ancestors_of_member(const MemberExprRef& path) const { return table_.ancestors_of_member(path); }

    // The members registered below a place (every descendant, in registration order).
    const std::vector<ScopedMemberId>& members_below(ScopedPlaceId place) const;
    // Registers `member` below `place`.
    void add_member_below(ScopedPlaceId place, ScopedMemberId member);
    // The direct children of a place: one-segment members of a symbol; members whose parent
    // path is the member's own path.
    std::vector<ScopedMemberId> child_members(ScopedPlaceId place) const;

    // The frozen table: the per-place member lists dropped, indexes kept only above the
    // thresholds, storage shrunk.
    PlaceTable finish() &&;

private:
    PlaceTable table_;
    std::vector<std::vector<ScopedMemberId>> symbol_members_;
    std::vector<std::vector<ScopedMemberId>> member_members_;
};

}  // namespace zu::core
