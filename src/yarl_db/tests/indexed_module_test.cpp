// The indexed module: numbering, the packed and raw chunk encodings, lookups and their stops,
// and the parsed-module handle.
#include <gtest/gtest.h>

#include <string>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/tests/test_system.h"
#include "yarl_python_ast/node_numbering.h"
#include "yarl_python_parser/parse.h"

namespace yarl::db {
namespace {

using testing::add_file;

std::shared_ptr<const IndexedModule> index_text(const std::string& text) {
    auto source = std::make_shared<const SourceText>(text);
    parser::Parser parser(source->as_str(), parser::ParseOptions{});
    auto module = std::move(parser).parse().try_into_module();
    return index_parsed_module(std::move(*module), source);
}

ast::NodeIndex at(uint32_t position) { return ast::NodeIndex::from_ordinal(position); }

// Positions of nodes in the table, from a string of statements.
std::string statements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "pass\n";
    return text;
}

TEST(IndexedModule, AFunctionDefinitionNumbersItsPartsInPreOrder) {
    auto m = index_text("def f(): pass");
    const ast::RootModule& root = m->syntax();
    EXPECT_EQ(root.node_index().load(), ast::NodeIndex::NONE);
    uint8_t expected[] = {1, 26, 12, 1};  // Stmt, Identifier, Parameters, Stmt
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(m->node_by_index(at(p)).family(), expected[p]) << p;
        EXPECT_EQ(m->node_by_index(at(p)).node().node_index().load(), at(p));
    }
    EXPECT_EQ(m->node_by_index(at(0)).node().node(), root.body[0].node());
    EXPECT_EQ(at(0).raw(), 1u);
}

TEST(IndexedModule, SixtyFourNodesMakeOneChunkAndTheSixtyFifthStartsAnother) {
    EXPECT_EQ(index_text(statements(64))->chunks().size(), 1u);
    auto m = index_text(statements(65));
    ASSERT_EQ(m->chunks().size(), 2u);
    EXPECT_EQ(m->chunks()[1].count, 1);
    EXPECT_EQ(m->chunks()[1].width, 5);  // one node: its address is the base
    EXPECT_EQ(m->node_by_index(at(64)).node().node(), m->syntax().body[64].node());
    EXPECT_TRUE(index_text("")->chunks().empty());
    EXPECT_TRUE(index_text("")->words().empty());
}

TEST(IndexedModuleDeathTest, LookupsPastTheTableOrOfNoneStop) {
    auto m = index_text(statements(65));
    EXPECT_EXIT(m->node_by_index(at(65)), ::testing::ExitedWithCode(101),
                "index out of bounds: the len is 65 but the index is 65");
    EXPECT_EXIT(m->node_by_index(ast::NodeIndex::NONE), ::testing::ExitedWithCode(101),
                "attempted to access uninitialized `NodeIndex`");
    EXPECT_EXIT(m->node_by_index(at(128)), ::testing::ExitedWithCode(101),
                "index out of bounds: the len is 2 but the index is 2");
    auto empty = index_text("");
    EXPECT_EXIT(empty->node_by_index(at(0)), ::testing::ExitedWithCode(101), "index out of bounds");
}

// The encodings, on addresses chosen to hit each case.
TEST(NodeTable, AStraddlingFieldAndARawChunkDecode) {
    NodeIndexer packed;
    // Spans of up to 2^18 units of 4 bytes: width 23, slot 2 takes bits 46 to 68.
    const uintptr_t base = 0x10000;
    uintptr_t addresses[] = {base, base + 4 * ((1u << 18) - 1), base + 4 * 12345, base + 4 * 7};
    for (int i = 0; i < 4; ++i) packed.record_address(uint8_t(i + 1), addresses[i]);
    packed.flush();
    auto chunks = packed.take_chunks();
    auto words = packed.take_words();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].width, 23);
    EXPECT_FALSE(chunks[0].raw);
    EXPECT_EQ(words.size(), 2u);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(IndexedModule::decode(chunks, words, p), std::make_pair(uint8_t(p + 1), addresses[p]));
    }
    // One address off the 4-byte grid makes the chunk raw, with exact addresses back.
    NodeIndexer raw;
    uintptr_t odd[] = {0x2000, 0x2002, 0x3008};
    for (int i = 0; i < 3; ++i) raw.record_address(uint8_t(24 + i), odd[i]);
    raw.flush();
    chunks = raw.take_chunks();
    words = raw.take_words();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].raw);
    EXPECT_EQ(words.size(), 4u);  // three addresses and one word of kinds
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(IndexedModule::decode(chunks, words, p), std::make_pair(uint8_t(24 + p), odd[p]));
    }
    // A span of 2^61 bytes or more is raw too; the widest packed chunk has width 64.
    NodeIndexer wide;
    wide.record_address(1, 4);
    wide.record_address(2, 4 + (uintptr_t(1) << 61));
    wide.flush();
    EXPECT_TRUE(wide.take_chunks()[0].raw);
    NodeIndexer widest;
    widest.record_address(1, 4);
    widest.record_address(2, 4 + (uintptr_t(1) << 61) - 4);
    widest.flush();
    chunks = widest.take_chunks();
    words = widest.take_words();
    EXPECT_EQ(chunks[0].width, 64);
    EXPECT_EQ(IndexedModule::decode(chunks, words, 1), std::make_pair(uint8_t(2), 4 + (uintptr_t(1) << 61) - 4));
}

