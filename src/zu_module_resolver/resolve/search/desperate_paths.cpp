#include "zu_module_resolver/resolve/search/desperate_paths.h"

#include "yarl_db/db.h"
#include "zu_module_resolver/path/module_candidate.h"
#include "zu_module_resolver/resolve/search/dynamic_paths.h"

namespace zu::resolver {

namespace detail_desperate_paths {

struct Ancestor {
    SystemPath directory;
    const DirectoryListing* listing;
};

// The listed directories from the file's own up to its first first-party root, nearest first;
// none when the file is no host file or lies under no first-party root.
std::optional<std::vector<Ancestor>> listed_ancestors(yarl::query::Database& database, ResolverFile file) {
    yarl::db::Db& db = yarl::db::source_db(database);
    const yarl::db::FilePath& path = file.file(db).path(db);
    if (!path.is_system()) return std::nullopt;
    std::optional<ModulePath> below;
    SearchPathIterator it(db, file.environment(db), ModuleResolveMode::Typing);
    while (const SearchPath* search_path = it.next()) {
        if (search_path->kind() != SearchPathKind::FirstParty) continue;
        below = ModulePath::from_file(*search_path, path);
        if (below) break;
    }
    if (!below) return std::nullopt;
    std::vector<Ancestor> out;
    SystemPath relative(below->relative_path);
    while (true) {
        const SystemPath directory = relative.empty() ? *below->search_path.system_path()
                                                      : below->search_path.system_path()->join(relative.as_str());
        if (const DirectoryListing* listing = list_directory(db, directory)) out.push_back(Ancestor{directory, listing});
        if (relative.empty() || !relative.pop()) break;
    }
    return out;
}

bool marks_project(yarl::db::Db& db, const Ancestor& a) {
    return a.listing->is_file(db, a.directory, "pyproject.toml") || a.listing->is_file(db, a.directory, "zu.toml");
}

}  // namespace detail_desperate_paths

AbsoluteDesperateSearchPathsQuery::Value AbsoluteDesperateSearchPathsQuery::execute(yarl::query::Database& database, ResolverFile file) {
    yarl::db::Db& db = yarl::db::source_db(database);
    std::optional<std::vector<detail_desperate_paths::Ancestor>> ancestors = detail_desperate_paths::listed_ancestors(db, file);
    if (!ancestors) return std::nullopt;
    std::vector<SearchPath> out;
    for (const detail_desperate_paths::Ancestor& a : *ancestors) {
        const bool package = a.listing->is_file(db, a.directory, "__init__.py") || a.listing->is_file(db, a.directory, "__init__.pyi");
        if (package && !detail_desperate_paths::marks_project(db, a)) continue;
        auto path = SearchPath::first_party(db.system(), a.directory);
        if (!path) return std::nullopt;
        out.push_back(std::move(*path));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

RelativeDesperateSearchPathsQuery::Value RelativeDesperateSearchPathsQuery::execute(yarl::query::Database& database, ResolverFile file) {
    yarl::db::Db& db = yarl::db::source_db(database);
    std::optional<std::vector<detail_desperate_paths::Ancestor>> ancestors = detail_desperate_paths::listed_ancestors(db, file);
    if (!ancestors) return std::nullopt;
    for (const detail_desperate_paths::Ancestor& a : *ancestors) {
        if (!detail_desperate_paths::marks_project(db, a)) continue;
        auto path = SearchPath::first_party(db.system(), a.directory);
        if (!path) return std::nullopt;
        return std::move(*path);
    }
    return std::nullopt;
}

}  // namespace zu::resolver
