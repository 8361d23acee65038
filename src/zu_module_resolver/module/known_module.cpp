#include "zu_module_resolver/module/known_module.h"

#include <array>

#include "orvik_platform/panic.h"
#include "zu_module_resolver/environment/search_path.h"

namespace zu::resolver {

namespace detail_known_module {

struct Row {
    std::string_view debug_name;
    std::string_view name;
    bool standard_library;
};

constexpr bool S = true;
constexpr bool T = false;
constexpr std::array<Row, kKnownModuleCount> kRows = {{
#define KNOWN_MODULE(variant, name, group) {#variant, name, group},
#include "zu_module_resolver/module/known_modules.def"
#undef KNOWN_MODULE
}};

// The row whose name is `text`, compared by length first.
std::optional<KnownModule> by_name(std::string_view text) {
    if (text.size() < 2 || text.size() > 33) return std::nullopt;
    if (text == "_struct") return KnownModule::Struct;
    for (size_t i = 0; i < kRows.size(); ++i)
        if (kRows[i].name.size() == text.size() && kRows[i].name == text) return KnownModule(i);
    return std::nullopt;
}

}  // namespace detail_known_module

std::string_view known_module_debug_name(KnownModule module) { return detail_known_module::kRows[size_t(module)].debug_name; }

std::string_view known_module_text(KnownModule module) { return detail_known_module::kRows[size_t(module)].name; }

ModuleName known_module_name(KnownModule module) {
    const std::string_view text = known_module_text(module);
    std::optional<ModuleName> name = ModuleName::parse(text);
    if (!name) orvik::platform::panic(std::string(text) + " should be a valid module name!");
    return std::move(*name);
}

bool known_module_is_standard_library(KnownModule module) { return detail_known_module::kRows[size_t(module)].standard_library; }

std::optional<KnownModule> known_module_from_search_path_and_name(const SearchPath& path, const ModuleName& name) {
    const std::optional<KnownModule> found = detail_known_module::by_name(name.as_str());
    if (!found) return std::nullopt;
    const SearchPathKind kind = path.kind();
    if (known_module_is_standard_library(*found)) {
        if (is_standard_library_kind(kind)) return found;
        return std::nullopt;
    }
    if (kind == SearchPathKind::Extra || kind == SearchPathKind::SitePackages || kind == SearchPathKind::Editable) return found;
    return std::nullopt;
}

}  // namespace zu::resolver
