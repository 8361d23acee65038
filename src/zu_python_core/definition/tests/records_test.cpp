// The tracked records of the index inside a query: distinct records of one identity, ids kept
// across re-runs, kinds changed in place, and the defined name of a definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/definition/definition.h"
#include "zu_python_core/testing/db_fixture.h"

namespace zu::core {
namespace records_test {

namespace ast = yarl::ast;

// One definition of symbol 0 per top-level function, class, type alias and assignment, all of
// the same scope and place.
struct ModuleDefinitions {
    using Key = ProgramFile;
    using Value = std::vector<Definition>;
    static constexpr std::string_view kDebugName = "zu_python_core::tests::module_definitions";

    static Value execute(yarl::query::Database& db, ProgramFile file) {
        const yarl::db::ParsedModuleRef module = yarl::db::parsed_module(db, file.python_file(db)).load(db);
        const ScopeId scope = ScopeId::create(db, ScopeIdData{file, FileScopeId::from_index(0)});
        Value out;
        for (ast::Stmt stmt : module.syntax().body) {
            std::optional<DefinitionSite> site;
            if (const auto* f = stmt.dyn<ast::StmtFunctionDef>()) site = DefinitionSite{FunctionSite{f}};
            if (const auto* c = stmt.dyn<ast::StmtClassDef>()) site = DefinitionSite{ClassSite{c}};
            if (const auto* t = stmt.dyn<ast::StmtTypeAlias>()) site = DefinitionSite{TypeAliasSite{t}};
            if (const auto* a = stmt.dyn<ast::StmtAnnAssign>()) site = DefinitionSite{AnnotatedAssignmentSite{a}};
            if (const auto* a = stmt.dyn<ast::StmtAssign>()) {
                site = DefinitionSite{AssignmentSite{std::nullopt, a->value, a->targets[0], AssignmentOwner::Definition}};
            }
            if (!site) continue;
            out.push_back(Definition::create(db, DefinitionData{scope, DefinitionPlaceInfo::symbol(ScopedSymbolId::from_index(0)), site->kind()}));
        }
        return out;
    }
};

TEST(Records, SameIdentityGivesDistinctRecordsAndIdsSurviveReruns) {
    auto f = testing::DbFixture::make();
    const File file = f.write("/r.py", "def f(): pass\nclass C: pass\n");
    const ProgramFile pf = f.program_file(file);
    const std::vector<Definition> first = yarl::query::fetch<ModuleDefinitions>(*f.db, pf);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first[0].kind(*f.db).tag(), DefinitionKindTag::Function);
    EXPECT_EQ(first[1].kind(*f.db).tag(), DefinitionKindTag::Class);
    EXPECT_EQ(definition_scope(*f.db, first[0]), definition_scope(*f.db, first[1]));
    EXPECT_EQ(definition_place(*f.db, first[0]), ScopedPlaceId::symbol(ScopedSymbolId::from_index(0)));
    EXPECT_EQ(definition_file(*f.db, first[0]), file);
    // A re-run: the first record of the identity keeps its id and gets the new kind.
    f.write("/r.py", "class D: pass\ndef g(): pass\ndef h(): pass\n");
    const std::vector<Definition> second = yarl::query::fetch<ModuleDefinitions>(*f.db, pf);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(second[0].kind(*f.db).tag(), DefinitionKindTag::Class);
    EXPECT_EQ(second[1].kind(*f.db).tag(), DefinitionKindTag::Function);
}

TEST(Records, DefinitionNames) {
    auto f = testing::DbFixture::make();
    const File file = f.write("/n.py", "def f(): pass\nclass C: pass\ntype A[T] = list[T]\nx: int = 1\na, b = t\ny = 2\n");
    const std::vector<Definition> defs = yarl::query::fetch<ModuleDefinitions>(*f.db, f.program_file(file));
    const yarl::db::ParsedModuleRef module = f.parse(file);
    const std::vector<std::optional<std::string>> want = {"f", "C", "A", std::nullopt, std::nullopt, "y"};
    ASSERT_EQ(defs.size(), want.size());
    for (size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(definition_name(*f.db, defs[i], module), want[i]) << i;
    const auto [range_file, range] = definition_file_range(*f.db, defs[1], module);
    EXPECT_EQ(range_file, file);
    EXPECT_EQ(range, module.syntax().body[1].dyn<ast::StmtClassDef>()->name.range());
}

TEST(Records, DebugFormWithTheDatabaseAttached) {
    auto f = testing::DbFixture::make();
    const File file = f.write("/d.py", "class C: pass\n");
    const std::vector<Definition> defs = yarl::query::fetch<ModuleDefinitions>(*f.db, f.program_file(file));
    ASSERT_EQ(defs.size(), 1u);
    const std::string detached = yarl::ast::debug_string(defs[0]);
    EXPECT_EQ(detached.rfind("Definition(", 0), 0u) << detached;
    yarl::query::Attach attach(*f.db);
    const std::string attached = yarl::ast::debug_string(defs[0]);
    EXPECT_NE(attached.find("place_info: Symbol { id: ScopedSymbolId(0), is_reexported: false }"), std::string::npos) << attached;
    EXPECT_NE(attached.find("kind: Class(AstNodeRef(..))"), std::string::npos) << attached;
}

}  // namespace records_test
}  // namespace zu::core
