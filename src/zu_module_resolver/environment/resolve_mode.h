// The three resolve modes and the interned pair of an environment and a mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_environment.h"

namespace zu::resolver {

enum class ModuleResolveMode : uint8_t {
    // Stub files and stub packages count; ".pyi" is preferred to ".py".
    Typing = 0,
    // Only ".py" files and `__init__.py`; no stub packages.
    Runtime = 1,
    // As `Runtime`, but `typing_extensions` may be shadowed.
    RuntimeWithSomeShadowing = 2,
};
// "typing mode", "runtime mode", "runtime mode with some shadowing allowed".
std::string_view module_resolve_mode_text(ModuleResolveMode mode);
// `Typing`, `Runtime`, `RuntimeWithSomeShadowing`.
std::string_view module_resolve_mode_name(ModuleResolveMode mode);
inline void debug(yarl::ast::DebugWriter& w, ModuleResolveMode mode) { w.raw(module_resolve_mode_name(mode)); }

struct ModuleResolveModeIngredientData {
    ResolverEnvironment environment;
    ModuleResolveMode mode;
    bool operator==(const ModuleResolveModeIngredientData&) const = default;
};
// The key of the dynamic search paths: one per environment and mode.
YARL_INTERNED(ModuleResolveModeIngredient, ModuleResolveModeIngredientData, "ModuleResolveModeIngredient", environment, mode);

}  // namespace zu::resolver
