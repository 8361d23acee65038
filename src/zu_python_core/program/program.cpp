#include "zu_python_core/program/program.h"

namespace zu::core {

void debug(yarl::ast::DebugWriter& w, const PythonPlatform& platform) {
    if (!platform.identifier) {
        w.raw("All");
        return;
    }
    w.begin_tuple("Identifier");
    w.item();
    w.quoted(*platform.identifier);
    w.end_tuple();
}

Program program_from_settings(yarl::query::Database& db, const CheckerSettings& settings) {
    ResolverEnvironment environment =
        ResolverEnvironment::intern(db, zu::resolver::ResolverEnvironmentData{settings.python_version, settings.search_paths});
    return Program::intern(db, ProgramData{settings.python_platform, environment});
}

PythonVersion program_python_version(yarl::query::Database& db, Program program) {
    return program.resolver_environment(db).python_version(db);
}

const SearchPaths& program_search_paths(yarl::query::Database& db, Program program) {
    return program.resolver_environment(db).search_paths(db);
}

}  // namespace zu::core
