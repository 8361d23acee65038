// The index of every stub of the archive, stable dumps, very deep expressions, and the
// backdating of one scope's use-def map when another scope of the file is edited.
#include <gtest/gtest.h>

#include <string>

#include "yarl_db/files/files.h"
#include "yarl_query/yarl_query.h"
#include "zu_python_core/builder/semantic_index_query.h"
#include "zu_python_core/testing/index_dump.h"
#include "zu_python_core/testing/index_fixture.h"

namespace zu::core {
namespace robustness_test {

TEST(IndexRobustness, EveryArchiveStubIndexes) {
    testing::IndexDb tree;
    size_t stubs = 0;
    size_t scopes = 0;
    for (const yarl::db::ZipEntry& entry : testing::stubs().archive().entries()) {
        if (!entry.name.ends_with(".pyi")) continue;
        auto file = tree.db().files().stub_archive_file(tree.db(), yarl::db::VendoredPath(entry.name));
        ASSERT_TRUE(file.has_value()) << entry.name;
        const SemanticIndex& index = semantic_index(tree.db(), tree.program_file(*file));
        ASSERT_FALSE(index.scopes.empty()) << entry.name;
        EXPECT_EQ(index.scopes.size(), index.use_def_maps.size()) << entry.name;
        EXPECT_EQ(index.scopes.size(), index.place_tables.size()) << entry.name;
        // Archive files are never reported.
        EXPECT_TRUE(index.semantic_syntax_errors.empty()) << entry.name;
        scopes += index.scopes.size();
        ++stubs;
    }
    // The archive holds the stubs of src/orvik_typeshed/stdlib (48 files at this writing).
    EXPECT_GE(stubs, 40u);
    EXPECT_GT(scopes, stubs);
}

constexpr const char* kMedley = R"(import os.path
from typing import TYPE_CHECKING
x = [i for i in range(3) if i]
f = lambda a, *b, c=1, **d: a if b else c
y = x and f or None
class C:
    z = 1
    def m(self, q: int = 2) -> int:
        return self.z + q
)";

TEST(IndexRobustness, DumpsAreEqualTwiceAndInAFreshDatabase) {
    testing::IndexDb first;
    first.write("/main.py", kMedley);
    const ProgramFile file = first.program_file("/main.py");
    const std::string dump = testing::dump_index(first.db(), file, semantic_index(first.db(), file));
    EXPECT_EQ(testing::dump_index(first.db(), file, semantic_index(first.db(), file)), dump);

    // An edit and its undoing run the index again: the same dump.
    first.write("/main.py", std::string(kMedley) + "w = 1\n");
    EXPECT_NE(testing::dump_index(first.db(), file, semantic_index(first.db(), file)), dump);
    first.write("/main.py", kMedley);
    EXPECT_EQ(testing::dump_index(first.db(), file, semantic_index(first.db(), file)), dump);

    testing::IndexDb fresh;
    fresh.write("/main.py", kMedley);
    const ProgramFile fresh_file = fresh.program_file("/main.py");
    EXPECT_EQ(testing::dump_index(fresh.db(), fresh_file, semantic_index(fresh.db(), fresh_file)), dump);
}

// Deep expressions are walked on grown stacks.
TEST(IndexRobustness, DeepExpressionsIndexWithoutOverflow) {
    struct Deep {
        const char* title;
        std::string text;
    };
    std::string nots = "x = ";
    for (int i = 0; i < 100000; ++i) nots += "not ";
    nots += "y\n";
    const std::string parens = "x = " + std::string(5000, '(') + "y" + std::string(5000, ')') + "\n";
    std::string sums = "x = y";
    for (int i = 0; i < 20000; ++i) sums += " + y";
    sums += "\n";
    const Deep cases[] = {{"100,000 nots", nots}, {"5,000 parentheses", parens}, {"20,000 additions", sums}};
    for (const Deep& c : cases) {
        SCOPED_TRACE(c.title);
        testing::IndexDb tree;
        tree.write("/deep.pyi", c.text);
        const ProgramFile file = tree.program_file("/deep.pyi");
        const SemanticIndex& index = semantic_index(tree.db(), file);
        ASSERT_EQ(index.scopes.size(), 1u);
        const PlaceTable& table = *index.place_table(FileScopeId::from_index(0));
        const std::optional<ScopedSymbolId> x = table.symbol_id_by_name("x");
        ASSERT_TRUE(x.has_value());
        EXPECT_TRUE(table.symbol(*x).is_bound());
        const std::optional<ScopedSymbolId> y = table.symbol_id_by_name("y");
        ASSERT_TRUE(y.has_value());
        EXPECT_TRUE(table.symbol(*y).is_used());
    }
}

// A query below the use-def map of one scope: runs again only when that map changes.
struct BindingCountQuery {
    using Key = ScopeId;
    using Value = size_t;
    static constexpr std::string_view kDebugName = "zu_python_core::tests::binding_count";
    static inline int runs = 0;
    static Value execute(yarl::query::Database& db, ScopeId scope) {
        ++runs;
        return use_def_map(db, scope)->all_definitions().size();
    }
};

TEST(IndexRobustness, AnUntouchedFunctionsUseDefMapIsBackdated) {
    testing::IndexDb tree;
    const std::string before = "def f():\n    a = 1\n    return a\n\ndef g():\n    b = 2\n    return b\n\ndef h():\n    c = 3\n    return c\n";
    tree.write("/main.py", before);
    const ProgramFile file = tree.program_file("/main.py");
    const SemanticIndex& index = semantic_index(tree.db(), file);
    ASSERT_EQ(index.scopes.size(), 4u);
    const ScopeId f = index.scope_id(FileScopeId::from_index(1));
    const ScopeId h = index.scope_id(FileScopeId::from_index(3));
    EXPECT_EQ(yarl::query::fetch<BindingCountQuery>(tree.db(), f), 1u);
    EXPECT_EQ(yarl::query::fetch<BindingCountQuery>(tree.db(), h), 1u);
    EXPECT_EQ(BindingCountQuery::runs, 2);

    // Only the last function changes: one binding more.
    const std::string after = before + "    c = 4\n";
    tree.write("/main.py", after);
    const uint64_t backdated = tree.db().counters().backdated;
    const uint64_t executions = tree.db().counters().executions;
    EXPECT_EQ(yarl::query::fetch<BindingCountQuery>(tree.db(), f), 1u);
    // The index and f's map ran again; f's map equalled the old one, so the count did not.
    EXPECT_EQ(BindingCountQuery::runs, 2);
    EXPECT_GT(tree.db().counters().backdated, backdated);
    EXPECT_GT(tree.db().counters().executions, executions);
    EXPECT_EQ(yarl::query::fetch<BindingCountQuery>(tree.db(), h), 2u);
    EXPECT_EQ(BindingCountQuery::runs, 3);
}

}  // namespace robustness_test
}  // namespace zu::core
