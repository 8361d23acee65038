// The public surface a stub declares: its top-level names with their kinds, the parameters of
// its functions and the members of its classes, read from the stub's syntax tree. Names
// beginning with "_" are not public. Both branches of an `if` count (stubs gate on
// `sys.version_info`). Imports re-export only in the `import a as a` and `from m import x as x`
// forms and as `from m import *`; those are returned unresolved.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::typeshed {

enum class NameKind : uint8_t { Function, Class, Constant, Module };
std::string_view name_kind_text(NameKind kind);

// How a parameter takes its argument.
enum class ParamKind : uint8_t { PositionalOnly, PositionalOrKeyword, VarPositional, KeywordOnly, VarKeyword };
std::string_view param_kind_text(ParamKind kind);

struct StubParam {
    std::string name;
    ParamKind kind = ParamKind::PositionalOrKeyword;
    bool has_default = false;
    bool operator==(const StubParam&) const = default;
};
// One signature in parameter order; a method's receiver (`self`, `cls`) is not in it.
using StubSignature = std::vector<StubParam>;
// "(a, /, b=..., *args, c, **kw)"
std::string signature_text(const StubSignature& signature);

// A member of a class: a method (Function), a nested class (Class) or an attribute (Constant,
// properties included).
struct StubMember {
    NameKind kind = NameKind::Constant;
    bool on_class = false;                  // a classmethod, staticmethod or `ClassVar` attribute
    std::vector<StubSignature> signatures;  // a method's overloads in order
};

struct StubName {
    NameKind kind = NameKind::Constant;
    // A re-export: the module it comes from (relative modules start with "."); for `X = Y`, the
    // local name it aliases. Resolved by `resolve_surfaces`.
    std::optional<std::string> from_module;
    std::optional<std::string> alias_of;
    std::string original;  // the name in `from_module`
    std::vector<StubSignature> signatures;     // a function's overloads
    std::map<std::string, StubMember> members;  // a class's own public members
    // A class's bases as written, without their subscripts ("Sequence", "typing.Mapping").
    std::vector<std::string> bases;
};

struct StubSurface {
    std::map<std::string, StubName> names;
    std::vector<std::string> star_imports;  // modules imported with `*`
    std::vector<std::string> errors;        // syntax errors, "line:column: message"
    // What the bases of classes may name: every class the stub defines (private ones too) and
    // every imported name (local name → module, name there; a whole module has an empty name).
    std::map<std::string, StubName> classes;
    std::map<std::string, std::pair<std::string, std::string>> imports;
};

// Reads a stub's surface; a stub that does not parse gives its errors.
StubSurface read_stub_surface(std::string_view source);

// A name of a module's resolved surface: its kind and, for functions and classes, what the
// stub that defines it declares. A class's members include those it inherits from the bases
// the stubs define (its own first, then each base's in order).
struct ResolvedName {
    NameKind kind = NameKind::Constant;
    std::vector<StubSignature> signatures;
    std::map<std::string, StubMember> members;
};

// The resolved surface of each module (dotted name → name → what it is), from the stubs of a
// tree: `stubs` maps module names to their sources ("os.path" → the text of os/path.pyi).
// Re-exports take what they name; a name that names nothing known stays a constant.
using ResolvedSurfaces = std::map<std::string, std::map<std::string, ResolvedName>>;
ResolvedSurfaces resolve_surfaces(const std::map<std::string, std::string>& stubs,
                                  const std::map<std::string, bool>& is_package);

}  // namespace orvik::typeshed
