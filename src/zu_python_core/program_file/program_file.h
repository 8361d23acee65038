// A program file: a file read under a program, the key of every per-file query of the
// checker. The same source file under two programs is two program files.
#pragma once

#include "zu_module_resolver/environment/resolver_file.h"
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
// The module resolver's file of a program file: its file under the program's resolver
// environment (the origin of the file's imports).
inline zu::resolver::ResolverFile program_file_resolver_file(yarl::query::Database& db, ProgramFile pf) {
    return zu::resolver::make_resolver_file(db, program_file_file(db, pf), pf.program(db).resolver_environment(db));
}

}  // namespace zu::core
