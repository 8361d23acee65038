// A program file: a file read under a program, the key of every per-file query of the
// checker. The same source file under two programs is two program files.
#pragma once

#include "zu_python_core/program/program.h"

namespace zu::core {

struct ProgramFileData {
    PythonFile python_file;
    Program program;
    bool operator==(const ProgramFileData&) const = default;
};
YARL_INTERNED(ProgramFile, ProgramFileData, "ProgramFile", python_file, program);

// The program file of `file` under `program`: the file read as Python of the program's version.
ProgramFile program_file_of(yarl::query::Database& db, File file, Program program);
inline File program_file_file(yarl::query::Database& db, ProgramFile pf) { return pf.python_file(db).file(db); }

}  // namespace zu::core
