// The bindings that a closed nested scope makes in the current one through `global` or
// `nonlocal` declarations (and, for a comprehension, assignment expressions).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace zu::core {

class SemanticIndexBuilder;
struct PendingNestedDeclaration;

using PendingNestedDeclarations = std::unordered_map<std::string, std::vector<PendingNestedDeclaration>>;

// One `NestedBindings` definition in the current scope, per name (in byte order) that some
// nested declaration binds.
void add_nested_bindings(SemanticIndexBuilder& builder, PendingNestedDeclarations nested);
// The same after a comprehension scope is closed.
void add_comprehension_nested_bindings(SemanticIndexBuilder& builder, PendingNestedDeclarations nested);

}  // namespace zu::core
