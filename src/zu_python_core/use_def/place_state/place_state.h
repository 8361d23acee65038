// The state of one place at one point of a scope's control flow: the live bindings (each
// with the narrowing and reachability under which it reaches the point) and the live
// declarations. Both lists are sorted by definition position without repeats: new
// definitions get larger positions and are appended, merges keep the order.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zu_python_core/lib/ids.h"
#include "zu_python_core/narrowing_constraints/narrowing_constraints.h"
#include "zu_python_core/reachability_constraints/reachability_constraints.h"
#include "zu_python_core/use_def/place_state/small_vec.h"

namespace zu::core {

// Bits 0-30 of a live entry's first word: the definition position; bit 31 a flag.
inline constexpr uint32_t kDefinitionPositionMask = 0x7FFFFFFFu;
inline constexpr uint32_t kEntryFlag = 0x80000000u;
// The stop for a definition position with bit 31 set.
void check_definition_position(uint32_t position);

struct LiveBinding {
    uint32_t binding = 0;  // position, bit 31: persistent (not shadowed by later bindings)
    ScopedNarrowingConstraint narrowing_constraint = ScopedNarrowingConstraint::ALWAYS_TRUE;
    ScopedReachabilityConstraintId reachability_constraint = ScopedReachabilityConstraintId::ALWAYS_TRUE;

    uint32_t position() const { return binding & kDefinitionPositionMask; }
    ScopedDefinitionId definition() const { return ScopedDefinitionId{position()}; }
    bool is_persistent() const { return binding & kEntryFlag; }
    bool operator==(const LiveBinding&) const = default;
};
static_assert(sizeof(LiveBinding) == 12);

struct LiveDeclaration {
    uint32_t declaration = 0;  // position, bit 31: implied by an import, not written
    ScopedReachabilityConstraintId reachability_constraint = ScopedReachabilityConstraintId::ALWAYS_TRUE;

    uint32_t position() const { return declaration & kDefinitionPositionMask; }
    ScopedDefinitionId definition() const { return ScopedDefinitionId{position()}; }
    bool is_import_declaration() const { return declaration & kEntryFlag; }
    bool operator==(const LiveDeclaration&) const = default;
};
static_assert(sizeof(LiveDeclaration) == 8);

using LiveBindingList = SmallVec<LiveBinding, 2>;
using LiveDeclarationList = SmallVec<LiveDeclaration, 2>;

struct PlaceBindings {
    // Class-scope symbols only: the narrowing the implicit unbound binding carried when a real
    // binding first replaced it.
    std::optional<ScopedNarrowingConstraint> unbound_narrowing;
    LiveBindingList live_bindings;

    // One unbound binding with no narrowing, reachable under `reachability`.
    static PlaceBindings unbound(ScopedReachabilityConstraintId reachability);

    void record_binding(ScopedDefinitionId binding, ScopedReachabilityConstraintId reachability, bool is_class_scope,
                        bool is_symbol, bool keep_previous, bool persistent);
    // Becomes the join of itself and `other`.
    void merge(PlaceBindings other, NarrowingConstraintsBuilder& narrowing, ReachabilityConstraintsBuilder& reachability);

    bool operator==(const PlaceBindings&) const = default;
};

struct PlaceDeclarations {
    LiveDeclarationList live_declarations;

    static PlaceDeclarations undeclared(ScopedReachabilityConstraintId reachability);

    // Replaces every live declaration (import declarations too) by this one.
    void record_declaration(ScopedDefinitionId declaration, ScopedReachabilityConstraintId reachability);
    void clear_import_declarations();
    void add_import_declaration(ScopedDefinitionId declaration, ScopedReachabilityConstraintId reachability);
    void merge(PlaceDeclarations other, ReachabilityConstraintsBuilder& reachability);

    bool operator==(const PlaceDeclarations&) const = default;
};

struct PlaceState {
    PlaceBindings bindings;
    PlaceDeclarations declarations;

    // The state of a place just added (or re-created by a restore): unbound and undeclared,
    // reachable under `reachability`.
    static PlaceState fresh(ScopedReachabilityConstraintId reachability);

    void merge(PlaceState other, NarrowingConstraintsBuilder& narrowing, ReachabilityConstraintsBuilder& reachability);
    // The short form of a merge for two states that each hold exactly their first binding
    // and declaration: ors the first bindings' constraints; returns (narrowing, reachability).
    std::pair<ScopedNarrowingConstraint, ScopedReachabilityConstraintId> merge_first_entries(
        const PlaceBindings& other, NarrowingConstraintsBuilder& narrowing, ReachabilityConstraintsBuilder& reachability);
    // Nothing happened to the place: one unconstrained unbound binding, one unconstrained
    // undeclared entry, no saved narrowing.
    bool is_untouched() const;

    void add_reachability(ScopedReachabilityConstraintId c, ReachabilityConstraintsBuilder& reachability);
    void add_narrowing(ScopedNarrowingConstraint c, NarrowingConstraintsBuilder& narrowing);

    bool operator==(const PlaceState&) const = default;
};

void debug(yarl::ast::DebugWriter& w, const LiveBinding& binding);
void debug(yarl::ast::DebugWriter& w, const LiveDeclaration& declaration);
void debug(yarl::ast::DebugWriter& w, const PlaceBindings& bindings);
void debug(yarl::ast::DebugWriter& w, const PlaceState& state);

}  // namespace zu::core
