// The search paths derived from the file system: the editable installs that site-packages
// `.pth` files name, the dynamic paths walked after the standard library, and the index of the
// search paths that hold stub packages ("foo-stubs").
#pragma once

#include <cstddef>
#include <vector>

#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolve_mode.h"
#include "zu_module_resolver/environment/search_path.h"

namespace zu::resolver {

struct SitePackagesEditables {
    SearchPath site_packages_path;
    std::vector<SearchPath> editables;  // in the order found; repeats possible
    bool operator==(const SitePackagesEditables&) const = default;
};

// Per site-packages path of the environment, the editable installs its `.pth` files name.
struct SitePackagesEditablesQuery {
    using Key = ResolverEnvironment;
    using Value = std::vector<SitePackagesEditables>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::site_packages_editables";
    static Value execute(yarl::query::Database& db, ResolverEnvironment environment);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

// The site-packages and editable paths without repeats and without paths the environment
// already names (the mode selects which standard-library path counts).
struct DynamicResolutionPathsQuery {
    using Key = ModuleResolveModeIngredient;
    using Value = std::vector<SearchPath>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::dynamic_resolution_paths";
    static Value execute(yarl::query::Database& db, ModuleResolveModeIngredient key);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

struct StubPackageIndex {
    // The non-standard-library search paths with an entry whose name ends in "-stubs", in
    // search order.
    std::vector<SearchPath> stub_search_paths;
    // How many of them come before the standard library (all of them when none was met).
    size_t stdlib_position = 0;
    bool operator==(const StubPackageIndex&) const = default;
};

struct StubPackageIndexQuery {
    using Key = ResolverEnvironment;
    using Value = StubPackageIndex;
    static constexpr std::string_view kDebugName = "zu_module_resolver::stub_package_index";
    static Value execute(yarl::query::Database& db, ResolverEnvironment environment);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

// Whether the path's directory lists an entry of at least six bytes ending in "-stubs"; false
// for the archive and for a directory that cannot be listed.
bool has_stub_packages(yarl::query::Database& db, const SearchPath& path);

// The stub-package index over explicit paths, computed on the spot.
StubPackageIndex stub_package_index_of(yarl::query::Database& db, const std::vector<SearchPath>& paths);

// Walks the environment's search paths in the order of a mode: the static paths, the mode's
// standard-library path, then the dynamic paths (fetched only when the walk gets there).
class SearchPathIterator {
public:
    SearchPathIterator(yarl::query::Database& db, ResolverEnvironment environment, ModuleResolveMode mode);
    // The next path, or null at the end.
    const SearchPath* next();

private:
    yarl::query::Database& db_;
    ResolverEnvironment environment_;
    ModuleResolveMode mode_;
    const SearchPaths& paths_;
    size_t static_index_ = 0;
    bool stdlib_done_ = false;
    const std::vector<SearchPath>* dynamic_ = nullptr;
    size_t dynamic_index_ = 0;
};

}  // namespace zu::resolver