TEST(NodeIndexerTest, PastTheLimitNodesAreCountedButKeepTheirIndex) {
    auto m = index_text("a + b");
    const ast::Node* first = m->syntax().body[0].node();
    NodeIndexer numbering(0x40000000, 0x40000000);
    numbering.record(1, first);
    EXPECT_FALSE(numbering.overflowed());
    EXPECT_EQ(first->node_index().load(), at(0x40000000));
    numbering.record(1, first);
    EXPECT_TRUE(numbering.overflowed());
    EXPECT_EQ(first->node_index().load(), at(0x40000000));
    EXPECT_EQ(numbering.next(), 0x40000002u);
}

TEST(ParsedModule, LoadsShareOneTreeAndAnOldRefKeepsItsTree) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "x = 1\n");
    PythonFile key = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    const ParsedModule& module = parsed_module(db, key);
    ParsedModule copy = module;
    ParsedModuleRef a = module.load(db);
    ParsedModuleRef b = copy.load(db);
    EXPECT_TRUE(copy.shares_slot_with(module));
    EXPECT_EQ(&a.syntax(), &b.syntax());
    EXPECT_EQ(a.node_by_index(at(0)).node().node(), b.node_by_index(at(0)).node().node());
    // A change of the file: the old ref still gives the old tree.
    testing::rewrite(db, "/a.py", "y = 2\nz = 3\n");
    ParsedModuleRef fresh = parsed_module(db, key).load(db);
    EXPECT_EQ(fresh.syntax().body.size(), 2u);
    EXPECT_EQ(a.syntax().body.size(), 1u);
    EXPECT_NE(&fresh.syntax(), &a.syntax());
    EXPECT_GT(fresh.module().heap_size(), 0u);
}

TEST(ParsedModule, ASyntaxErrorIsPartOfTheTreeAndFilesParseByTheirVersion) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "def (:\nx = 1\n");
    ParsedModuleRef r = parsed_module(db, PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}})).load(db);
    EXPECT_FALSE(r.parsed().errors().empty());
    EXPECT_FALSE(r.syntax().body.empty());
    // `type` statements are unsupported before 3.12.
    File g = add_file(db, "/b.pyi", "type X = int\n");
    EXPECT_FALSE(parsed_module(db, PythonFile::intern(db, PythonFileData{g, PythonVersion{3, 11}}))
                     .load(db).parsed().unsupported_syntax_errors().empty());
    EXPECT_TRUE(parsed_module(db, PythonFile::intern(db, PythonFileData{g, PythonVersion{3, 12}}))
                    .load(db).parsed().unsupported_syntax_errors().empty());
    EXPECT_EQ(source_type_of(FilePath::system("/b.pyi")), PySourceType::Stub);
    EXPECT_EQ(source_type_of(FilePath::system("/n.ipynb")), PySourceType::Ipynb);
    EXPECT_EQ(source_type_of(FilePath::system("/b.PYI")), PySourceType::Python);
}

// Reads the parsed module: re-runs after every re-parse, equal tree or not.
struct StatementCount {
    using Key = PythonFile;
    using Value = size_t;
    static constexpr std::string_view kDebugName = "tests::statement_count";
    static inline int runs = 0;
    static Value execute(Database& db, PythonFile key) {
        ++runs;
        return parsed_module(db, key).load(db).syntax().body.size();
    }
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

TEST(ParsedModule, AReParseReRunsEveryReader) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "x = 1\n");
    PythonFile key = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    EXPECT_EQ(query::fetch<StatementCount>(db, key), 1u);
    testing::rewrite(db, "/a.py", "x  =  1\n");  // another text, the same tree
    EXPECT_EQ(query::fetch<StatementCount>(db, key), 1u);
    EXPECT_EQ(StatementCount::runs, 2);
    // The same text again: source_text is backdated, nothing is parsed or re-run.
    testing::rewrite(db, "/a.py", "x  =  1\n");
    EXPECT_EQ(query::fetch<StatementCount>(db, key), 1u);
    EXPECT_EQ(StatementCount::runs, 2);
    EXPECT_EQ(db.table<query::QueryTable<ParsedModuleQuery>>().executions(), 2u);
}

}  // namespace
}  // namespace yarl::db
