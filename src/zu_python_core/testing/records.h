// Test helper: tracked records made from bare ids, for model tests that never read them
// through a database (the use-def builder only stores and compares them).
#pragma once

#include <cstdint>

#include "zu_python_core/definition/definition.h"
#include "zu_python_core/expression/expression.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/predicate/predicate.h"

namespace zu::core::testing {

inline Definition definition_number(uint32_t n) { return Definition::from_id(yarl::query::Id{n, 1}); }

inline Predicate expression_predicate(uint32_t n, bool positive = true) {
    return Predicate{PredicateNode{Expression::from_id(yarl::query::Id{n, 1})}, positive};
}

inline ScopedPlaceId symbol_place(uint32_t index) { return ScopedPlaceId::symbol(ScopedSymbolId::from_index(index)); }
inline ScopedPlaceId member_place(uint32_t index) { return ScopedPlaceId::member(ScopedMemberId::from_index(index)); }

}  // namespace zu::core::testing
