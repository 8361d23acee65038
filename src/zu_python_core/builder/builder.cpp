// The builder's inputs, read once from the program file and its parsed module.
#include "zu_python_core/builder/builder.h"

#include "yarl_db/files/file.h"

namespace zu::core {

SemanticIndexBuilder::SemanticIndexBuilder(SemanticDb& db, ProgramFile file, yarl::db::ParsedModuleRef module)
    : db_(db),
      file_(file),
      module_(std::move(module)),
      resolver_environment_(file.program(db).resolver_environment(db)),
      python_version_(module_.module().python_version()),
      source_type_(yarl::db::source_type(db, program_file_file(db, file))) {}

SemanticIndexBuilder::~SemanticIndexBuilder() = default;

}  // namespace zu::core
