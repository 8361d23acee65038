// The syntax tree: node types, literal values, references and queries.
#pragma once

#include "yarl_python_ast/generated/nodes.h"   // IWYU pragma: export
#include "yarl_python_ast/indexed_node_ref.h"  // IWYU pragma: export
#include "yarl_python_ast/queries.h"           // IWYU pragma: export
