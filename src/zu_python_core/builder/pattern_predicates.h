// What a `case` pattern tests, as the kind of its `PatternPredicate`; the expressions inside
// the pattern (values, class references, mapping keys) get standalone expressions.
#pragma once

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/predicate/predicate.h"

namespace zu::core {

class SemanticIndexBuilder;

PatternPredicateKind pattern_predicate_kind(SemanticIndexBuilder& builder, yarl::ast::Pattern pattern);

}  // namespace zu::core
