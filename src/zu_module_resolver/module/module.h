// A resolved module: a file module (a module file or a package's `__init__` file, found on a
// search path) or a namespace package (a name only). Both forms are interned with the
// environment they were resolved in, so `Module` is a small value compared by identity.
#pragma once

#include <cstdint>
#include <optional>

#include "yarl_db/files/file.h"
#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_environment.h"
#include "zu_module_resolver/environment/search_path.h"
#include "zu_module_resolver/module/known_module.h"
#include "zu_module_resolver/module_name/module_name.h"

namespace zu::resolver {

using yarl::db::File;

enum class ModuleKind : uint8_t {
    // A single module file.
    Module = 0,
    // A package: regular (with an `__init__` file) or namespace.
    Package = 1,
};
std::string_view module_kind_name(ModuleKind kind);
inline void debug(yarl::ast::DebugWriter& w, ModuleKind kind) { w.raw(module_kind_name(kind)); }

struct FileModuleData {
    ModuleName name;
    ModuleKind kind;
    SearchPath search_path;
    File file;
    ResolverEnvironment environment;
    std::optional<KnownModule> known;
    bool operator==(const FileModuleData&) const = default;
};
YARL_INTERNED(FileModule, FileModuleData, "FileModule", name, kind, search_path, file, environment, known);

struct NamespacePackageData {
    ModuleName name;
    ResolverEnvironment environment;
    bool operator==(const NamespacePackageData&) const = default;
};
YARL_INTERNED(NamespacePackage, NamespacePackageData, "NamespacePackage", name, environment);

// Interns the file module, its `known` tag decided by its search path and name.
FileModule make_file_module(yarl::query::Database& db, File file, ResolverEnvironment environment, ModuleName name,
                            ModuleKind kind, SearchPath search_path);
NamespacePackage make_namespace_package(yarl::query::Database& db, ResolverEnvironment environment, ModuleName name);

class Module {
public:
    enum class Tag : uint8_t { File = 0, Namespace = 1 };

    Module(FileModule module) : tag_(Tag::File), id_(module.id()) {}              // NOLINT: a module
    Module(NamespacePackage package) : tag_(Tag::Namespace), id_(package.id()) {}  // NOLINT: a module

    Tag tag() const { return tag_; }
    std::optional<FileModule> as_file_module() const {
        return tag_ == Tag::File ? std::optional(FileModule::from_id(id_)) : std::nullopt;
    }
    std::optional<NamespacePackage> as_namespace_package() const {
        return tag_ == Tag::Namespace ? std::optional(NamespacePackage::from_id(id_)) : std::nullopt;
    }

    const ModuleName& name(yarl::query::Database& db) const;
    // `Package` for a namespace package.
    ModuleKind kind(yarl::query::Database& db) const;
    bool is_package(yarl::query::Database& db) const { return kind(db) == ModuleKind::Package; }
    // None for a namespace package.
    std::optional<File> file(yarl::query::Database& db) const;
    // None for a namespace package.
    const SearchPath* search_path(yarl::query::Database& db) const;
    // None for a namespace package.
    std::optional<KnownModule> known(yarl::query::Database& db) const;
    bool is_known(yarl::query::Database& db, KnownModule module) const { return known(db) == module; }
    ResolverEnvironment environment(yarl::query::Database& db) const;

    yarl::query::Id id() const { return id_; }
    bool operator==(const Module& other) const { return tag_ == other.tag_ && id_ == other.id_; }
    void hash_into(yarl::query::Hasher& h) const {
        h.write_u64(uint64_t(tag_));
        h.write_u64(id_.as_u64());
    }

private:
    Tag tag_;
    yarl::query::Id id_;
};

// With a database attached: `Module { name: .., kind: .., file: .., search_path: .., known: .. }`;
// otherwise `Module(Id(3))`.
void debug(yarl::ast::DebugWriter& w, const Module& module);

}  // namespace zu::resolver
