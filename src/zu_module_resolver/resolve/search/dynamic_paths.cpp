#include "zu_module_resolver/resolve/search/dynamic_paths.h"

#include "orvik_platform/panic.h"
#include "yarl_db/db.h"
#include "yarl_db/files/files.h"
#include "yarl_db/log.h"
#include "yarl_db/source/source_text.h"
#include "zu_module_resolver/path/module_candidate.h"
#include "zu_module_resolver/typeshed/typeshed_versions.h"

namespace zu::resolver {

namespace detail_dynamic_paths {

constexpr std::string_view kLogTarget = "zu_module_resolver";

const SystemPath& site_packages_system_path(const SearchPath& path) {
    const SystemPath* system = path.system_path();
    if (!system) orvik::platform::panic("Expected site package path to be a system path");
    return *system;
}

bool is_pth_file_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "pth";
}

// The editable installs one `.pth` text names, appended to `out`.
void read_pth_lines(yarl::db::Db& db, const SystemPath& site_packages, std::string_view text, std::vector<SearchPath>& out) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_white_space_end(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.size() >= 7 && line.starts_with("import") && (line[6] == ' ' || line[6] == '\t')) continue;
        SystemPath path = yarl::db::absolute(SystemPath(line), site_packages);
        if (auto canonical = db.system().canonicalize(path)) path = std::move(*canonical);
        if (!db.system().is_directory(path)) {
            YARL_LOG(Debug, kLogTarget, "Skipping editable installation: {}",
                     SearchPathError{SearchPathError::Kind::NotADirectory, path}.display());
            continue;
        }
        out.push_back(SearchPath::editable(std::move(path)));
    }
}

}  // namespace detail_dynamic_paths

SitePackagesEditablesQuery::Value SitePackagesEditablesQuery::execute(yarl::query::Database& database, ResolverEnvironment environment) {
    yarl::db::Db& db = yarl::db::source_db(database);
    std::vector<SitePackagesEditables> out;
    for (const SearchPath& site : environment.search_paths(db).site_packages()) {
        const SystemPath& directory = detail_dynamic_paths::site_packages_system_path(site);
        SitePackagesEditables record{site, {}};
        const DirectoryListing* listing = list_directory(db, directory);
        if (!listing) {
            YARL_LOG(Warning, detail_dynamic_paths::kLogTarget, "Failed to search for editable installation in {}: {}",
                     directory.as_str(), "not a directory");
            out.push_back(std::move(record));
            continue;
        }
        for (const yarl::db::DirectoryListingEntry& entry : listing->entries()) {
            if (entry.file_type == yarl::db::FileType::Directory) continue;
            if (!detail_dynamic_paths::is_pth_file_name(entry.name)) continue;
            const SystemPath pth = directory.join(entry.name);
            const auto file = yarl::db::existing_system_file(db, pth);
            if (!file) {
                YARL_LOG(Warning, detail_dynamic_paths::kLogTarget, "Failed to open .pth file `{}`: {}", pth.as_str(),
                         yarl::db::file_error_display(file.error()));
                continue;
            }
            const yarl::db::SourceTextRef& text = yarl::db::source_text(db, *file);
            if (text->read_error()) {
                YARL_LOG(Warning, detail_dynamic_paths::kLogTarget, "Failed to read .pth file `{}`: {}", pth.as_str(),
                         text->read_error()->message);
                continue;
            }
            detail_dynamic_paths::read_pth_lines(db, directory, text->as_str(), record.editables);
        }
        out.push_back(std::move(record));
    }
    return out;
}

