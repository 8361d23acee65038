// Every Python file of Debian's standard library (/usr/lib/python3.11), indexed: the packed
// table gives back, for every position, the node and kind of the flat node table that the
// numbering walk builds on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "yarl_db/parsed/indexed_module.h"
#include "yarl_python_ast/node_numbering.h"
#include "yarl_python_parser/parser.h"

namespace yarl::db {
namespace {

TEST(StdlibIndex, ThePackedTableEqualsTheFlatNodeTable) {
    const std::filesystem::path root = "/usr/lib/python3.11";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no standard library at " << root;
    size_t files = 0, nodes = 0, raw_chunks = 0, chunks = 0, words = 0;
    std::vector<std::string> problems;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".py") continue;
        if (entry.path().string().find("site-packages") != std::string::npos) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        auto source = std::make_shared<const SourceText>(buffer.str());
        parser::Parser parser(source->as_str(), parser::ParseOptions{});
        auto module = std::move(parser).parse().try_into_module();
        ASSERT_TRUE(module);
        auto indexed = index_parsed_module(std::move(*module), source);
        // The flat table numbers the same tree again (to the same indices).
        ast::NodeTable flat = ast::number_module(indexed->syntax());
        ++files;
        nodes += flat.size();
        size_t recorded = indexed->chunks().empty() ? 0 : (indexed->chunks().size() - 1) * 64 + indexed->chunks().back().count;
        size_t faults = recorded == flat.size() ? 0 : 1;
        for (uint32_t p = 0; p < flat.size() && p < recorded; ++p) {
            ast::NodeIndex index = ast::NodeIndex::from_ordinal(p);
            ast::IndexedNodeRef a = indexed->node_by_index(index), b = flat.node_by_index(index);
            if (!a.node().is_same(b.node()) || a.family() != b.family()) ++faults;
        }
        for (const NodeChunk& c : indexed->chunks()) raw_chunks += c.raw;
        chunks += indexed->chunks().size();
        words += indexed->words().size();
        if (faults > 0 && problems.size() < 20) problems.push_back(entry.path().string() + ": " + std::to_string(faults));
    }
    EXPECT_GT(files, 600u);
    EXPECT_GT(nodes, 1'000'000u);
    std::string listed;
    for (const std::string& p : problems) listed += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << listed;
    // Arena nodes are aligned: every chunk is packed, and costs far less than 8 bytes a node.
    EXPECT_EQ(raw_chunks, 0u);
    EXPECT_LT(double(words * 8 + chunks * sizeof(NodeChunk)) / double(nodes), 4.0);
    RecordProperty("bytes_per_node", std::to_string(double(words * 8 + chunks * sizeof(NodeChunk)) / double(nodes)));
}

}  // namespace
}  // namespace yarl::db
