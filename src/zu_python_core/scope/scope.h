// Scopes of a file: the record of each scope, the kinds of scope-creating node, the scope
// kinds the use-def builder is made with, the tracked `ScopeId`, and the key of an
// enclosing-scope snapshot.
#pragma once

#include <cstdint>
#include <string_view>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_query/yarl_query.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/program_file/program_file.h"

namespace zu::core {

// The kind of node that opens a scope.
enum class NodeScopeKind : uint32_t {
    Module = 0,
    Class = 1,
    ClassTypeParams = 2,
    Function = 3,
    FunctionTypeParams = 4,
    TypeAliasTypeParams = 5,
    TypeAlias = 6,
    Lambda = 7,
    ListComp = 8,
    SetComp = 9,
    DictComp = 10,
    Generator = 11,
};

// The kind of scope the use-def builder of a scope is made for.
enum class ScopeKind : uint8_t { Module = 0, TypeParams = 1, Class = 2, Function = 3, Lambda = 4, Comprehension = 5, TypeAlias = 6 };

enum class ScopeLaziness : uint8_t { Lazy = 0, Eager = 1 };

ScopeKind scope_kind_of(NodeScopeKind kind);
// `Function`, `Lambda` and `TypeAlias` scopes run after their enclosing scope has moved on.
inline bool is_lazy_scope_kind(ScopeKind kind) {
    return kind == ScopeKind::Function || kind == ScopeKind::Lambda || kind == ScopeKind::TypeAlias;
}
// Type-parameter scopes and `type` values: the scopes through which a class body stays visible.
inline bool is_annotation_scope(NodeScopeKind kind) {
    return kind == NodeScopeKind::ClassTypeParams || kind == NodeScopeKind::FunctionTypeParams ||
           kind == NodeScopeKind::TypeAliasTypeParams || kind == NodeScopeKind::TypeAlias;
}
std::string_view node_scope_kind_name(NodeScopeKind kind);

// The scope-creating node: its kind and its `NodeIndex` (nothing for the module).
struct NodeScopeKey {
    NodeScopeKind kind = NodeScopeKind::Module;
    uint32_t node_index = 0;  // the raw index; 0 for the module
    constexpr auto operator<=>(const NodeScopeKey&) const = default;
};

// A half-open range of scope ids.
struct FileScopeRange {
    FileScopeId start;
    FileScopeId end;
    bool contains(FileScopeId id) const { return start <= id && id < end; }
    bool operator==(const FileScopeRange&) const = default;
};

struct Scope {
    FileScopeId parent;  // none only for the module scope
    NodeScopeKey node;
    FileScopeRange descendants;

    NodeScopeKind node_kind() const { return node.kind; }
    ScopeKind kind() const { return scope_kind_of(node.kind); }
    bool is_lazy() const { return is_lazy_scope_kind(kind()); }
    bool is_eager() const { return !is_lazy(); }
    bool operator==(const Scope&) const = default;
};

// The key of a snapshot that a closed nested scope took of a place of an enclosing scope;
// ordered field by field.
struct EnclosingSnapshotKey {
    FileScopeId enclosing_scope;
    ScopedPlaceId enclosing_place;
    FileScopeId nested_scope;
    ScopeLaziness nested_laziness = ScopeLaziness::Lazy;
    constexpr auto operator<=>(const EnclosingSnapshotKey&) const = default;
};

// The tracked record of one scope.
struct ScopeIdData {
    ProgramFile program_file;
    FileScopeId file_scope_id;
    bool operator==(const ScopeIdData&) const = default;
    auto identity() const { return std::tuple(program_file, file_scope_id); }
};
YARL_TRACKED(ScopeId, ScopeIdData, "ScopeId", program_file, file_scope_id);

// The fields of a scope id, read without recording a dependency.
const ScopeIdData& scope_id_data(yarl::query::Database& db, ScopeId scope);

void debug(yarl::ast::DebugWriter& w, const Scope& scope);

}  // namespace zu::core
