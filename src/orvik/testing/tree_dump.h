// A text form of the interpreter's tree for tests: one S-expression per statement, names and
// strings shown by their text.
#pragma once

#include <string>

#include "orvik/expressions/tree.h"
#include "orvik/intern/compile.h"

namespace orvik::testing {

std::string dump_expr(const CompileInterner& interner, const ExprLoc& e);
std::string dump_node(const CompileInterner& interner, const Node& n);
// The statements, one per line.
std::string dump_block(const CompileInterner& interner, Span<Node> body);

}  // namespace orvik::testing
