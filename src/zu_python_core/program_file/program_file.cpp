#include "zu_python_core/program_file/program_file.h"

namespace zu::core {

ProgramFile program_file_of(yarl::query::Database& db, File file, Program program) {
    const PythonVersion version = program_python_version(db, program);
    PythonFile python_file = PythonFile::intern(db, yarl::db::PythonFileData{file, version});
    return ProgramFile::intern(db, ProgramFileData{python_file, program});
}

}  // namespace zu::core
