#include "zu_python_core/builder/scope_declarations.h"

#include <string>

#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/syntax_checks.h"
#include "zu_python_core/symbol/symbol.h"

namespace zu::core {

void declare_scope_names(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt, yarl::ast::Span<yarl::ast::Identifier> names,
                         bool is_global) {
    using yarl::parser::SemanticSyntaxErrorKind;
    using yarl::parser::SemanticSyntaxErrorTag;
    for (const yarl::ast::Identifier& identifier : names) {
        builder.expression_scopes.emplace_back(node_index_of(identifier), builder.current_scope());
        std::string name(identifier.id.as_str());
        ScopedSymbolId symbol = builder.add_symbol(name);
        uint8_t flags = builder.current_place_table().symbol(symbol).flags;
        bool is_parameter = flags & SymbolFlags::PARAMETER;
        bool used_before = (flags & (SymbolFlags::BOUND | SymbolFlags::DECLARED)) != 0 ? !is_parameter
                                                                                     : (flags & SymbolFlags::USED) && !is_parameter;
        if (used_before) {
            report_semantic_syntax_error(
                builder,
                SemanticSyntaxErrorKind::with_name(is_global ? SemanticSyntaxErrorTag::NameUsedBeforeGlobal
                                                             : SemanticSyntaxErrorTag::NameUsedBeforeNonlocal,
                                                   name),
                identifier.range());
        }
        uint8_t other = is_global ? SymbolFlags::MARKED_NONLOCAL : SymbolFlags::MARKED_GLOBAL;
        uint8_t same = is_global ? SymbolFlags::MARKED_GLOBAL : SymbolFlags::MARKED_NONLOCAL;
        if (flags & other) {
            report_semantic_syntax_error(builder, SemanticSyntaxErrorKind::with_name(SemanticSyntaxErrorTag::NonlocalAndGlobal, name),
                                         identifier.range());
            continue;
        }
        if ((flags & same) || builder.is_module_scope()) continue;
        builder.current_place_table().symbol_mut(symbol).flags |= same;
        builder.current_scope_info().declared_names[name] = stmt.range();
    }
}

}  // namespace zu::core
