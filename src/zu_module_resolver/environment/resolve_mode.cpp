#include "zu_module_resolver/environment/resolve_mode.h"

namespace zu::resolver {

std::string_view module_resolve_mode_text(ModuleResolveMode mode) {
    switch (mode) {
        case ModuleResolveMode::Typing: return "typing mode";
        case ModuleResolveMode::Runtime: return "runtime mode";
        case ModuleResolveMode::RuntimeWithSomeShadowing: return "runtime mode with some shadowing allowed";
    }
    return "?";
}

std::string_view module_resolve_mode_name(ModuleResolveMode mode) {
    switch (mode) {
        case ModuleResolveMode::Typing: return "Typing";
        case ModuleResolveMode::Runtime: return "Runtime";
        case ModuleResolveMode::RuntimeWithSomeShadowing: return "RuntimeWithSomeShadowing";
    }
    return "?";
}

}  // namespace zu::resolver
