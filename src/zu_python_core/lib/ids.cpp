#include "zu_python_core/lib/ids.h"

#include "orvik_platform/panic.h"

namespace zu::core {

void id_overflow() { orvik::platform::panic("assertion failed: value <= Self::MAX_VALUE as usize"); }

void debug(yarl::ast::DebugWriter& w, ScopedPlaceId place) {
    w.begin_tuple(place.is_symbol() ? "Symbol" : "Member");
    w.item();
    if (place.is_symbol()) {
        debug(w, place.as_symbol());
    } else {
        debug(w, place.as_member());
    }
    w.end_tuple();
}

namespace detail_ids {
template <class Id>
void debug_terminal_id(yarl::ast::DebugWriter& w, std::string_view type, Id id, std::string_view name) {
    w.begin_tuple(type);
    w.item();
    if (!name.empty()) {
        w.raw(name);
    } else {
        w.unsigned_int(id.raw);
    }
    w.end_tuple();
}
}  // namespace detail_ids

void debug(yarl::ast::DebugWriter& w, ScopedReachabilityConstraintId id) {
    std::string_view name;
    if (id == ScopedReachabilityConstraintId::ALWAYS_TRUE) name = "AlwaysTrue";
    if (id == ScopedReachabilityConstraintId::AMBIGUOUS) name = "Ambiguous";
    if (id == ScopedReachabilityConstraintId::ALWAYS_FALSE) name = "AlwaysFalse";
    detail_ids::debug_terminal_id(w, "ScopedReachabilityConstraintId", id, name);
}

void debug(yarl::ast::DebugWriter& w, ScopedNarrowingConstraint id) {
    std::string_view name;
    if (id == ScopedNarrowingConstraint::ALWAYS_TRUE) name = "AlwaysTrue";
    if (id == ScopedNarrowingConstraint::ALWAYS_FALSE) name = "AlwaysFalse";
    detail_ids::debug_terminal_id(w, "ScopedNarrowingConstraint", id, name);
}

void debug(yarl::ast::DebugWriter& w, ScopedPredicateId id) {
    std::string_view name;
    if (id == ScopedPredicateId::ALWAYS_TRUE) name = "AlwaysTrue";
    if (id == ScopedPredicateId::ALWAYS_FALSE) name = "AlwaysFalse";
    detail_ids::debug_terminal_id(w, "ScopedPredicateId", id, name);
}

}  // namespace zu::core
