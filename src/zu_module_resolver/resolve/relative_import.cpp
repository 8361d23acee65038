// The absolute name of an import's module part, counted from the importing file's module.
#include "zu_module_resolver/environment/resolver_file.h"
#include "zu_module_resolver/module_name/module_name.h"
#include "zu_module_resolver/resolve/file_to_module.h"

namespace zu::resolver {

std::expected<ModuleName, ImportModuleNameError> ModuleName::from_relative_import(yarl::query::Database& db,
                                                                                  const ImportOrigin& origin,
                                                                                  std::optional<std::string_view> tail,
                                                                                  uint32_t level) {
    if (level == 0) {
        if (!tail) return std::unexpected(ImportModuleNameError::InvalidName);
        std::optional<ModuleName> name = parse(*tail);
        if (!name) return std::unexpected(ImportModuleNameError::InvalidName);
        return std::move(*name);
    }
    const std::optional<Module> module = file_to_module(db, origin.resolver_file(db));
    if (!module) return std::unexpected(ImportModuleNameError::ImportingFileNotAModule);
    // A package's own name is the first step up.
    uint32_t steps = module->kind(db) == ModuleKind::Package ? level - 1 : level;
    ModuleName name = module->name(db);
    for (; steps > 0; --steps) {
        std::optional<ModuleName> parent = name.parent();
        if (!parent) return std::unexpected(ImportModuleNameError::BeyondTopLevel);
        name = std::move(*parent);
    }
    if (!tail) return name;
    std::optional<ModuleName> joined = name.join(*tail);
    if (!joined) return std::unexpected(ImportModuleNameError::InvalidName);
    return std::move(*joined);
}

}  // namespace zu::resolver
