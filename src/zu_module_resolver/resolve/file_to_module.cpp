#include "zu_module_resolver/resolve/file_to_module.h"

#include "yarl_db/db.h"
#include "zu_module_resolver/module_name/name_tables.h"
#include "zu_module_resolver/path/module_candidate.h"
#include "zu_module_resolver/resolve/resolve_module.h"
#include "zu_module_resolver/resolve/search/desperate_paths.h"
#include "zu_module_resolver/resolve/search/dynamic_paths.h"

namespace zu::resolver {

namespace detail_file_to_module {

// What one search path says about the file: its module, or nothing with whether the walk stops.
struct Answer {
    std::optional<Module> module;
    bool decided = false;
};

Answer try_search_path(yarl::query::Database& db, ResolverFile resolver_file, const SearchPath& search_path) {
    const File file = resolver_file.file(db);
    const yarl::db::FilePath& path = file.path(db);
    const std::optional<ModulePath> module_path = ModulePath::from_file(search_path, path);
    if (!module_path) return {};
    const std::optional<ModuleName> name = ModuleName::from_relative_path(search_path.kind(), module_path->relative_path);
    if (!name) return {};
    const std::optional<Module> module = resolve_module(db, resolver_file, *name);
    if (module) {
        if (std::optional<File> found = module->file(db)) {
            if (found->path(db) == path) return Answer{module, true};
            // A Python file beside a stub of the same name: the stub wins in typing mode, the
            // file is still the module a runtime import reaches.
            if (yarl::db::source_type(db, file) == yarl::db::PySourceType::Python &&
                yarl::db::source_type(db, *found) == yarl::db::PySourceType::Stub) {
                const std::optional<Module> runtime = resolve_runtime_module(db, resolver_file, *name);
                if (runtime) {
                    if (std::optional<File> runtime_file = runtime->file(db); runtime_file && runtime_file->path(db) == path)
                        return Answer{runtime, true};
                }
            }
        }
    }
    return Answer{std::nullopt, true};
}

}  // namespace detail_file_to_module

FileToModuleQuery::Value FileToModuleQuery::execute(yarl::query::Database& db, ResolverFile file) {
    if (file.file(db).path(db).kind() == yarl::db::FilePath::Kind::SystemVirtual) return std::nullopt;
    SearchPathIterator it(db, file.environment(db), ModuleResolveMode::Typing);
    while (const SearchPath* search_path = it.next()) {
        detail_file_to_module::Answer answer = detail_file_to_module::try_search_path(db, file, *search_path);
        if (answer.decided) return answer.module;
    }
    if (const std::optional<SearchPath>& relative = yarl::query::fetch<RelativeDesperateSearchPathsQuery>(db, file)) {
        return detail_file_to_module::try_search_path(db, file, *relative).module;
    }
    return std::nullopt;
}

std::optional<Module> resolved_module_of_file(yarl::query::Database& db, ResolverFile file) {
    const std::optional<Module> module = file_to_module(db, file);
    if (!module) return std::nullopt;
    const ModuleName& name = module->name(db);
    if (is_known_stdlib_module(file.environment(db).python_version(db).minor, name.as_str())) return std::nullopt;
    return resolve_runtime_module(db, file, name);
}

}  // namespace zu::resolver
