// Numbering and the covering-node search over real trees: the outermost expressions of the
// installed CPython 3.11 standard library (the segments of the parser's golden), each parsed on
// its own.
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
#include "yarl_python_parser/parser.h"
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

TEST(StdlibWalks, NumberingAndCoveringPaths) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(repo, nullptr);
    std::ifstream golden_file(std::string(repo) + "/src/yarl_python_parser/tests/stdlib_expressions.tsv");
    ASSERT_TRUE(golden_file) << "missing stdlib_expressions.tsv";

    size_t files = 0, trees = 0, nodes = 0, searches = 0;
    std::vector<std::string> problems;
    golden::for_each_golden_file(golden_file, 1, [&](golden::GoldenFile file) {
        const std::vector<std::string>& f = file.fields;
        if (f.size() != 5 || f[2] == "rejected") return;
        bool search = files++ < 200;  // the covering-node search over the first 200 files
        for (TextRange range : golden::decode_segment_ranges(f[4])) {
            parser::Parser p(std::string_view(file.source).substr(0, range.end().raw),
                             parser::ParseOptions{parser::Mode::ParenthesizedExpression, {3, 11}}, range.start());
            parser::Parsed<Root> parsed = std::move(p).parse();
            if (!parsed.is_valid()) continue;  // needs a context of its own (a yield, a starred item)
            ++trees;
            AnyNodeRef root(parsed.root().as<RootExpression>()->body);

            NodeTable table;
            NumberingWalk numbering(kModuleOrdinals, &table);
            walk_node(numbering, root);
            size_t failures = 0;
            SubtreeOrdinals all = check_subtree(root, table, failures);
            nodes += all.count;
            if (all.min != 0 || all.count != table.size()) ++failures;
            if (failures > 0 && problems.size() < 20)
                problems.push_back(fmt::format("{} {}..{}: numbering ({} faults)", f[0], range.start().raw,
                                               range.end().raw, failures));
            if (!search) continue;

            for (const Token& token : parsed.tokens()) {
                TextSize offset = token.range.start();
                if (!root.range().contains_inclusive(offset)) continue;
                ++searches;
                CoveringPath path = find_covering_node(root, TextRange(offset, offset));
                const std::vector<AnyNodeRef>& steps = path.nodes();
                bool ok = steps.front().is_same(root);
                for (size_t i = 0; i < steps.size() && ok; ++i) {
                    ok = steps[i].range().contains_inclusive(offset) && (i == 0 || is_source_child(steps[i - 1], steps[i]));
                }
                if (!ok && problems.size() < 20)
                    problems.push_back(fmt::format("{} offset {}: covering path", f[0], offset.raw));
            }
        }
    });
    EXPECT_GT(trees, 100000u);
    EXPECT_GT(searches, 100000u);
    std::string listed;
    for (const std::string& p : problems) listed += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems over " << nodes << " nodes" << listed;
}

}  // namespace
}  // namespace yarl::ast
