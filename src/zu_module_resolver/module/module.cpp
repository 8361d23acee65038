#include "zu_module_resolver/module/module.h"

#include <fmt/format.h>

namespace zu::resolver {

std::string_view module_kind_name(ModuleKind kind) { return kind == ModuleKind::Module ? "Module" : "Package"; }

FileModule make_file_module(yarl::query::Database& db, File file, ResolverEnvironment environment, ModuleName name,
                            ModuleKind kind, SearchPath search_path) {
    std::optional<KnownModule> known = known_module_from_search_path_and_name(search_path, name);
    return FileModule::intern(db, FileModuleData{std::move(name), kind, std::move(search_path), file, environment, known});
}

NamespacePackage make_namespace_package(yarl::query::Database& db, ResolverEnvironment environment, ModuleName name) {
    return NamespacePackage::intern(db, NamespacePackageData{std::move(name), environment});
}

const ModuleName& Module::name(yarl::query::Database& db) const {
    if (tag_ == Tag::File) return FileModule::from_id(id_).name(db);
    return NamespacePackage::from_id(id_).name(db);
}

ModuleKind Module::kind(yarl::query::Database& db) const {
    if (tag_ == Tag::File) return FileModule::from_id(id_).kind(db);
    return ModuleKind::Package;
}

std::optional<File> Module::file(yarl::query::Database& db) const {
    if (tag_ == Tag::File) return FileModule::from_id(id_).file(db);
    return std::nullopt;
}

const SearchPath* Module::search_path(yarl::query::Database& db) const {
    if (tag_ == Tag::File) return &FileModule::from_id(id_).search_path(db);
    return nullptr;
}

std::optional<KnownModule> Module::known(yarl::query::Database& db) const {
    if (tag_ == Tag::File) return FileModule::from_id(id_).known(db);
    return std::nullopt;
}

ResolverEnvironment Module::environment(yarl::query::Database& db) const {
    if (tag_ == Tag::File) return FileModule::from_id(id_).environment(db);
    return NamespacePackage::from_id(id_).environment(db);
}

void debug(yarl::ast::DebugWriter& w, const Module& module) {
    yarl::query::Database* db = yarl::query::Database::attached();
    if (!db) {
        w.raw(fmt::format("Module(Id({}))", module.id().index));
        return;
    }
    w.begin_struct("Module");
    w.field("name");
    debug(w, module.name(*db));
    w.field("kind");
    debug(w, module.kind(*db));
    w.field("file");
    yarl::query::debug_value(w, module.file(*db));
    w.field("search_path");
    if (const SearchPath* path = module.search_path(*db)) {
        w.begin_tuple("Some");
        w.item();
        debug(w, *path);
        w.end_tuple();
    } else {
        w.raw("None");
    }
    w.field("known");
    yarl::query::debug_value(w, module.known(*db));
    w.end_struct();
}

}  // namespace zu::resolver
