// Search roots taken from the directories above a file, for the last attempt of a resolution
// and for naming a file that lies outside every search path.
#pragma once

#include <optional>
#include <vector>

#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_file.h"
#include "zu_module_resolver/environment/search_path.h"

namespace zu::resolver {

// Every directory from the file's up to its first-party root, nearest first, that is not a
// regular package or that marks a project ("pyproject.toml", "zu.toml"); none when none does.
struct AbsoluteDesperateSearchPathsQuery {
    using Key = ResolverFile;
    using Value = std::optional<std::vector<SearchPath>>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::absolute_desperate_search_paths";
    static Value execute(yarl::query::Database& db, ResolverFile file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

// The nearest directory above the file that marks a project.
struct RelativeDesperateSearchPathsQuery {
    using Key = ResolverFile;
    using Value = std::optional<SearchPath>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::relative_desperate_search_paths";
    static Value execute(yarl::query::Database& db, ResolverFile file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

}  // namespace zu::resolver
