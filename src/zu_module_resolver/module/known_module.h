// The modules the checker treats specially (`typing`, `builtins`, `dataclasses`, ...), and the
// rule that decides when a resolved module is one of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "yarl_python_ast/debug_writer.h"
#include "zu_module_resolver/module_name/module_name.h"

namespace zu::resolver {

class SearchPath;

enum class KnownModule : uint8_t {
#define KNOWN_MODULE(variant, name, group) variant,
#include "zu_module_resolver/module/known_modules.def"
#undef KNOWN_MODULE
};
inline constexpr size_t kKnownModuleCount = 47;

// The variant's name: "Builtins", "CollectionsAbc".
std::string_view known_module_debug_name(KnownModule module);
// The module's dotted name as text: "collections.abc".
std::string_view known_module_text(KnownModule module);
// The module's name.
ModuleName known_module_name(KnownModule module);
// Whether the module counts only when found on a standard-library path (else only on an extra,
// site-packages or editable path).
bool known_module_is_standard_library(KnownModule module);
// The known module that `name` found on `path` is, if any ("_struct" is `Struct` too).
std::optional<KnownModule> known_module_from_search_path_and_name(const SearchPath& path, const ModuleName& name);

inline void debug(yarl::ast::DebugWriter& w, KnownModule module) { w.raw(known_module_debug_name(module)); }

}  // namespace zu::resolver
