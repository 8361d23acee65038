#include "zu_python_core/db/semantic_db.h"

namespace zu::core {

bool SemanticDb::is_file_reported(yarl::db::File file) { return !file.path(*this).is_vendored(); }

}  // namespace zu::core
