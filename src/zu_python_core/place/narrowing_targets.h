// Which places of the current scope a test expression can narrow. Places are only looked up,
// never created: a place the table does not hold is not a target.
#pragma once

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/place/place_table.h"
#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {

// Sorted and free of duplicates (symbols before members, then by id), so that every walk over
// it is deterministic.
using NarrowedPlaces = PlaceSet;

// Adds `place` keeping the set sorted; false when it was already there.
bool insert_narrowed_place(NarrowedPlaces& places, ScopedPlaceId place);
// Adds every place of `more`.
void unite_narrowed_places(NarrowedPlaces& places, const NarrowedPlaces& more);

// The place the expression itself stands for (at most one entry): a name, the name target of
// a named expression, or a registered member path.
NarrowedPlaces narrowing_place(const PlaceTableBuilder& table, yarl::ast::Expr expr);
NarrowedPlaces narrowing_place(const PlaceTable& table, yarl::ast::Expr expr);

// Every place that a test made of this expression can narrow (through `not`, `and`/`or`,
// named and conditional expressions, comparisons and calls).
NarrowedPlaces narrowing_targets(const PlaceTableBuilder& table, yarl::ast::Expr expr);
NarrowedPlaces narrowing_targets(const PlaceTable& table, yarl::ast::Expr expr);

}  // namespace zu::core
