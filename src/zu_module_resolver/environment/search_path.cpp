#include "zu_module_resolver/environment/search_path.h"

#include <fmt/format.h>

#include "yarl_db/db.h"
#include "yarl_db/log.h"

namespace zu::resolver {

namespace detail_search_path {

// Hashes a system path by its components, as paths compare.
void hash_path(yarl::query::Hasher& h, const SystemPath& path) {
    for (const yarl::db::PathComponent& c : path.components()) {
        h.write_u64(uint64_t(c.kind));
        if (c.kind == yarl::db::ComponentKind::Normal) h.write_bytes(c.text);
    }
}

}  // namespace detail_search_path

std::string_view search_path_kind_name(SearchPathKind kind) {
    switch (kind) {
        case SearchPathKind::Extra: return "Extra";
        case SearchPathKind::FirstParty: return "FirstParty";
        case SearchPathKind::StandardLibraryCustom: return "StandardLibraryCustom";
        case SearchPathKind::StandardLibraryVendored: return "StandardLibraryVendored";
        case SearchPathKind::StandardLibraryReal: return "StandardLibraryReal";
        case SearchPathKind::SitePackages: return "SitePackages";
        case SearchPathKind::Editable: return "Editable";
    }
    return "?";
}

std::expected<SearchPath, SearchPathError> SearchPath::first_party(const yarl::db::System& system, SystemPath root) {
    if (!system.is_directory(root)) return std::unexpected(SearchPathError{SearchPathError::Kind::NotADirectory, std::move(root)});
    return SearchPath(std::make_shared<const Inner>(Inner{SearchPathKind::FirstParty, std::move(root)}));
}

SearchPath SearchPath::vendored_stdlib() {
    return SearchPath(std::make_shared<const Inner>(Inner{SearchPathKind::StandardLibraryVendored, SystemPath(), VendoredPath("stdlib")}));
}

std::expected<SearchPath, SearchPathError> SearchPath::extra(const yarl::db::System& system, SystemPath path) {
    if (!system.is_directory(path)) return std::unexpected(SearchPathError{SearchPathError::Kind::NotADirectory, std::move(path)});
    return SearchPath(std::make_shared<const Inner>(Inner{SearchPathKind::Extra, std::move(path)}));
}

std::expected<SearchPath, SearchPathError> SearchPath::site_packages(const yarl::db::System& system, SystemPath path) {
    if (!system.is_directory(path)) return std::unexpected(SearchPathError{SearchPathError::Kind::NotADirectory, std::move(path)});
    return SearchPath(std::make_shared<const Inner>(Inner{SearchPathKind::SitePackages, std::move(path)}));
}

SearchPath SearchPath::editable(SystemPath path) {
    return SearchPath(std::make_shared<const Inner>(Inner{SearchPathKind::Editable, std::move(path)}));
}

bool SearchPath::is_standard_library() const { return is_standard_library_kind(kind()); }

std::string SearchPath::display() const {
    if (const VendoredPath* v = vendored_path()) return v->display();
    return system_path()->as_str();
}

std::string SearchPath::debug() const {
    if (const VendoredPath* v = vendored_path())
        return fmt::format("SearchPath({}(VendoredPathBuf({})))", search_path_kind_name(kind()), debug_quoted(v->as_str()));
    return fmt::format("SearchPath({}({}))", search_path_kind_name(kind()), debug_quoted(system_path()->as_str()));
}

bool SearchPath::operator==(const SearchPath& other) const {
    if (inner_ == other.inner_) return true;
    if (kind() != other.kind()) return false;
    if (const VendoredPath* v = vendored_path()) return *v == *other.vendored_path();
    return *system_path() == *other.system_path();
}

void SearchPath::hash_into(yarl::query::Hasher& h) const {
    h.write_u64(uint64_t(kind()));
    if (const VendoredPath* v = vendored_path()) h.write_bytes(v->as_str());
    else detail_search_path::hash_path(h, *system_path());
}

std::string SearchPathError::display() const {
    if (kind == Kind::NotADirectory) return fmt::format("{} does not point to a directory", path.as_str());
    return fmt::format("The directory at {} has no `stdlib/` subdirectory", path.as_str());
}

std::string SearchPathError::debug() const {
    return fmt::format("{}({})", kind == Kind::NotADirectory ? "NotADirectory" : "NoStdlibSubdirectory", debug_quoted(path.as_str()));
}

std::string SearchPathsBuildError::debug() const {
    switch (kind) {
        case Kind::InvalidSearchPath: return "InvalidSearchPath(" + search_path->debug() + ")";
        case Kind::FailedToReadVersionsFile:
            return fmt::format("FailedToReadVersionsFile {{ path: {}, error: {} }}", debug_quoted(path.as_str()),
                               yarl::db::io_error_debug(*error));
        case Kind::VersionsParseError: return "VersionsParseError(" + debug_text(*parse) + ")";
    }
    return "?";
}

std::expected<SearchPaths, SearchPathsBuildError> SearchPaths::build(const SearchPathSettings& settings,
                                                                     const yarl::db::System& system,
                                                                     const yarl::db::VendoredFileSystem& stubs) {
    SearchPaths out;
    for (const SystemPath& extra : settings.extra_paths) {
        YARL_LOG(Debug, "zu_module_resolver", "Adding extra search-path `{}`", extra.as_str());
        auto path = SearchPath::extra(system, extra);
        if (!path) return std::unexpected(SearchPathsBuildError::invalid(std::move(path.error())));
        out.static_paths_.push_back(std::move(*path));
    }
    for (const SystemPath& root : settings.src_roots) {
        YARL_LOG(Debug, "zu_module_resolver", "Adding first-party search path `{}`", root.as_str());
        auto path = SearchPath::first_party(system, root);
        if (!path)
            return std::unexpected(SearchPathsBuildError::invalid(std::move(path.error())));
        out.static_paths_.push_back(std::move(*path));
    }
    YARL_LOG(Debug, "zu_module_resolver", "Using vendored stdlib");
    out.typeshed_versions_ = load_builtin_stdlib_versions(stubs);
    out.stdlib_path_ = SearchPath::vendored_stdlib();
    for (const SystemPath& site : settings.site_packages_paths) {
        auto path = SearchPath::site_packages(system, site);
        if (!path) return std::unexpected(SearchPathsBuildError::invalid(std::move(path.error())));
        out.site_packages_.push_back(std::move(*path));
    }
    out.make_unique();
    return out;
}

SearchPaths SearchPaths::stdlib_only(const yarl::db::VendoredFileSystem& stubs) {
    SearchPaths out;
    out.typeshed_versions_ = load_builtin_stdlib_versions(stubs);
    out.stdlib_path_ = SearchPath::vendored_stdlib();
    return out;
}

void SearchPaths::make_unique() {
    std::vector<SystemPath> seen;
    seen.reserve(static_paths_.size());
    std::vector<SearchPath> kept;
    for (SearchPath& p : static_paths_) {
        const SystemPath* system = p.system_path();
        if (system) {
            bool duplicate = false;
            for (const SystemPath& s : seen) duplicate |= s == *system;
            if (duplicate) continue;
            seen.push_back(*system);
        }
        kept.push_back(std::move(p));
    }
    static_paths_ = std::move(kept);
    const auto drop_if_seen = [&](std::optional<SearchPath>& path) {
        if (!path || !path->system_path()) return;
        for (const SystemPath& s : seen)
            if (s == *path->system_path()) {
                path.reset();
                return;
            }
    };
    drop_if_seen(stdlib_path_);
    drop_if_seen(real_stdlib_path_);
}

void SearchPaths::register_roots(yarl::db::Db& db) const {
    const auto add = [&](const SearchPath& p) {
        const SystemPath* system = p.system_path();
        if (!system) return;
        if (p.kind() == SearchPathKind::FirstParty && db.files().root(db, *system)) return;
        db.files().try_add_root(db, *system, yarl::db::FileRootKind::SearchPath);
    };
    for (const SearchPath& p : static_paths_) add(p);
    if (stdlib_path_) add(*stdlib_path_);
    if (real_stdlib_path_) add(*real_stdlib_path_);
}

std::string SearchPaths::debug() const {
    const auto list = [](const std::vector<SearchPath>& paths) {
        std::string out = "[";
        for (size_t i = 0; i < paths.size(); ++i) out += (i ? ", " : "") + paths[i].debug();
        return out + "]";
    };
    const auto optional = [](const std::optional<SearchPath>& p) { return p ? "Some(" + p->debug() + ")" : std::string("None"); };
    return fmt::format("SearchPaths {{ static_paths: {}, stdlib_path: {}, real_stdlib_path: {}, site_packages: {}, .. }}",
                       list(static_paths_), optional(stdlib_path_), optional(real_stdlib_path_), list(site_packages_));
}

void SearchPaths::hash_into(yarl::query::Hasher& h) const {
    yarl::query::hash_append(h, static_paths_);
    yarl::query::hash_append(h, stdlib_path_);
    yarl::query::hash_append(h, real_stdlib_path_);
    yarl::query::hash_append(h, site_packages_);
    h.write_u64(typeshed_versions_.size());
}

}  // namespace zu::resolver
