// The semantic index of one file: everything the builder learned about it, frozen into
// sorted tables read by binary search. Built once per file revision (the `semantic_index`
// query), only read afterwards. Per-scope tables are indexed by `FileScopeId` position.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_parser/semantic_errors.h"
#include "zu_module_resolver/module_name/module_name.h"
#include "zu_python_core/definition/definition.h"
#include "zu_python_core/expression/expression.h"
#include "zu_python_core/place/place_table.h"
#include "zu_python_core/scope/scope.h"
#include "zu_python_core/statement/statement.h"
#include "zu_python_core/unpack/unpack.h"
#include "zu_python_core/use_def/use_def_map.h"

namespace zu::core {

// Consecutive node indices (both ends included) that lie in one scope.
struct ScopeRange {
    uint32_t start = 0;
    uint32_t end = 0;
    FileScopeId scope;
    bool operator==(const ScopeRange&) const = default;
};

// The definitions each definition-creating node made: nodes with one definition in
// `single`, the others in `multiple`; both sorted by node key.
struct DefinitionsByNode {
    std::vector<std::pair<uint32_t, Definition>> single;
    std::vector<std::pair<uint32_t, std::vector<Definition>>> multiple;

    std::span<const Definition> get(uint32_t node_key) const;
};

// What a nested scope's read of an enclosing name resolves through.
struct NestedDeclarationItem {
    const NestedDeclaration* declaration;
    bool resolves_to_global = false;
    bool not_class_local = false;
};

struct SemanticIndex {
    std::vector<std::shared_ptr<const PlaceTable>> place_tables;
    std::vector<Scope> scopes;
    std::vector<ScopeRange> scopes_by_expression;
    DefinitionsByNode definitions_by_node;
    std::unordered_map<uint32_t, Expression> standalone_expressions;
    std::vector<std::pair<uint32_t, Unpack>> unpacks;
    std::vector<std::pair<uint32_t, StatementAnchor>> statement_anchors;
    std::vector<std::pair<NodeScopeKey, FileScopeId>> scopes_by_node;
    std::vector<std::pair<uint32_t, StatementAnchor>> lambda_anchors;
    std::vector<std::pair<uint32_t, Definition>> container_use_definitions;
    std::vector<std::pair<Definition, std::vector<ContainerUse>>> container_uses;
    std::vector<ScopeId> scope_ids_by_scope;
    std::vector<std::shared_ptr<const UseDefMap>> use_def_maps;
    std::vector<std::pair<uint32_t, ScopedUseId>> use_ids_by_node;
    std::vector<zu::resolver::ModuleName> imported_modules;
    std::vector<std::pair<EnclosingSnapshotKey, uint32_t>> enclosing_snapshots;
    std::vector<yarl::parser::SemanticSyntaxError> semantic_syntax_errors;
    std::vector<uint32_t> annotation_nodes;
    std::vector<FileScopeId> generator_functions;
    std::vector<FileScopeId> async_comprehensions;
    std::vector<std::pair<uint32_t, Expression>> alias_uses;
    bool has_future_annotations = false;

    // ---- per scope
    const Scope& scope(FileScopeId id) const { return scopes.at(id.index()); }
    ScopeId scope_id(FileScopeId id) const { return scope_ids_by_scope.at(id.index()); }
    const std::shared_ptr<const PlaceTable>& place_table(FileScopeId id) const { return place_tables.at(id.index()); }
    const std::shared_ptr<const UseDefMap>& use_def_map(FileScopeId id) const { return use_def_maps.at(id.index()); }
    ScopeId global_scope() const { return scope_ids_by_scope.at(0); }
    // The scopes from `start` up to the module, each with its id.
    std::vector<std::pair<FileScopeId, const Scope*>> ancestor_scopes(FileScopeId start) const;

    // ---- by node
    // The scope a node lies in, or the empty id.
    FileScopeId scope_id_for_node(yarl::ast::NodeIndex node) const;
    FileScopeId scope_of(NodeScopeKey key) const;
    std::span<const Definition> definitions(yarl::ast::NodeIndex node) const { return definitions_by_node.get(node.raw()); }
    std::optional<Expression> standalone_expression(yarl::ast::NodeIndex node) const;
    std::optional<Unpack> unpack(yarl::ast::NodeIndex node) const;
    std::optional<ScopedUseId> use_id(yarl::ast::NodeIndex node) const;
    std::optional<StatementAnchor> statement_anchor(yarl::ast::NodeIndex node) const;
    std::optional<StatementAnchor> lambda_anchor(yarl::ast::NodeIndex node) const;
    std::optional<Expression> alias_use(yarl::ast::NodeIndex node) const;
    // The fresh-collection assignment whose binding reaches a use.
    std::optional<Definition> fresh_collection_definition(yarl::ast::Expr expr) const;
    std::span<const ContainerUse> definition_attachments(Definition definition) const;
    bool is_annotation_node(yarl::ast::NodeIndex node) const;
    bool is_generator_function(FileScopeId scope) const;
    bool is_async_comprehension(FileScopeId scope) const;

    // ---- scope questions
    // The class definition of a method's scope (also through a type-parameter scope).
    std::optional<Definition> class_definition_of_method(FileScopeId scope) const;
    // Whether a name used in `scope` as `symbol` resolves to the module's namespace.
    bool symbol_resolves_to_global(ScopedSymbolId symbol, FileScopeId scope) const;
    // What `nested` sees of `place` of the enclosing scope.
    EagerSnapshotResult eager_snapshot(FileScopeId enclosing, const PlaceExpr& place, FileScopeId nested) const;
    bool is_recorded_statement_node(yarl::ast::Expr expr) const;
    bool is_in_type_checking_block(FileScopeId scope, uint32_t start, uint32_t end) const;
    // The nested declarations of a nested-bindings kind with their two flags.
    std::vector<NestedDeclarationItem> nested_declarations_iter(const NestedBindingsDefinitionKind& kind, FileScopeId scope) const;
};

}  // namespace zu::core
