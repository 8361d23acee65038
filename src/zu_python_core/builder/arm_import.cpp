// `import a.b.c` binds `a`; `import a.b as c` binds `c`. Every valid module name and its
// ancestors join the file's imported modules.
#include "zu_module_resolver/module_name/module_name.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_import(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* import = stmt.as<ast::StmtImport>();
    for (uint32_t i = 0; i < import->names.size(); ++i) {
        const ast::Alias& alias = import->names[i];
        record_possible_exception(builder);
        std::string_view written = alias.name.id.as_str();
        for (std::optional<zu::resolver::ModuleName> name = zu::resolver::ModuleName::parse(written); name; name = name->parent()) {
            builder.imported_modules.insert(*name);
        }
        std::string_view bound = written.substr(0, written.find('.'));
        bool is_reexported = false;
        if (alias.asname) {
            builder.expression_scopes.emplace_back(node_index_of(*alias.asname), builder.current_scope());
            bound = alias.asname->id.as_str();
            is_reexported = bound == written;
        }
        ScopedSymbolId symbol = builder.add_symbol(bound);
        builder.add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{ImportSite{import, i, is_reexported}});
    }
}

}  // namespace zu::core
