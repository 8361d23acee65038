// A module name: dotted identifiers, none of them a keyword ("os.path"). Every `ModuleName` has
// been validated, so holders never test its text again.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_query/hash.h"
#include "zu_module_resolver/environment/search_path_kind.h"

namespace yarl::query {
class Database;
}

namespace zu::resolver {

class ImportOrigin;

// Why the module part of an import names no module.
enum class ImportModuleNameError : uint8_t {
    // The text after the dots is not a valid name, or an absolute import has no module text.
    InvalidName = 0,
    // The importing file is not a module on any search path: leading dots count from nothing.
    ImportingFileNotAModule = 1,
    // More leading dots than the importing module has enclosing packages.
    BeyondTopLevel = 2,
};
std::string_view import_module_name_error_name(ImportModuleNameError error);

// Whether `text` is a module name: not empty, every piece between dots an identifier that is not
// a keyword.
bool is_valid_module_name(std::string_view text);

class ModuleName {
public:
    // The name when `text` is one.
    static std::optional<ModuleName> parse(std::string_view text);
    // The components joined with "."; none for no components or one that is not an identifier.
    static std::optional<ModuleName> from_components(std::span<const std::string_view> components);
    // `text` validated as a whole name (it may hold dots), below `parent` when one is given.
    static std::optional<ModuleName> with_parent(const std::optional<ModuleName>& parent, std::string_view text);
    // The absolute name that the module part of an import in the origin's file denotes: `level`
    // leading dots, then `tail` (absent when nothing follows the dots). Level 0 is `tail` itself.
    static std::expected<ModuleName, ImportModuleNameError> from_relative_import(yarl::query::Database& db,
                                                                                 const ImportOrigin& origin,
                                                                                 std::optional<std::string_view> tail,
                                                                                 uint32_t level);
    // The name of a module whose file or directory lies at `path` below a search path of `kind`
    // ("os/path.pyi" is `os.path`, "foo-stubs/bar.pyi" is `foo.bar` below non-stub paths).
    static std::optional<ModuleName> from_relative_path(SearchPathKind kind, std::string_view path);

    // A name made from text the caller knows to be valid (table entries); checked in debug builds.
    static ModuleName from_static(std::string_view text);

    const std::string& as_str() const { return text_; }
    std::vector<std::string_view> components() const;
    size_t component_count() const;
    std::string_view first_component() const;
    std::string_view last_component() const;
    // "os" of "os.path"; none for a one-component name.
    std::optional<ModuleName> parent() const;
    // "b.c" of "a.b.c" relative to "a"; none unless `ancestor` is a proper dotted prefix.
    std::optional<ModuleName> relative_to(const ModuleName& ancestor) const;
    // This name, ".", then `tail` validated as a whole name.
    std::optional<ModuleName> join(std::string_view tail) const { return with_parent(*this, tail); }
    // This name, ".", then `other`.
    ModuleName joined(const ModuleName& other) const;
    void append(const ModuleName& other);
    // Appends one component the caller has validated (a component of another name).
    void append_component(std::string_view component);

    bool operator==(const ModuleName&) const = default;
    auto operator<=>(const ModuleName&) const = default;
    void hash_into(yarl::query::Hasher& h) const { h.write_bytes(text_); }

private:
    explicit ModuleName(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// `ModuleName("os.path")`.
void debug(yarl::ast::DebugWriter& w, const ModuleName& name);

}  // namespace zu::resolver

template <>
struct std::hash<zu::resolver::ModuleName> {
    size_t operator()(const zu::resolver::ModuleName& name) const { return std::hash<std::string>()(name.as_str()); }
};
