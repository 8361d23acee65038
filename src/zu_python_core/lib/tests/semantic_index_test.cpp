// The lookups of the semantic index over hand-made tables: scopes of nodes, definitions by
// node, the class of a method, eager snapshots through comprehensions and lambdas, global
// resolution of names, and TYPE_CHECKING ranges.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zu_python_core/lib/semantic_index.h"
#include "zu_python_core/testing/records.h"

namespace zu::core {
namespace semantic_index_test {

using testing::definition_number;
using testing::symbol_place;
using RId = ScopedReachabilityConstraintId;

FileScopeId sid(uint32_t index) { return FileScopeId::from_index(index); }
yarl::ast::NodeIndex node(uint32_t raw) { return yarl::ast::NodeIndex::from_ordinal(raw - 1); }

Scope scope(NodeScopeKind kind, FileScopeId parent, uint32_t node_index = 0) { return Scope{parent, NodeScopeKey{kind, node_index}, {}}; }

std::shared_ptr<const PlaceTable> table_of(std::vector<Symbol> symbols) {
    PlaceTableBuilder b;
    for (Symbol& s : symbols) b.add_symbol(std::move(s));
    return std::make_shared<const PlaceTable>(std::move(b).finish());
}

std::shared_ptr<const UseDefMap> empty_map() { return std::make_shared<const UseDefMap>(UseDefMapBuilder(ScopeKind::Function).finish()); }

// Module 0; class C (node 10) 1; inside it a list comprehension 2, a lambda 3, a method 4, a
// type-parameter scope 6 with a generic method 7; a module-level function 5 with a nested
// function 8; a module-level lambda 9 with a function 10 inside.
SemanticIndex make_index() {
    SemanticIndex index;
    index.scopes = {
        scope(NodeScopeKind::Module, FileScopeId()),   scope(NodeScopeKind::Class, sid(0), 10),
        scope(NodeScopeKind::ListComp, sid(1)),        scope(NodeScopeKind::Lambda, sid(1)),
        scope(NodeScopeKind::Function, sid(1)),        scope(NodeScopeKind::Function, sid(0)),
        scope(NodeScopeKind::FunctionTypeParams, sid(1)), scope(NodeScopeKind::Function, sid(6)),
        scope(NodeScopeKind::Function, sid(5)),        scope(NodeScopeKind::Lambda, sid(0)),
        scope(NodeScopeKind::Function, sid(9)),
    };
    for (size_t i = 0; i < index.scopes.size(); ++i) {
        index.place_tables.push_back(table_of({}));
        index.use_def_maps.push_back(empty_map());
    }
    index.definitions_by_node.single = {{10, definition_number(1)}};
    index.definitions_by_node.multiple = {{12, {definition_number(2), definition_number(3)}}};
    index.scopes_by_expression = {{5, 9, sid(1)}, {12, 20, sid(2)}};
    return index;
}

TEST(SemanticIndex, ScopeOfNode) {
    const SemanticIndex index = make_index();
    struct Case {
        uint32_t node;
        std::optional<uint32_t> scope;
    };
    const std::vector<Case> cases = {{4, std::nullopt}, {5, 1}, {9, 1}, {10, std::nullopt}, {12, 2}, {20, 2}, {21, std::nullopt}};
    for (const Case& c : cases) {
        const FileScopeId got = index.scope_id_for_node(node(c.node));
        EXPECT_EQ(bool(got), c.scope.has_value()) << c.node;
        if (c.scope) {
            EXPECT_EQ(got, sid(*c.scope)) << c.node;
        }
    }
}

TEST(SemanticIndex, DefinitionsByNode) {
    const SemanticIndex index = make_index();
    EXPECT_EQ(index.definitions(node(10)).size(), 1u);
    EXPECT_EQ(index.definitions(node(12)).size(), 2u);
    EXPECT_EQ(index.definitions(node(12))[1], definition_number(3));
    EXPECT_TRUE(index.definitions(node(11)).empty());
}

TEST(SemanticIndex, ClassDefinitionOfMethod) {
    const SemanticIndex index = make_index();
    struct Case {
        uint32_t scope;
        bool is_method;
    };
    const std::vector<Case> cases = {{4, true}, {7, true}, {5, false}, {8, false}, {10, false}, {3, false}, {2, false}, {0, false}, {1, false}};
    for (const Case& c : cases) {
        const auto got = index.class_definition_of_method(sid(c.scope));
        EXPECT_EQ(got.has_value(), c.is_method) << c.scope;
        if (got) {
            EXPECT_EQ(*got, definition_number(1)) << c.scope;
        }
    }
}

TEST(SemanticIndex, AncestorScopes) {
    const SemanticIndex index = make_index();
    std::vector<FileScopeId> ids;
    for (auto [id, s] : index.ancestor_scopes(sid(7))) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<FileScopeId>{sid(7), sid(6), sid(1), sid(0)}));
}

