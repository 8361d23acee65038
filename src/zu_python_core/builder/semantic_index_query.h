// The queries through which the checker reads a file's semantic index: the index itself, one
// scope's place table and use-def map, and the file's module scope.
#pragma once

#include <memory>
#include <string_view>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/lib/semantic_index.h"
#include "zu_python_core/program_file/program_file.h"
#include "zu_python_core/scope/scope.h"

namespace zu::core {

// The index of one program file: the one place where its syntax tree is walked for the index.
// Every re-run counts as a change; the per-scope queries below compare their parts by value.
struct SemanticIndexQuery {
    using Key = ProgramFile;
    using Value = SemanticIndex;
    static constexpr std::string_view kDebugName = "zu_python_core::semantic_index";
    static Value execute(yarl::query::Database& db, ProgramFile file);
};

// One scope's table, shared with the index; an equal table after a re-run keeps its revision.
struct PlaceTableQuery {
    using Key = ScopeId;
    using Value = std::shared_ptr<const PlaceTable>;
    static constexpr std::string_view kDebugName = "zu_python_core::place_table";
    static Value execute(yarl::query::Database& db, ScopeId scope);
    static bool eq(const Value& a, const Value& b) { return *a == *b; }
};

// One scope's use-def map, shared with the index; compared by value like the table.
struct UseDefMapQuery {
    using Key = ScopeId;
    using Value = std::shared_ptr<const UseDefMap>;
    static constexpr std::string_view kDebugName = "zu_python_core::use_def_map";
    static Value execute(yarl::query::Database& db, ScopeId scope);
    static bool eq(const Value& a, const Value& b) { return *a == *b; }
};

// The module scope of a file: the first scope of its index.
struct GlobalScopeQuery {
    using Key = ProgramFile;
    using Value = ScopeId;
    static constexpr std::string_view kDebugName = "zu_python_core::global_scope";
    static Value execute(yarl::query::Database& db, ProgramFile file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

const SemanticIndex& semantic_index(yarl::query::Database& db, ProgramFile file);
std::shared_ptr<const PlaceTable> place_table(yarl::query::Database& db, ScopeId scope);
std::shared_ptr<const UseDefMap> use_def_map(yarl::query::Database& db, ScopeId scope);
ScopeId global_scope(yarl::query::Database& db, ProgramFile file);

}  // namespace zu::core
