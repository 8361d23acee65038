// The program: the Python version, the target platform and the module search paths of one
// checking context. Every per-file query of the checker is keyed on a program file (a file
// read under a program, `program_file/program_file.h`).
#pragma once

#include <optional>
#include <string>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_environment.h"

namespace zu::core {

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
// `All`, or `Identifier("win32")`.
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

// Interns the resolver environment of the settings' version and search paths, then the program
// of the platform and that environment.
Program program_from_settings(yarl::query::Database& db, const CheckerSettings& settings);
PythonVersion program_python_version(yarl::query::Database& db, Program program);
const SearchPaths& program_search_paths(yarl::query::Database& db, Program program);

}  // namespace zu::core
