// `Definition`: one definition of a place in a scope, tracked by its scope and place (its
// kind is a tracked field: a re-run that gives the same definition another kind changes only
// that field).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/definition/definition_kind.h"
#include "zu_python_core/scope/scope.h"

namespace zu::core {

// The place a definition binds or declares.
struct DefinitionPlaceInfo {
    ScopedPlaceId place;
    bool is_reexported = false;

    static DefinitionPlaceInfo symbol(ScopedSymbolId id, bool is_reexported = false) {
        return {ScopedPlaceId::symbol(id), is_reexported};
    }
    static DefinitionPlaceInfo member(ScopedMemberId id) { return {ScopedPlaceId::member(id), false}; }
    bool operator==(const DefinitionPlaceInfo&) const = default;
    void hash_into(yarl::query::Hasher& h) const {
        place.hash_into(h);
        h.write_u64(is_reexported);
    }
};
// `Symbol { id: ScopedSymbolId(2), is_reexported: true }`, `Member { id: ScopedMemberId(0), ... }`.
void debug(yarl::ast::DebugWriter& w, const DefinitionPlaceInfo& info);

struct DefinitionData {
    ScopeId scope_id;
    DefinitionPlaceInfo place_info;
    DefinitionKind kind;
    bool operator==(const DefinitionData&) const = default;
    auto identity() const { return std::tuple(scope_id, place_info); }
};
YARL_TRACKED(Definition, DefinitionData, "Definition", scope_id, place_info, kind);

inline DefinitionRef ref_of(Definition d) { return DefinitionRef{d.id()}; }
inline Definition record_of(DefinitionRef r) { return Definition::from_id(r.id); }

// `Definition { id: Id(3), scope_id: ..., place_info: ..., kind: ... }` while a database is
// attached, `Definition(Id(3))` otherwise.
void debug(yarl::ast::DebugWriter& w, const Definition& definition);

// The scope and place, read without a dependency.
ScopeId definition_scope(yarl::query::Database& db, Definition definition);
ScopedPlaceId definition_place(yarl::query::Database& db, Definition definition);
ProgramFile definition_program_file(yarl::query::Database& db, Definition definition);
PythonFile definition_python_file(yarl::query::Database& db, Definition definition);
File definition_file(yarl::query::Database& db, Definition definition);
Program definition_program(yarl::query::Database& db, Definition definition);
// The range of the bound name and of the whole construct, in the definition's file (a tracked
// read of the kind).
std::pair<File, yarl::TextRange> definition_file_range(yarl::query::Database& db, Definition definition,
                                                       const yarl::db::ParsedModuleRef& module);
std::pair<File, yarl::TextRange> definition_full_file_range(yarl::query::Database& db, Definition definition,
                                                            const yarl::db::ParsedModuleRef& module);
// The defined name of a function, class, `type` statement or assignment to a plain name; none
// for every other kind.
std::optional<std::string> definition_name(yarl::query::Database& db, Definition definition,
                                           const yarl::db::ParsedModuleRef& module);

}  // namespace zu::core
