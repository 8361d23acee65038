// Steps that several statement arms share: the walk of a branch test, the end of a reachable
// path, the type-parameter scope's declarations and the bindings that closed nested scopes
// make in the current one.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/nested_bindings.h"
#include "zu_python_core/builder/static_tests.h"

namespace zu::core {

// Records `AlwaysFalse` on the current flow: what follows is unreachable.
void mark_unreachable(SemanticIndexBuilder& builder);
// Records `Ambiguous` on the current flow.
void record_ambiguous(SemanticIndexBuilder& builder);

// Records the atom of predicate `id` (or of its negation) on the reachability of the current
// flow and queues its narrowing for the live bindings of every place.
void record_call_constraint(SemanticIndexBuilder& builder, ScopedPredicateId id, bool positive);

// A branch test: visits it as a condition, records a possible exception unless taking its
// truth runs no user code, and takes its short-circuit branches.
std::optional<ShortCircuitBranches> walk_test(SemanticIndexBuilder& builder, yarl::ast::Expr test);

// Declares the type parameters in the type-parameter scope just opened.
void declare_type_parameters(SemanticIndexBuilder& builder, const yarl::ast::TypeParams& type_params);

// The node index of a node, checked ("value stored was a valid `NodeIndex`").
yarl::ast::NodeIndex node_index_of(const yarl::ast::Node& node);

}  // namespace zu::core
