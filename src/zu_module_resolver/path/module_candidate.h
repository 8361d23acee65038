// Module paths and search candidates: a search path with a path relative to it, and the
// candidate a resolution carries down one name component at a time (its directory's listing
// and what was found there). `ModuleCandidate::push` is where the resolver asks the file system
// anything, always through the source database's files and cached listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yarl_db/files/directory.h"
#include "yarl_db/files/file.h"
#include "yarl_db/system/path.h"
#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolve_mode.h"
#include "zu_module_resolver/environment/search_path.h"

namespace zu::resolver {

using yarl::db::DirectoryListing;
using yarl::db::File;

// What one step of a resolution carries: the database, the environment and the mode.
struct ResolverContext {
    yarl::query::Database& db;
    ResolverEnvironment environment;
    ModuleResolveMode mode;

    const SearchPaths& search_paths() const { return environment.search_paths(db); }
    PythonVersion python_version() const { return environment.python_version(db); }
    bool typing() const { return mode == ModuleResolveMode::Typing; }
};

// A path below a search path ("os/path.pyi" below the archive's "stdlib"); empty at the root.
struct ModulePath {
    SearchPath search_path;
    std::string relative_path;

    // The file's path relative to `search_path`, when the file lies below it with an extension
    // the path's kind accepts ("pyi" below standard-library paths, "py" or "pyi" elsewhere, or
    // none).
    static std::optional<ModulePath> from_file(const SearchPath& search_path, const yarl::db::FilePath& file);

    // The relative path with `name` appended.
    std::string child(std::string_view name) const;
    // The host directory or file the path names (for host search paths).
    yarl::db::SystemPath system_path() const;
    // The archive entry (for the archive's standard library).
    yarl::db::VendoredPath vendored_path() const;
    bool is_vendored() const { return search_path.kind() == SearchPathKind::StandardLibraryVendored; }
    bool operator==(const ModulePath&) const = default;
};

enum class CandidateKind : uint8_t {
    NamespaceDirectory = 0,  // a directory without an `__init__` file
    RegularPackage = 1,      // a directory with an `__init__` file
    ModuleFile = 2,
};

enum class PyTypedMarker : uint8_t { Partial = 1, NotPartial = 2 };

class ModuleCandidate {
public:
    // The candidate at a search path's root: a namespace directory with the root's listing.
    static ModuleCandidate root(const ResolverContext& ctx, const SearchPath& path, bool ordinary);

    // Moves one level down to `component` and answers whether it was found there; unchanged
    // when not. Within one directory a package with an `__init__` file beats a module file, and a
    // module file beats a namespace directory; `stubs_only` accepts only ".pyi" files.
    bool push(const ResolverContext& ctx, std::string_view component, bool stubs_only);

    const ModulePath& path() const { return path_; }
    const SearchPath& search_path() const { return path_.search_path; }
    CandidateKind kind() const { return kind_; }
    std::optional<File> file() const { return kind_ == CandidateKind::NamespaceDirectory ? std::nullopt : file_; }
    // False for a candidate that started in a stub package ("foo-stubs").
    bool ordinary() const { return ordinary_; }
    // Inside a package whose nearest usable "py.typed" marker says "partial".
    bool partial() const { return partial_ == uint8_t(PyTypedMarker::Partial); }
    const DirectoryListing* listing() const { return listing_; }
    // 1: every directory on the path was seen in its parent's listing; 0: not; 2: undetermined.
    uint8_t listed() const { return listed_; }

    // The file's path, or for a namespace directory the directory's (empty in the archive).
    std::string display(yarl::query::Database& db) const;

private:
    ModuleCandidate(ModulePath path, const DirectoryListing* listing, uint8_t listed, bool ordinary)
        : path_(std::move(path)), listing_(listing), listed_(listed), ordinary_(ordinary) {}

    std::optional<File> module_file(const ResolverContext& ctx, std::string_view name, bool stubs_only) const;
    std::optional<File> file_in(const ResolverContext& ctx, std::string_view file_name) const;
    bool child_is_directory(const ResolverContext& ctx, std::string_view component, const std::string& child) const;

    ModulePath path_;
    // Valid while the query that fetched it runs; candidates never leave one.
    const DirectoryListing* listing_ = nullptr;
    uint8_t listed_ = 1;
    CandidateKind kind_ = CandidateKind::NamespaceDirectory;
    std::optional<File> file_;
    bool ordinary_ = true;
    uint8_t partial_ = 0;
};

// Whether a candidate counts as a namespace portion (resolution then keeps looking on later
// search paths).
bool is_namespace_like(const ResolverContext& ctx, const ModuleCandidate& candidate);

// The cached listing of a host directory: null when the path is not a directory or the listing
// fails.
const DirectoryListing* list_directory(yarl::query::Database& db, const yarl::db::SystemPath& path);

// The "py.typed" marker of a package directory: none for the archive, a missing directory or
// marker, a marker that is a directory or cannot be read.
std::optional<PyTypedMarker> read_py_typed(yarl::query::Database& db, const ModulePath& package_directory);

}  // namespace zu::resolver
