// Numbering and the covering-node search over real trees: the modules of the installed CPython
// 3.11 standard library (the files of the parser's golden).
//
// The numbering is checked against the declaration-order walk of the generated code, not the
// source-order walk it was made with: every subtree's ordinals run without a gap from its
// root's, and the table gives each numbered node back. The covering path of every token start
// contains the offset at each step and goes from parent to child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yarl_python_ast/find_node.h"
#include "yarl_python_ast/node_numbering.h"
#include "yarl_python_parser/parse.h"
#include "yarl_python_parser/tests/stdlib_golden.h"

namespace yarl::ast {
namespace {

namespace golden = parser::golden;

struct SubtreeOrdinals {
    uint64_t count = 0;
    uint64_t min = UINT64_MAX;
    uint64_t max = 0;
};

// Ordinals of the numbered nodes under `node` (a node without an index, a format spec, passes
// its children's on); counts every subtree whose ordinals leave a gap or do not start at its
// root's, and every node the table does not give back.
SubtreeOrdinals check_subtree(AnyNodeRef node, const NodeTable& table, size_t& failures) {
    SubtreeOrdinals below;
    for_each_child(node, [&](AnyNodeRef child) {
        SubtreeOrdinals c = check_subtree(child, table, failures);
        below.count += c.count;
        below.min = std::min(below.min, c.min);
        below.max = std::max(below.max, c.max);
    });
    NodeIndex index = node.node_index().load();
    if (index.is_none()) return below;
    uint64_t own = index.ordinal();
    if (!table.node_by_index(index).node().is_same(node)) ++failures;
    if (below.count > 0 && (below.min != own + 1 || below.max != own + below.count)) ++failures;
    return SubtreeOrdinals{below.count + 1, own, below.count > 0 ? below.max : own};
}

bool is_source_child(AnyNodeRef parent, AnyNodeRef child) {
    bool found = false;
    for_each_source_child(parent, [&](AnyNodeRef c) { found = found || c.is_same(child); });
    return found;
}

// Every file of the corpus the parser's golden was made over that parses without error.
template <class F>
size_t for_each_stdlib_module(F&& each) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    EXPECT_NE(repo, nullptr);
    if (!repo) return 0;
    std::ifstream golden_file(std::string(repo) + "/src/yarl_python_parser/tests/stdlib_expressions.tsv");
    EXPECT_TRUE(golden_file) << "missing stdlib_expressions.tsv";
    size_t modules = 0;
    golden::for_each_golden_file(golden_file, 1, [&](golden::GoldenFile file) {
        if (file.fields.size() != 5 || file.fields[2] == "rejected") return;
        auto parsed = parser::parse_module(file.source);
        if (!parsed) return;
        ++modules;
        each(file.fields[0], *parsed);
    });
    return modules;
}

TEST(StdlibWalks, ModulesAreNumberedInPreOrder) {
    size_t nodes = 0;
    std::vector<std::string> problems;
    size_t modules = for_each_stdlib_module([&](const std::string& name, const parser::Parsed<RootModule>& parsed) {
        const RootModule& module = parsed.syntax();
        NodeTable table = number_module(module);
        size_t failures = 0;
        SubtreeOrdinals all = check_subtree(AnyNodeRef(&module), table, failures);
        nodes += all.count;
        if (module.node_index().load() != NodeIndex::NONE) ++failures;
        if (all.count != table.size() || (all.count > 0 && all.min != 0)) ++failures;
        if (failures > 0 && problems.size() < 20) problems.push_back(fmt::format("{}: {} faults", name, failures));
    });
    EXPECT_GT(modules, 600u);
    EXPECT_GT(nodes, 1'000'000u);
    std::string listed;
    for (const std::string& p : problems) listed += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " modules misnumbered" << listed;
}

TEST(StdlibWalks, CoveringPathsOfEveryTokenStart) {
    size_t searched_files = 0, searches = 0;
    std::vector<std::string> problems;
    for_each_stdlib_module([&](const std::string& name, const parser::Parsed<RootModule>& parsed) {
        // Each search passes the earlier siblings on its way down: files of up to 32 KiB keep
        // the test quick.
        if (searched_files == 200 || parsed.syntax().range().len().raw > 32 * 1024) return;
        ++searched_files;
        AnyNodeRef root(&parsed.syntax());
        for (const Token& token : parsed.tokens()) {
            TextSize offset = token.range.start();
            if (!root.range().contains_inclusive(offset)) continue;
            ++searches;
            CoveringPath path = find_covering_node(root, TextRange(offset, offset));
            const std::vector<AnyNodeRef>& steps = path.nodes();
            bool ok = steps.front().is_same(root);
            for (size_t i = 0; i < steps.size() && ok; ++i)
                ok = steps[i].range().contains_inclusive(offset) && (i == 0 || is_source_child(steps[i - 1], steps[i]));
            if (!ok && problems.size() < 20) problems.push_back(fmt::format("{} offset {}", name, offset.raw));
        }
    });
    EXPECT_EQ(searched_files, 200u);
    EXPECT_GT(searches, 100'000u);
    std::string listed;
    for (const std::string& p : problems) listed += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " covering paths wrong" << listed;
}

}  // namespace
}  // namespace yarl::ast
