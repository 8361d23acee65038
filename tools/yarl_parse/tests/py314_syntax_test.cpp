// Syntax of Python 3.12 to 3.14 against CPython 3.14's dumps (py314_goldens.mjs wrote them
// once with the pyodide build of CPython): parsed for target 3.14 each snippet has no error and
// dumps as CPython's; for target 3.11 each snippet that CPython 3.11 rejects records at least
// one unsupported-syntax error, and the others none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cpython_dump/cpython_dump.h"
#include "sections.h"
#include "yarl_python_parser/parser.h"

namespace yarl::tools {
namespace {

std::vector<std::pair<std::string, std::string>> sections(const std::string& file) {
    return read_sections(source_path("tools/yarl_parse/tests/" + file));
}

TEST(Python314Syntax, SnippetsDumpAsCPython314Does) {
    auto snippets = sections("py314_syntax.txt");
    std::map<std::string, std::string> goldens;
    for (auto& [name, text] : sections("py314_syntax.golden")) goldens[name] = text.substr(0, text.find('\n'));
    ASSERT_GE(snippets.size(), 10u);
    for (const auto& [name, source] : snippets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(goldens.contains(name)) << "no golden: rerun py314_goldens.mjs";
        auto parsed = parser::Parser(source, parser::ParseOptions{parser::Mode::Module, {3, 14}}).parse();
        for (const auto& e : parsed.errors()) ADD_FAILURE() << e.message() << " at " << e.range.start().raw;
        EXPECT_TRUE(parsed.unsupported_syntax_errors().empty());
        EXPECT_EQ(cpython_dump::dump_root(parsed.root(), {.source = source}), goldens[name]);

        auto old = parser::Parser(source, parser::ParseOptions{parser::Mode::Module, {3, 11}}).parse();
        EXPECT_TRUE(old.errors().empty());
        bool accepted_by_311 = name.ends_with("(3.11 too)");
        EXPECT_EQ(old.unsupported_syntax_errors().empty(), accepted_by_311);
    }
}

}  // namespace
}  // namespace yarl::tools
