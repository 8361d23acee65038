// The program: the Python version, the target platform and the module search paths of one
// checking context, and the program files (a file read under a program) that every per-file
// query of the checker is keyed on.
#pragma once

#include <optional>
#include <string>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_environment.h"

namespace zu::semantic {

using yarl::ast::PythonVersion;
using yarl::db::File;
using yarl::db::PythonFile;
using zu::resolver::ResolverEnvironment;
using zu::resolver::SearchPaths;

// A platform identifier ("win32"), or the form that names none.
struct PythonPlatform {
    std::optional<std::string> identifier;
    bool operator==(const PythonPlatform&) const = default;
    void hash_into(yarl::query::Hasher& h) const { yarl::query::hash_append(h, identifier); }
};
void debug(yarl::ast::DebugWriter& w, const PythonPlatform& platform);

struct CheckerSettings {
    PythonVersion python_version;
    PythonPlatform python_platform;
    SearchPaths search_paths;
};

struct ProgramData {
    PythonPlatform python_platform;
    ResolverEnvironment resolver_environment;
    bool operator==(const ProgramData&) const = default;
};
YARL_INTERNED(Program, ProgramData, "Program", python_platform, resolver_environment);

struct ProgramFileData {
    PythonFile python_file;
    Program program;
    bool operator==(const ProgramFileData&) const = default;
};
YARL_INTERNED(ProgramFile, ProgramFileData, "ProgramFile", python_file, program);

// Interns the resolver environment of the settings' version and search paths, then the program
// of the platform and that environment.
Program program_from_settings(yarl::query::Database& db, const CheckerSettings& settings);
PythonVersion program_python_version(yarl::query::Database& db, Program program);
// The program file of `file` under `program`: the file read as Python of the program's version.
ProgramFile program_file_of(yarl::query::Database& db, File file, Program program);
inline File program_file_file(yarl::query::Database& db, ProgramFile pf) { return pf.python_file(db).file(db); }

}  // namespace zu::semantic
