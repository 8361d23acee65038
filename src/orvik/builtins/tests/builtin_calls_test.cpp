// Builtin calls and frozen modules end to end: every snippet of data/builtin_calls/snippets.py
// (and of data/frozen_modules/) is compiled and run,
// and what it printed and the exception that escaped must equal CPython's (golden.txt, written by
// make_goldens.py), except where differences.txt says otherwise. The heap is audited after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

fs::path data_dir(std::string_view corpus) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "src/orvik/builtins/tests/data" / corpus;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split_blocks(const std::string& text) {
    std::vector<std::string> out;
    const std::string sep = "\n# ----\n";
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + sep.size();
    }
}

// "first line<TAB>text<TAB>..." lines, keyed by the snippet's first line.
std::map<std::string, std::string> tab_table(const fs::path& p) {
    std::map<std::string, std::string> table;
    std::istringstream in(read_file(p));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find('\t');
        const size_t b = line.find('\t', a + 1);
        table.emplace(line.substr(0, a), line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
    }
    return table;
}

std::string golden_form(const testing::ProgramRun& run) {
    std::string text = run.printed;
    if (run.uncaught) text += "--- uncaught\n" + *run.uncaught + "\n";
    return text;
}

// Runs every snippet of the corpus `corpus` against its goldens (a missing differences.txt lists
// nothing).
void check_corpus(std::string_view corpus) {
    const fs::path dir = data_dir(corpus);
    std::vector<std::string> snippets = split_blocks(read_file(dir / "snippets.py"));
    const std::vector<std::string> goldens = split_blocks(read_file(dir / "golden.txt"));
    // The first block carries the file's heading comment.
    ASSERT_EQ(snippets.size(), goldens.size());
    const std::map<std::string, std::string> differences = tab_table(dir / "differences.txt");
    size_t overridden = 0;
    for (size_t i = 0; i < snippets.size(); ++i) {
        const std::string& source = snippets[i];
        std::string expected = goldens[i];
        // A golden ends with its program's last newline; the splitting took the final one of the file.
        if (i + 1 == goldens.size() && !expected.empty() && expected.back() != '\n') expected += '\n';
        const std::string first_line = source.substr(0, source.find('\n'));
        if (auto it = differences.find(first_line); it != differences.end()) {
            expected = "--- uncaught\n" + it->second + "\n";
            ++overridden;
        }
        const testing::ProgramRun run = testing::run_program(source + "\n");
        EXPECT_FALSE(run.failure) << source << "\n" << run.failure.value_or("");
        EXPECT_EQ(golden_form(run), expected) << source;
    }
    EXPECT_EQ(overridden, differences.size()) << "a line of differences.txt matches no snippet";
}

TEST(BuiltinCalls, SnippetsMatchCPython) { check_corpus("builtin_calls"); }

// The frozen modules (stat, keyword, colorsys) imported and used as CPython 3.14's own.
TEST(FrozenModules, SnippetsMatchCPython) { check_corpus("frozen_modules"); }

}  // namespace
}  // namespace orvik
