// The syntax tree: node types, literal values, references, queries and walks.
#pragma once

#include "yarl_python_ast/accessors.h"         // IWYU pragma: export
#include "yarl_python_ast/find_node.h"         // IWYU pragma: export
#include "yarl_python_ast/generated/nodes.h"   // IWYU pragma: export
#include "yarl_python_ast/indexed_node_ref.h"  // IWYU pragma: export
#include "yarl_python_ast/node_numbering.h"    // IWYU pragma: export
#include "yarl_python_ast/queries.h"           // IWYU pragma: export
#include "yarl_python_ast/source_order.h"      // IWYU pragma: export
