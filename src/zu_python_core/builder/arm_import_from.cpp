// `from m import a, b as c, *`. In a package's `__init__`, an import from one of its own
// submodules also binds the submodule's name (once per file); a star import binds every name
// the module exports, each under the placeholder predicate that the module really defines it.
#include "zu_module_resolver/module_name/module_name.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/star_import.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_import_from(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    using zu::resolver::ModuleName;
    const auto* import = stmt.as<ast::StmtImportFrom>();
    record_possible_exception(builder);

    std::optional<std::string_view> module_text;
    if (import->module) module_text = import->module->id.as_str();
    bool own_package = false;
    yarl::db::File file = program_file_file(builder.db(), builder.file());
    if (yarl::db::is_package_init(builder.db(), file)) {
        zu::resolver::ImportOrigin origin = import_origin(builder);
        auto resolved = ModuleName::from_relative_import(builder.db(), origin, module_text, import->level);
        auto own = ModuleName::from_relative_import(builder.db(), origin, std::nullopt, 1);
        if (resolved && own) {
            own_package = *resolved == *own;
            if (import->module) {
                if (std::optional<ModuleName> rest = resolved->relative_to(*own)) {
                    std::string first(rest->first_component());
                    if (!builder.seen_submodule_imports.contains(first) && builder.is_module_scope()) {
                        builder.seen_submodule_imports.insert(first);
                        bool bound_by_alias = false;
                        for (const ast::Alias& alias : import->names) {
                            if (alias.name.id == "*") continue;
                            std::string_view bound = alias.asname ? alias.asname->id.as_str() : alias.name.id.as_str();
                            if (bound == first) bound_by_alias = true;
                        }
                        if (!bound_by_alias) {
                            size_t module_index = import->level >= 1 ? import->level - 1 : own->component_count();
                            ScopedSymbolId symbol = builder.add_symbol(first);
                            builder.add_definition(ScopedPlaceId::symbol(symbol),
                                                   DefinitionNodeRef{ImportFromSubmoduleSite{import, module_index}});
                        }
                    }
                }
            }
        }
    }

    bool star_seen = false;
    for (uint32_t i = 0; i < import->names.size(); ++i) {
        const ast::Alias& alias = import->names[i];
        record_possible_exception(builder);
        if (alias.name.id == "*") {
            bind_star_import(builder, *import, alias, !star_seen);
            star_seen = true;
            continue;
        }
        std::string_view bound = alias.name.id.as_str();
        bool is_reexported = own_package;
        if (alias.asname) {
            builder.expression_scopes.emplace_back(node_index_of(*alias.asname), builder.current_scope());
            bound = alias.asname->id.as_str();
            is_reexported = bound == alias.name.id.as_str();
        }
        if (!import->is_lazy && module_text == std::string_view("__future__") && alias.name.id == "annotations") {
            builder.has_future_annotations = true;
        }
        ScopedSymbolId symbol = builder.add_symbol(bound);
        builder.add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{ImportFromSite{import, i, is_reexported}});
    }
}

}  // namespace zu::core
