// The public surface a stub declares: its top-level names with their kinds, read from the
// stub's syntax tree. Names beginning with "_" are not public. Both branches of an `if` count
// (stubs gate on `sys.version_info`). Imports re-export only in the `import a as a` and
// `from m import x as x` forms and as `from m import *`; those are returned unresolved.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::typeshed {

enum class NameKind : uint8_t { Function, Class, Constant, Module };
std::string_view name_kind_text(NameKind kind);

struct StubName {
    NameKind kind = NameKind::Constant;
    // A re-export: the module it comes from (relative modules start with "."); for `X = Y`, the
    // local name it aliases. Resolved by `resolve_surfaces`.
    std::optional<std::string> from_module;
    std::optional<std::string> alias_of;
    std::string original;  // the name in `from_module`
};

struct StubSurface {
    std::map<std::string, StubName> names;
    std::vector<std::string> star_imports;  // modules imported with `*`
    std::vector<std::string> errors;        // syntax errors, "line:column: message"
};

// Reads a stub's surface; a stub that does not parse gives its errors.
StubSurface read_stub_surface(std::string_view source);

// The resolved surface of each module (dotted name → name → kind), from the stubs of a tree:
// `stubs` maps module names to their sources ("os.path" → the text of os/path.pyi). Re-exports
// take the kind of what they name; a name that names nothing known stays a constant.
using ResolvedSurfaces = std::map<std::string, std::map<std::string, NameKind>>;
ResolvedSurfaces resolve_surfaces(const std::map<std::string, std::string>& stubs,
                                  const std::map<std::string, bool>& is_package);

}  // namespace orvik::typeshed
