// Whole files of the installed CPython 3.11 standard library: our tree, written as CPython's
// ast.dump writes its own, against digests of CPython's dumps (stdlib_ast.py wrote them once;
// `stdlib_ast.py --diff FILE` shows where one file differs). Then robustness: every file cut at
// random character boundaries and with random single tokens deleted parses without a fatal
// stop, and every node's range lies inside its parent's and inside the text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpython_dump/cpython_dump.h"
#include "orvik_platform/stack_guard.h"
#include "sections.h"
#include "source_file.h"
#include "stdlib_golden.h"
#include "yarl_python_parser/parser.h"

namespace yarl::tools {
namespace {

namespace golden = parser::golden;
using golden::fnv_hex;

parser::Parsed<ast::Root> parse(std::string_view text) {
    return parser::Parser(text, parser::ParseOptions{parser::Mode::Module, ast::PythonVersion{3, 14}}).parse();
}

// A file of stdlib_ast.tsv (path, encoding, content digest, dump digest, size) that is still
// as it was when the digests were made.
struct Row {
    std::string path;
    std::string dump_digest;  // "rejected" when CPython refuses the file
};

// The files of the table that are still as they were, their texts decoded to UTF-8.
struct Corpus {
    std::vector<std::pair<Row, std::string>> files;
    size_t changed = 0;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        std::ifstream table(source_path("tools/yarl_parse/tests/stdlib_ast.tsv"));
        golden::GoldenCounts counts = golden::for_each_golden_file(table, 2, [&](golden::GoldenFile file) {
            if (file.fields.size() < 4) {
                ++c.changed;
                return;
            }
            auto text = decode_source(std::move(file.source));
            if (!text) {
                // Refusing a file CPython refuses is right; refusing any other is a mismatch.
                if (file.fields[3] != "rejected") ADD_FAILURE() << file.fields[0] << ": " << text.error().message;
                return;
            }
            c.files.emplace_back(Row{file.fields[0], file.fields[3]}, std::move(*text));
        });
        c.changed += counts.changed;
        return c;
    }();
    return c;
}

TEST(StdlibAst, EveryFileDumpsAsCPythonDoes) {
    const Corpus& c = corpus();
    ASSERT_FALSE(c.files.empty()) << "no standard-library files found (is stdlib_ast.tsv there?)";
    if (c.changed) std::printf("%zu files changed since the goldens were made; skipped\n", c.changed);
    EXPECT_GE(c.files.size() * 100, (c.files.size() + c.changed) * 95) << "too many files changed: regenerate";
    size_t mismatches = 0;
    std::string dump;
    for (const auto& [row, text] : c.files) {
        auto parsed = parse(text);
        if (row.dump_digest == "rejected") {
            EXPECT_FALSE(parsed.errors().empty()) << row.path << ": CPython rejects it, we report no error";
            continue;
        }
        if (!parsed.errors().empty()) {
            ++mismatches;
            ADD_FAILURE() << row.path << ": " << parsed.errors().size() << " errors, first: "
                          << parsed.errors()[0].message() << " at " << parsed.errors()[0].range.start().raw;
            continue;
        }
        dump.clear();
        cpython_dump::dump_root(parsed.root(), dump, {.source = text});
        if (fnv_hex(dump) != row.dump_digest) {
            ++mismatches;
            ADD_FAILURE() << row.path << ": dump differs from CPython's; see tools/yarl_parse/tests/stdlib_ast.py --diff";
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// Small sources CPython rejects (rejected_sources.txt): for target 3.11 each gives at least one
// syntax error, or a record of syntax 3.11 lacks (`except E, e:` is a 3.14 form).
TEST(StdlibAst, SourcesCPythonRejectsGiveErrors) {
    auto sections = read_sections(source_path("tools/yarl_parse/tests/rejected_sources.txt"));
    ASSERT_GE(sections.size(), 20u);
    for (const auto& [name, source] : sections) {
        auto parsed = parser::Parser(source, parser::ParseOptions{parser::Mode::Module, {3, 11}}).parse();
        EXPECT_FALSE(parsed.errors().empty() && parsed.unsupported_syntax_errors().empty()) << name;
    }
}

// ---- Robustness ----

// Every node's range inside its parent's and inside the text.
void check_ranges(ast::AnyNodeRef node, TextRange parent, int parent_kind, uint32_t text_size, bool& ok,
                  std::string& where) {
    orvik::platform::grow_stack_if_needed([&] {
        TextRange r = node.range();
        if (!ok) return;
        if (r.end().raw > text_size || r.start() < parent.start() || r.end() > parent.end()) {
            ok = false;
            where = fmt::format("node kind {} at {}..{} outside its parent (kind {}) at {}..{}",
                                static_cast<int>(node.kind()), r.start().raw, r.end().raw, parent_kind,
                                parent.start().raw, parent.end().raw);
            return;
        }
        ast::for_each_child(node, [&](ast::AnyNodeRef child) {
            check_ranges(child, r, static_cast<int>(node.kind()), text_size, ok, where);
        });
    });
}

void check_parse(std::string_view text, const std::string& what) {
    auto parsed = parse(text);
    bool ok = true;
    std::string where;
    TextRange whole(TextSize(0), TextSize(static_cast<uint32_t>(text.size())));
    check_ranges(ast::AnyNodeRef(parsed.root()), whole, -1, static_cast<uint32_t>(text.size()), ok, where);
    EXPECT_TRUE(ok) << what << ": " << where;
    for (const parser::ParseError& e : parsed.errors()) {
        EXPECT_LE(e.range.end().raw, text.size()) << what << ": error range outside the text";
    }
}

// Sources the fuzz target found whose recovered nodes lay outside their parents: a missing
// pattern stands at the end of the previous token, before the token its parent starts at.
TEST(StdlibAst, RecoveredPatternsLieInsideTheirParents) {
    for (const char* source : {"match l case |", "match x:\n    case | 1: pass\n", "match x:\n    case , a: pass\n",
                               "match x:\n    case | a, b: pass\n", "match x:\n    case as y: pass\n",
                               "match x:\n    case (a), b: pass\n", "match x:\n    case [| a]: pass\n"}) {
        check_parse(source, source);
    }
}

// Rounds per file: the test configuration runs a few; set YARL_ROBUSTNESS_ROUNDS=20 for the
// full run (in the release build it takes seconds), YARL_ROBUSTNESS_SEED for other positions.
int rounds() {
    const char* value = std::getenv("YARL_ROBUSTNESS_ROUNDS");
    return value ? std::atoi(value) : 2;
}

uint64_t seed() {
    const char* value = std::getenv("YARL_ROBUSTNESS_SEED");
    return value ? std::strtoull(value, nullptr, 10) : 20261215;
}

TEST(StdlibAst, CutFilesParseWithNodesInsideTheirParents) {
    const Corpus& c = corpus();
    std::mt19937_64 random(seed());
    const int n = rounds();
    for (const auto& [row, text] : c.files) {
        for (int i = 0; i < n; ++i) {
            size_t cut = text.empty() ? 0 : random() % (text.size() + 1);
            while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            check_parse(std::string_view(text).substr(0, cut), fmt::format("{} cut at {}", row.path, cut));
        }
    }
}

TEST(StdlibAst, FilesWithADeletedTokenParseWithNodesInsideTheirParents) {
    const Corpus& c = corpus();
    std::mt19937_64 random(seed() + 1);
    const int n = rounds();
    std::string edited;
    for (const auto& [row, text] : c.files) {
        auto parsed = parse(text);
        const std::vector<ast::Token>& tokens = parsed.tokens();
        if (tokens.empty()) continue;
        for (int i = 0; i < n; ++i) {
            const ast::Token& token = tokens[random() % tokens.size()];
            edited.assign(text, 0, token.range.start().raw);
            edited.append(text, token.range.end().raw);
            check_parse(edited, fmt::format("{} without the token at {}..{}", row.path, token.range.start().raw,
                                            token.range.end().raw));
        }
    }
}

}  // namespace
}  // namespace yarl::tools
