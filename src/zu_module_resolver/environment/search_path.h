// Search paths: the directories the resolver looks for modules in, the ordered set a resolver
// environment holds, how it is built and how its directories become file roots.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "yarl_db/system/io_error.h"
#include "yarl_python_ast/debug_writer.h"
#include "yarl_db/system/path.h"
#include "yarl_query/hash.h"
#include "zu_module_resolver/environment/search_path_kind.h"
#include "zu_module_resolver/typeshed/typeshed_versions.h"

namespace yarl::db {
class Db;
class System;
class VendoredFileSystem;
}  // namespace yarl::db

namespace zu::resolver {

using yarl::db::SystemPath;
using yarl::db::VendoredPath;


// A shared, immutable search path: its kind and its directory (a system path, or the archive's
// "stdlib" for `StandardLibraryVendored`).
class SearchPath {
public:
    // A first-party root; refused unless the system reports a directory there.
    static std::expected<SearchPath, struct SearchPathError> first_party(const yarl::db::System& system, SystemPath root);
    // The stub archive's standard library, "stdlib".
    static SearchPath vendored_stdlib();
    static SearchPath editable(SystemPath path);
    // An extra directory or a site-packages directory; refused unless the system reports a
    // directory there.
    static std::expected<SearchPath, struct SearchPathError> extra(const yarl::db::System& system, SystemPath path);
    static std::expected<SearchPath, struct SearchPathError> site_packages(const yarl::db::System& system, SystemPath path);

    SearchPathKind kind() const { return inner_->kind; }
    // The system path; none for `StandardLibraryVendored`.
    const SystemPath* system_path() const { return inner_->kind == SearchPathKind::StandardLibraryVendored ? nullptr : &inner_->system; }
    // The archive path of `StandardLibraryVendored`.
    const VendoredPath* vendored_path() const { return inner_->kind == SearchPathKind::StandardLibraryVendored ? &inner_->vendored : nullptr; }
    bool is_standard_library() const;

    // The path text, "vendored://stdlib" for the archive's standard library.
    std::string display() const;
    // `SearchPath(FirstParty("/"))`, `SearchPath(StandardLibraryVendored(VendoredPathBuf("stdlib")))`.
    std::string debug() const;

    // The same value, or the same kind with an equal path.
    bool operator==(const SearchPath& other) const;
    void hash_into(yarl::query::Hasher& h) const;

private:
    struct Inner {
        SearchPathKind kind;
        SystemPath system;
        VendoredPath vendored{std::string()};
    };
    explicit SearchPath(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<const Inner> inner_;
};

struct SearchPathError {
    enum class Kind : uint8_t { NotADirectory, NoStdlibSubdirectory };
    Kind kind;
    SystemPath path;
    // "{} does not point to a directory", "The directory at {} has no `stdlib/` subdirectory".
    std::string display() const;
    // `NotADirectory("/x")`.
    std::string debug() const;
};

struct SearchPathsBuildError {
    enum class Kind : uint8_t { InvalidSearchPath, FailedToReadVersionsFile, VersionsParseError };
    Kind kind;
    std::optional<SearchPathError> search_path;  // InvalidSearchPath
    SystemPath path;                             // FailedToReadVersionsFile
    std::optional<yarl::db::IoError> error;      // FailedToReadVersionsFile
    std::optional<TypeshedVersionsParseError> parse;  // VersionsParseError

    static SearchPathsBuildError invalid(SearchPathError e) {
        return SearchPathsBuildError{Kind::InvalidSearchPath, std::move(e), SystemPath(), std::nullopt, std::nullopt};
    }
    // `InvalidSearchPath(NotADirectory("/"))`.
    std::string debug() const;
};

// The settings search paths are built from: the first-party roots and, in this system, always
// the archive's standard library.
struct SearchPathSettings {
    std::vector<SystemPath> src_roots;
    // Searched before the first-party roots (the worker sets none).
    std::vector<SystemPath> extra_paths = {};
    // Searched after the standard library, with the editable installs their `.pth` files name
    // (the worker sets none).
    std::vector<SystemPath> site_packages_paths = {};
};

class SearchPaths {
public:
    // The extra paths and the first-party roots (each must be a directory), then the archive's
    // standard library with its version table and the site-packages directories; duplicates
    // removed, the first kept.
    static std::expected<SearchPaths, SearchPathsBuildError> build(const SearchPathSettings& settings,
                                                                   const yarl::db::System& system,
                                                                   const yarl::db::VendoredFileSystem& stubs);
    // No static paths: the archive's standard library alone.
    static SearchPaths stdlib_only(const yarl::db::VendoredFileSystem& stubs);

    // Every static path and the standard-library path get a file root of kind `SearchPath`,
    // except archive paths and first-party paths under an existing root.
    void register_roots(yarl::db::Db& db) const;

    const std::vector<SearchPath>& static_paths() const { return static_paths_; }
    const std::optional<SearchPath>& stdlib_path() const { return stdlib_path_; }
    const std::optional<SearchPath>& real_stdlib_path() const { return real_stdlib_path_; }
    const std::vector<SearchPath>& site_packages() const { return site_packages_; }
    const TypeshedVersions& typeshed_versions() const { return typeshed_versions_; }

    // `SearchPaths { static_paths: [...], stdlib_path: Some(...), real_stdlib_path: None, site_packages: [], .. }`.
    std::string debug() const;

    bool operator==(const SearchPaths&) const = default;
    void hash_into(yarl::query::Hasher& h) const;

private:
    void make_unique();
    std::vector<SearchPath> static_paths_;
    std::optional<SearchPath> stdlib_path_;
    std::optional<SearchPath> real_stdlib_path_;
    std::vector<SearchPath> site_packages_;
    TypeshedVersions typeshed_versions_;
};

inline void debug(yarl::ast::DebugWriter& w, const SearchPaths& paths) { w.raw(paths.debug()); }
inline void debug(yarl::ast::DebugWriter& w, const SearchPath& path) { w.raw(path.debug()); }

}  // namespace zu::resolver
