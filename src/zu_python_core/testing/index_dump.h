// A text dump of a file's semantic index for golden tests: per scope its places, definitions,
// predicates, the bindings at each use and at the end of the scope, the declarations; then
// the imported modules and the semantic syntax errors. The format is in
// builder/tests/index_dumps/README.txt.
#pragma once

#include <string>

#include "zu_python_core/db/semantic_db.h"
#include "zu_python_core/lib/semantic_index.h"
#include "zu_python_core/program_file/program_file.h"

namespace zu::core::testing {

std::string dump_index(SemanticDb& db, ProgramFile file, const SemanticIndex& index);

}  // namespace zu::core::testing
