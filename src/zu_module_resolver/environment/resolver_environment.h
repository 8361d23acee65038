// The resolver's view of the settings: the Python version and the search paths, interned.
#pragma once

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/search_path.h"

namespace zu::resolver {

struct ResolverEnvironmentData {
    PythonVersion python_version;
    SearchPaths search_paths;
    bool operator==(const ResolverEnvironmentData&) const = default;
};
YARL_INTERNED(ResolverEnvironment, ResolverEnvironmentData, "ResolverEnvironment", python_version, search_paths);

}  // namespace zu::resolver
