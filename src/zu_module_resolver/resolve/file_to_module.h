// The module a file is: its name from its place below a search path, accepted only when
// resolving that name leads back to the same file (a shadowed file is no module).
#pragma once

#include <optional>

#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_file.h"
#include "zu_module_resolver/module/module.h"

namespace zu::resolver {

struct FileToModuleQuery {
    using Key = ResolverFile;
    using Value = std::optional<Module>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::resolve::file_to_module";
    static Value execute(yarl::query::Database& db, ResolverFile file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};
inline std::optional<Module> file_to_module(yarl::query::Database& db, ResolverFile file) {
    return yarl::query::fetch<FileToModuleQuery>(db, file);
}

// The module a runtime import of the file's own module name reaches from that file: another
// file's module when the file is shadowed; none for a file without a module and for a name of
// the interpreter's built-in standard-library modules.
std::optional<Module> resolved_module_of_file(yarl::query::Database& db, ResolverFile file);

}  // namespace zu::resolver