DynamicResolutionPathsQuery::Value DynamicResolutionPathsQuery::execute(yarl::query::Database& database, ModuleResolveModeIngredient key) {
    yarl::db::Db& db = yarl::db::source_db(database);
    YARL_LOG(Debug, detail_dynamic_paths::kLogTarget, "Resolving dynamic module resolution paths");
    const ResolverEnvironment environment = key.environment(db);
    const std::vector<SitePackagesEditables>& records = yarl::query::fetch<SitePackagesEditablesQuery>(db, environment);
    std::vector<SearchPath> out;
    if (records.empty()) return out;
    const SearchPaths& paths = environment.search_paths(db);
    std::vector<SystemPath> seen;
    const auto is_seen = [&](const SystemPath& p) {
        for (const SystemPath& s : seen)
            if (s == p) return true;
        return false;
    };
    for (const SearchPath& p : paths.static_paths())
        if (const SystemPath* system = p.system_path()) seen.push_back(*system);
    const std::optional<SearchPath>& stdlib = key.mode(db) == ModuleResolveMode::Typing ? paths.stdlib_path() : paths.real_stdlib_path();
    if (stdlib && stdlib->system_path()) seen.push_back(*stdlib->system_path());
    for (const SitePackagesEditables& record : records) {
        const SystemPath& site = detail_dynamic_paths::site_packages_system_path(record.site_packages_path);
        if (is_seen(site)) continue;
        seen.push_back(site);
        out.push_back(record.site_packages_path);
        for (const SearchPath& editable : record.editables) {
            const SystemPath* system = editable.system_path();
            if (!system || is_seen(*system)) continue;
            seen.push_back(*system);
            YARL_LOG(Debug, detail_dynamic_paths::kLogTarget, "Adding editable installation to module resolution path {}",
                     system->as_str());
            if (!db.files().root(db, *system)) db.files().try_add_root(db, *system, yarl::db::FileRootKind::SearchPath);
            out.push_back(editable);
        }
    }
    return out;
}

bool has_stub_packages(yarl::query::Database& db, const SearchPath& path) {
    const SystemPath* system = path.system_path();
    if (!system) return false;
    const DirectoryListing* listing = list_directory(db, *system);
    if (!listing) return false;
    for (const yarl::db::DirectoryListingEntry& entry : listing->entries())
        if (entry.name.size() >= 6 && std::string_view(entry.name).ends_with("-stubs")) return true;
    return false;
}

StubPackageIndex stub_package_index_of(yarl::query::Database& db, const std::vector<SearchPath>& paths) {
    StubPackageIndex index;
    bool stdlib_seen = false;
    for (const SearchPath& path : paths) {
        if (path.is_standard_library()) {
            index.stdlib_position = index.stub_search_paths.size();
            stdlib_seen = true;
        } else if (has_stub_packages(db, path)) {
            index.stub_search_paths.push_back(path);
        }
    }
    if (!stdlib_seen) index.stdlib_position = index.stub_search_paths.size();
    return index;
}

StubPackageIndexQuery::Value StubPackageIndexQuery::execute(yarl::query::Database& db, ResolverEnvironment environment) {
    std::vector<SearchPath> paths;
    SearchPathIterator it(db, environment, ModuleResolveMode::Typing);
    while (const SearchPath* path = it.next()) paths.push_back(*path);
    return stub_package_index_of(db, paths);
}

SearchPathIterator::SearchPathIterator(yarl::query::Database& db, ResolverEnvironment environment, ModuleResolveMode mode)
    : db_(db), environment_(environment), mode_(mode), paths_(environment.search_paths(db)) {}

const SearchPath* SearchPathIterator::next() {
    if (static_index_ < paths_.static_paths().size()) return &paths_.static_paths()[static_index_++];
    if (!stdlib_done_) {
        stdlib_done_ = true;
        const std::optional<SearchPath>& stdlib = mode_ == ModuleResolveMode::Typing ? paths_.stdlib_path() : paths_.real_stdlib_path();
        if (stdlib) return &*stdlib;
    }
    if (!dynamic_) {
        const ModuleResolveModeIngredient key =
            ModuleResolveModeIngredient::intern(db_, ModuleResolveModeIngredientData{environment_, mode_});
        dynamic_ = &yarl::query::fetch<DynamicResolutionPathsQuery>(db_, key);
    }
    if (dynamic_index_ < dynamic_->size()) return &(*dynamic_)[dynamic_index_++];
    return nullptr;
}

}  // namespace zu::resolver
