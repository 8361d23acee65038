#include "zu_python_core/definition/definition.h"

#include "orvik_platform/panic.h"

namespace zu::core {

void debug(yarl::ast::DebugWriter& w, const DefinitionPlaceInfo& info) {
    w.begin_struct(info.place.is_symbol() ? "Symbol" : "Member");
    w.field("id");
    if (info.place.is_symbol()) {
        debug(w, info.place.as_symbol());
    } else {
        debug(w, info.place.as_member());
    }
    w.field("is_reexported");
    w.boolean(info.is_reexported);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const Definition& definition) {
    yarl::query::Database* db = yarl::query::Database::attached();
    if (!db) {
        yarl::query::detail::debug_raw(w, Definition::kDebugName, definition);
        return;
    }
    const DefinitionData& d = yarl::query::detail::peek_data(*db, definition);
    w.begin_struct(Definition::kDebugName);
    w.field("id");
    w.begin_tuple("Id");
    w.item();
    w.unsigned_int(definition.id().as_u64());
    w.end_tuple();
    w.field("scope_id");
    yarl::query::debug_value(w, d.scope_id);
    w.field("place_info");
    debug(w, d.place_info);
    w.field("kind");
    debug(w, d.kind);
    w.end_struct();
}

ScopeId definition_scope(yarl::query::Database& db, Definition definition) {
    return yarl::query::detail::peek_data(db, definition).scope_id;
}

ScopedPlaceId definition_place(yarl::query::Database& db, Definition definition) {
    return yarl::query::detail::peek_data(db, definition).place_info.place;
}

ProgramFile definition_program_file(yarl::query::Database& db, Definition definition) {
    return scope_id_data(db, definition_scope(db, definition)).program_file;
}

PythonFile definition_python_file(yarl::query::Database& db, Definition definition) {
    return definition_program_file(db, definition).python_file(db);
}

File definition_file(yarl::query::Database& db, Definition definition) {
    return definition_python_file(db, definition).file(db);
}

Program definition_program(yarl::query::Database& db, Definition definition) {
    return definition_program_file(db, definition).program(db);
}

std::pair<File, yarl::TextRange> definition_file_range(yarl::query::Database& db, Definition definition,
                                                       const yarl::db::ParsedModuleRef& module) {
    return {definition_file(db, definition), definition.kind(db).target_range(module)};
}

std::pair<File, yarl::TextRange> definition_full_file_range(yarl::query::Database& db, Definition definition,
                                                            const yarl::db::ParsedModuleRef& module) {
    return {definition_file(db, definition), definition.kind(db).full_range(module)};
}

std::optional<std::string> definition_name(yarl::query::Database& db, Definition definition,
                                           const yarl::db::ParsedModuleRef& module) {
    using T = DefinitionKindTag;
    const DefinitionKind& kind = definition.kind(db);
    switch (kind.tag()) {
        case T::Function: return std::string(kind.get<T::Function>().function(module).name.id.as_str());
        case T::Class: return std::string(kind.get<T::Class>().get<yarl::ast::StmtClassDef>(module).name.id.as_str());
        case T::TypeAlias: {
            const auto& node = kind.get<T::TypeAlias>().get<yarl::ast::StmtTypeAlias>(module);
            const auto* name = node.name.dyn<yarl::ast::ExprName>();
            if (!name) orvik::platform::panic("type alias name should be a NameExpr");
            return std::string(name->id.as_str());
        }
        case T::Assignment: {
            const yarl::ast::AnyNodeRef target = kind.get<T::Assignment>().target.any(module);
            const auto k = uint8_t(target.kind());
            if (k < uint8_t(yarl::ast::NodeKind::ExprBoolOp) || k > uint8_t(yarl::ast::NodeKind::ExprIpyEscapeCommand)) {
                ast_indices_changed();
            }
            if (const auto* name = target.dyn<yarl::ast::ExprName>()) return std::string(name->id.as_str());
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

}  // namespace zu::core
