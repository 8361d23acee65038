// Scope names from the statements that open the scopes.
#include <gtest/gtest.h>

#include <vector>

#include "zu_python_core/scope/scope_names.h"
#include "zu_python_core/testing/db_fixture.h"

namespace zu::core {
namespace scope_names_test {

namespace ast = yarl::ast;

TEST(ScopeNames, Table) {
    auto f = testing::DbFixture::make();
    const auto module = f.parse(f.write("/s.py", "class K[T]: pass\ndef g[U](): pass\ntype A[T] = list[T]\n"));
    const auto& body = module.syntax().body;
    const uint32_t k = body[0].dyn<ast::StmtClassDef>()->node_index().load().raw();
    const uint32_t g = body[1].dyn<ast::StmtFunctionDef>()->node_index().load().raw();
    const uint32_t a = body[2].dyn<ast::StmtTypeAlias>()->node_index().load().raw();
    struct Case {
        NodeScopeKind kind;
        uint32_t node;
        std::string_view name;
    };
    const std::vector<Case> cases = {
        {NodeScopeKind::Module, 0, "<module>"},
        {NodeScopeKind::Class, k, "K"},
        {NodeScopeKind::ClassTypeParams, k, "K"},
        {NodeScopeKind::Function, g, "g"},
        {NodeScopeKind::FunctionTypeParams, g, "g"},
        {NodeScopeKind::TypeAliasTypeParams, a, "A"},
        {NodeScopeKind::TypeAlias, a, "A"},
        {NodeScopeKind::Lambda, 0, "<lambda>"},
        {NodeScopeKind::ListComp, 0, "<listcomp>"},
        {NodeScopeKind::SetComp, 0, "<setcomp>"},
        {NodeScopeKind::DictComp, 0, "<dictcomp>"},
        {NodeScopeKind::Generator, 0, "<generator>"},
    };
    for (const Case& c : cases) {
        const Scope scope{FileScopeId(), NodeScopeKey{c.kind, c.node}, {}};
        EXPECT_EQ(scope_name(scope, module), c.name) << node_scope_kind_name(c.kind);
    }
}

TEST(ScopeNamesDeathTest, WrongNodeKindStops) {
    auto f = testing::DbFixture::make();
    const auto module = f.parse(f.write("/w.py", "def g(): pass\n"));
    const uint32_t g = module.syntax().body[0].dyn<ast::StmtFunctionDef>()->node_index().load().raw();
    const Scope scope{FileScopeId(), NodeScopeKey{NodeScopeKind::Class, g}, {}};
    EXPECT_DEATH(scope_name(scope, module), "AST indices should never change within the same revision");
}

}  // namespace scope_names_test
}  // namespace zu::core
