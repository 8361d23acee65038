// Star imports in the index: the file behind `from m import *`, and the conditional binding of
// every name that module exports.
#pragma once

#include <optional>

#include "yarl_python_ast/generated/nodes.h"
#include "zu_module_resolver/environment/resolver_file.h"
#include "zu_python_core/program_file/program_file.h"

namespace zu::core {

class SemanticIndexBuilder;

// Where the builder's imports are written: its file in its program's environment.
zu::resolver::ImportOrigin import_origin(SemanticIndexBuilder& builder);

// The program file of the module a from-import names, seen from `importer`; none when no
// name can be formed, nothing resolves, or the module has no file (a namespace package).
std::optional<ProgramFile> imported_program_file(yarl::query::Database& db, ProgramFile importer,
                                                 const yarl::ast::StmtImportFrom& import);

// The star alias of a from-import: files an entry for the alias in `definitions_by_node` (even
// when it binds nothing) and, for the first star of a statement at module scope, binds each
// exported name of the module under its `StarImportPlaceholder` predicate.
void bind_star_import(SemanticIndexBuilder& builder, const yarl::ast::StmtImportFrom& import, const yarl::ast::Alias& star,
                      bool first_star);

}  // namespace zu::core