TEST(SemanticIndex, EagerSnapshotsThroughComprehensionsButNotLambdas) {
    SemanticIndex index = make_index();
    index.place_tables[1] = table_of({Symbol{CompactName("x"), SymbolFlags::BOUND}});
    UseDefMapBuilder b(ScopeKind::Class);
    b.add_place(PlaceKind::Symbol);
    b.record_binding(symbol_place(0), definition_number(7), false, false, ImportDeclarationMode::None);
    const uint32_t eager = b.snapshot_enclosing_state(symbol_place(0), SymbolFlags::BOUND, true);
    const uint32_t lazy = b.snapshot_enclosing_state(symbol_place(0), SymbolFlags::BOUND, true);
    index.use_def_maps[1] = std::make_shared<const UseDefMap>(std::move(b).finish());
    index.enclosing_snapshots = {{EnclosingSnapshotKey{sid(1), symbol_place(0), sid(2), ScopeLaziness::Eager}, eager}};
    const PlaceExpr x{{}, CompactName("x")};
    const PlaceExpr y{{}, CompactName("y")};
    {
        const EagerSnapshotResult r = index.eager_snapshot(sid(1), x, sid(2));
        ASSERT_EQ(r.status, EagerSnapshotStatus::FoundBindings);
        BindingsIter it = *r.bindings;
        const auto items = it.collect();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].definition, definition_number(7));
        EXPECT_FALSE(r.bindings->check_unbound());
    }
    EXPECT_EQ(index.eager_snapshot(sid(1), y, sid(2)).status, EagerSnapshotStatus::NotFound);
    EXPECT_EQ(index.eager_snapshot(sid(1), x, sid(3)).status, EagerSnapshotStatus::NoLongerInEagerContext);
    index.enclosing_snapshots.push_back({EnclosingSnapshotKey{sid(1), symbol_place(0), sid(3), ScopeLaziness::Lazy}, lazy});
    const EagerSnapshotResult r = index.eager_snapshot(sid(1), x, sid(3));
    EXPECT_EQ(r.status, EagerSnapshotStatus::FoundBindings);
    EXPECT_TRUE(r.bindings->check_unbound());
}

TEST(SemanticIndex, SymbolResolvesToGlobal) {
    SemanticIndex index = make_index();
    // Module binds x; function 5 reads x; function 8 inside it binds x; method 4 marks x global.
    index.place_tables[0] = table_of({Symbol{CompactName("x"), SymbolFlags::BOUND}});
    index.place_tables[5] = table_of({Symbol{CompactName("x"), SymbolFlags::USED}});
    index.place_tables[8] = table_of({Symbol{CompactName("x"), SymbolFlags::BOUND}});
    index.place_tables[4] = table_of({Symbol{CompactName("x"), SymbolFlags::MARKED_GLOBAL | SymbolFlags::BOUND}});
    index.place_tables[1] = table_of({Symbol{CompactName("x"), SymbolFlags::BOUND}});
    index.place_tables[10] = table_of({Symbol{CompactName("x"), SymbolFlags::USED}});
    const ScopedSymbolId first = ScopedSymbolId::from_index(0);
    struct Case {
        uint32_t scope;
        bool global;
    };
    // 5 reads the module's x; 8 binds its own; 4 is marked global; 1 (the class) binds its own;
    // 10 passes the lambda and reaches the module.
    for (const Case& c : std::vector<Case>{{0, true}, {5, true}, {8, false}, {4, true}, {1, false}, {10, true}}) {
        EXPECT_EQ(index.symbol_resolves_to_global(first, sid(c.scope)), c.global) << c.scope;
    }
}

TEST(SemanticIndex, TypeCheckingBlocks) {
    SemanticIndex index = make_index();
    UseDefMapBuilder b(ScopeKind::Module);
    b.record_statement_range(0, 10, false);
    b.record_statement_range(20, 40, true);
    index.use_def_maps[0] = std::make_shared<const UseDefMap>(std::move(b).finish());
    struct Case {
        uint32_t scope, start, end;
        bool inside;
    };
    const std::vector<Case> cases = {
        {0, 21, 30, true}, {0, 20, 40, true}, {0, 5, 8, false}, {0, 30, 41, false}, {5, 25, 26, true}, {0, 45, 46, false},
    };
    for (const Case& c : cases) EXPECT_EQ(index.is_in_type_checking_block(sid(c.scope), c.start, c.end), c.inside) << c.start;
}

}  // namespace semantic_index_test
}  // namespace zu::core
