// The small ids of the semantic index. Every id is its own type, so a symbol id cannot stand
// where a member id is wanted.
//
// One-based ids (`FileScopeId`, `ScopedSymbolId`, `ScopedMemberId`, `ScopedUseId`,
// `PendingReachabilityId`, `LoopHeaderId`) store position + 1, so that 0 means none; their
// debug form prints the position. Constraint and predicate ids reserve their largest values
// as terminals.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_query/hash.h"

namespace zu::core {

// The stop of every id made from a position that does not fit: positions run up to
// 0xFFFFFFFE.
[[noreturn]] void id_overflow();
// `value` as a u32 position, or the stop above.
inline uint32_t id_from_size(size_t value) {
    if (value > 0xFFFFFFFEu) id_overflow();
    return static_cast<uint32_t>(value);
}

template <class Tag>
class OneBasedId {
public:
    constexpr OneBasedId() = default;
    // The id of position `index` (stops beyond 0xFFFFFFFE).
    static OneBasedId from_index(size_t index) { return OneBasedId(id_from_size(index) + 1); }
    static constexpr OneBasedId from_raw(uint32_t raw) { return OneBasedId(raw); }

    constexpr uint32_t raw() const { return raw_; }
    // The position; not to be asked of the empty id.
    constexpr uint32_t index() const { return raw_ - 1; }
    constexpr bool is_none() const { return raw_ == 0; }
    constexpr explicit operator bool() const { return raw_ != 0; }

    constexpr auto operator<=>(const OneBasedId&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(raw_); }

private:
    constexpr explicit OneBasedId(uint32_t raw) : raw_(raw) {}
    uint32_t raw_ = 0;
};

// `Name(3)`: the type name and the position.
template <class Tag>
void debug(yarl::ast::DebugWriter& w, OneBasedId<Tag> id) {
    w.begin_tuple(Tag::kName);
    w.item();
    w.unsigned_int(id.index());
    w.end_tuple();
}

struct FileScopeIdTag { static constexpr std::string_view kName = "FileScopeId"; };
struct ScopedSymbolIdTag { static constexpr std::string_view kName = "ScopedSymbolId"; };
struct ScopedMemberIdTag { static constexpr std::string_view kName = "ScopedMemberId"; };
struct ScopedUseIdTag { static constexpr std::string_view kName = "ScopedUseId"; };
struct PendingReachabilityIdTag { static constexpr std::string_view kName = "PendingReachabilityId"; };
struct LoopHeaderIdTag { static constexpr std::string_view kName = "LoopHeaderId"; };

// A scope of one file; the module scope is position 0.
using FileScopeId = OneBasedId<FileScopeIdTag>;
using ScopedSymbolId = OneBasedId<ScopedSymbolIdTag>;
using ScopedMemberId = OneBasedId<ScopedMemberIdTag>;
// A use of a place in its scope, in recording order.
using ScopedUseId = OneBasedId<ScopedUseIdTag>;
// A node of a use-def builder's pending-constraint tree.
using PendingReachabilityId = OneBasedId<PendingReachabilityIdTag>;
// A loop header of a scope.
using LoopHeaderId = OneBasedId<LoopHeaderIdTag>;

enum class PlaceKind : uint8_t { Symbol = 0, Member = 1 };

// A place of one scope's table: a symbol or a member, with its one-based id.
struct ScopedPlaceId {
    PlaceKind kind = PlaceKind::Symbol;
    uint32_t id = 0;  // the raw one-based id

    static constexpr ScopedPlaceId symbol(ScopedSymbolId s) { return {PlaceKind::Symbol, s.raw()}; }
    static constexpr ScopedPlaceId member(ScopedMemberId m) { return {PlaceKind::Member, m.raw()}; }
    constexpr bool is_symbol() const { return kind == PlaceKind::Symbol; }
    constexpr bool is_member() const { return kind == PlaceKind::Member; }
    constexpr ScopedSymbolId as_symbol() const { return ScopedSymbolId::from_raw(id); }
    constexpr ScopedMemberId as_member() const { return ScopedMemberId::from_raw(id); }
    // The position in the table of its kind.
    constexpr uint32_t index() const { return id - 1; }

