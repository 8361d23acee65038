// Resolving a module name: which module a dotted name denotes for an import origin, in one of
// the three resolve modes. The ordinary search is memoised per (name, mode, environment); when
// it finds nothing, a last search looks in the directories above the importing file.
#pragma once

#include <optional>

#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolve_mode.h"
#include "zu_module_resolver/environment/resolver_file.h"
#include "zu_module_resolver/module/module.h"
#include "zu_module_resolver/module_name/module_name.h"

namespace zu::resolver {

struct ModuleNameIngredientData {
    ModuleName name;
    ModuleResolveMode mode;
    ResolverEnvironment environment;
    bool operator==(const ModuleNameIngredientData&) const = default;
};
// The key of the ordinary search.
YARL_INTERNED(ModuleNameIngredient, ModuleNameIngredientData, "ModuleNameIngredient", name, mode, environment);

inline ModuleNameIngredient make_module_name_ingredient(yarl::query::Database& db, const ModuleName& name,
                                                        ModuleResolveMode mode, ResolverEnvironment environment) {
    return ModuleNameIngredient::intern(db, ModuleNameIngredientData{name, mode, environment});
}

// The ordinary search over the environment's search paths. Equal results compare equal, so a
// recomputation that finds the same module keeps its readers valid.
struct ResolveModuleQuery {
    using Key = ModuleNameIngredient;
    using Value = std::optional<Module>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::resolve::resolve_module_query";
    static Value execute(yarl::query::Database& db, ModuleNameIngredient ingredient);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};
inline std::optional<Module> resolve_module_query(yarl::query::Database& db, ModuleNameIngredient ingredient) {
    return yarl::query::fetch<ResolveModuleQuery>(db, ingredient);
}

struct DesperateKeyData {
    File file;
    ModuleNameIngredient ingredient;
    bool operator==(const DesperateKeyData&) const = default;
};
YARL_INTERNED(DesperateKey, DesperateKeyData, "desperately_resolve_module::interned_arguments", file, ingredient);

// The search below the directories above the importing file, after the ordinary one failed.
struct DesperatelyResolveModuleQuery {
    using Key = DesperateKey;
    using Value = std::optional<Module>;
    static constexpr std::string_view kDebugName = "zu_module_resolver::resolve::desperately_resolve_module";
    static Value execute(yarl::query::Database& db, DesperateKey key);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

// The module `name` denotes for an import written at `origin`, in `mode`.
std::optional<Module> resolve_module_in_mode(yarl::query::Database& db, const ImportOrigin& origin,
                                             const ModuleName& name, ModuleResolveMode mode);
// Typing mode.
inline std::optional<Module> resolve_module(yarl::query::Database& db, const ImportOrigin& origin,
                                            const ModuleName& name) {
    return resolve_module_in_mode(db, origin, name, ModuleResolveMode::Typing);
}
inline std::optional<Module> resolve_runtime_module(yarl::query::Database& db, const ImportOrigin& origin,
                                                    const ModuleName& name) {
    return resolve_module_in_mode(db, origin, name, ModuleResolveMode::Runtime);
}
inline std::optional<Module> resolve_runtime_module_with_some_shadowing(yarl::query::Database& db,
                                                                        const ImportOrigin& origin,
                                                                        const ModuleName& name) {
    return resolve_module_in_mode(db, origin, name, ModuleResolveMode::RuntimeWithSomeShadowing);
}

}  // namespace zu::resolver
