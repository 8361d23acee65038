// Condition aliases: a plain name last assigned a narrowing-capable condition
// (`is_text = isinstance(value, str)`), so that a later test of the name (`if is_text:`)
// narrows what the condition narrows. An alias lives in the scope where it was made, until a
// place it narrows (or a member rooted at one) or the name itself is bound again.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/place/narrowing_targets.h"
#include "zu_python_core/predicate/predicate.h"
#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {

class SemanticIndexBuilder;

struct ConditionAlias {
    // The assigned condition, a node of the indexed module.
    yarl::ast::Expr condition;
    // The places the condition narrows (never empty, never the alias's own symbol).
    NarrowedPlaces narrowed_places;
    FileScopeId scope;
};

// The aliases of the current scope, by name. The builder sets the map aside when it opens a
// scope and puts it back when it closes it.
using ConditionAliasMap = std::unordered_map<std::string, ConditionAlias>;

// Whether an expression can be an alias's condition: a comparison or a call, directly or
// inside `and`/`or` operands, a `not` operand or any part of a conditional expression.
bool may_alias_condition(yarl::ast::Expr expr);

// Run when a test becomes a predicate, before the predicate is built: maps every name of the
// test that uses an alias (reached through `and`/`or`, `not`, `:=` values, conditional
// expressions and call arguments) to a standalone expression of the alias's condition.
void record_condition_alias_uses(SemanticIndexBuilder& builder, yarl::ast::Expr test);

// Adds to `places` the places narrowed by the conditions of the aliases that `test` uses.
void add_condition_alias_places(SemanticIndexBuilder& builder, yarl::ast::Expr test, NarrowedPlaces& places);

// The places of the current scope that a predicate can narrow: those of its test and of the
// aliases the test uses; a pattern's subject (and the object it is taken from); nothing for
// the other kinds.
NarrowedPlaces narrowed_places(SemanticIndexBuilder& builder, const Predicate& predicate);

// A comprehension's `if` clause: leaves the builder where the test held and returns the state
// where it failed.
FlowSnapshot visit_comprehension_condition(SemanticIndexBuilder& builder, yarl::ast::Expr test);

// After an assignment of `value` to `target`: makes `target` an alias of `value` when it is a
// plain name and `value` narrows some place other than the name itself.
void record_condition_alias(SemanticIndexBuilder& builder, yarl::ast::Expr target,
                            const yarl::ast::Option<yarl::ast::Expr>& value);

// Drops the aliases that a new binding of `place` makes stale.
void forget_condition_aliases(SemanticIndexBuilder& builder, ScopedPlaceId place);

}  // namespace zu::core