    constexpr auto operator<=>(const ScopedPlaceId&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(uint64_t(kind) << 32 | id); }
};
// `Symbol(ScopedSymbolId(0))`, `Member(ScopedMemberId(7))`.
void debug(yarl::ast::DebugWriter& w, ScopedPlaceId place);

// The position of a definition in its scope's definition list; 0 is the implicit start state
// of every place (unbound, undeclared).
struct ScopedDefinitionId {
    static constexpr uint32_t UNBOUND = 0;
    uint32_t raw = UNBOUND;
    constexpr auto operator<=>(const ScopedDefinitionId&) const = default;
};

// A reachability constraint: an interior node of the scope's ternary decision diagram, or
// one of the three terminals.
struct ScopedReachabilityConstraintId {
    uint32_t raw = 0xFFFFFFFFu;

    static const ScopedReachabilityConstraintId ALWAYS_TRUE;
    static const ScopedReachabilityConstraintId AMBIGUOUS;
    static const ScopedReachabilityConstraintId ALWAYS_FALSE;
    static const ScopedReachabilityConstraintId SMALLEST_TERMINAL;

    constexpr bool is_terminal() const { return raw >= 0xFFFFFFFDu; }
    constexpr auto operator<=>(const ScopedReachabilityConstraintId&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(raw); }
};
inline constexpr ScopedReachabilityConstraintId ScopedReachabilityConstraintId::ALWAYS_TRUE{0xFFFFFFFFu};
inline constexpr ScopedReachabilityConstraintId ScopedReachabilityConstraintId::AMBIGUOUS{0xFFFFFFFEu};
inline constexpr ScopedReachabilityConstraintId ScopedReachabilityConstraintId::ALWAYS_FALSE{0xFFFFFFFDu};
inline constexpr ScopedReachabilityConstraintId ScopedReachabilityConstraintId::SMALLEST_TERMINAL{0xFFFFFFFDu};
// `ScopedReachabilityConstraintId(AlwaysTrue)`, `ScopedReachabilityConstraintId(4)`.
void debug(yarl::ast::DebugWriter& w, ScopedReachabilityConstraintId id);

// A narrowing constraint: an interior node of the scope's narrowing diagram, or a terminal.
struct ScopedNarrowingConstraint {
    uint32_t raw = 0xFFFFFFFFu;

    // No narrowing.
    static const ScopedNarrowingConstraint ALWAYS_TRUE;
    // The path contributes nothing.
    static const ScopedNarrowingConstraint ALWAYS_FALSE;

    constexpr bool is_terminal() const { return raw >= 0xFFFFFFFEu; }
    constexpr auto operator<=>(const ScopedNarrowingConstraint&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(raw); }
};
inline constexpr ScopedNarrowingConstraint ScopedNarrowingConstraint::ALWAYS_TRUE{0xFFFFFFFFu};
inline constexpr ScopedNarrowingConstraint ScopedNarrowingConstraint::ALWAYS_FALSE{0xFFFFFFFEu};
void debug(yarl::ast::DebugWriter& w, ScopedNarrowingConstraint id);

// The index of a predicate in its scope's predicate list, or a literal truth value.
struct ScopedPredicateId {
    uint32_t raw = 0;

    static const ScopedPredicateId ALWAYS_TRUE;
    static const ScopedPredicateId ALWAYS_FALSE;
    static const ScopedPredicateId SMALLEST_TERMINAL;

    constexpr bool is_terminal() const { return raw >= 0xFFFFFFFEu; }
    constexpr auto operator<=>(const ScopedPredicateId&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_u64(raw); }
};
inline constexpr ScopedPredicateId ScopedPredicateId::ALWAYS_TRUE{0xFFFFFFFFu};
inline constexpr ScopedPredicateId ScopedPredicateId::ALWAYS_FALSE{0xFFFFFFFEu};
inline constexpr ScopedPredicateId ScopedPredicateId::SMALLEST_TERMINAL{0xFFFFFFFEu};
void debug(yarl::ast::DebugWriter& w, ScopedPredicateId id);

}  // namespace zu::core
