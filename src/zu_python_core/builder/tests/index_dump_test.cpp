// The golden index dumps: each data file of index_dumps/ holds the cases of one concern, each
// case a small tree of files and the expected dump of some of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zu_python_core/builder/semantic_index_query.h"
#include "zu_python_core/testing/index_dump.h"
#include "zu_python_core/testing/index_fixture.h"

namespace zu::core {
namespace index_dump_test {

struct DumpCase {
    std::string title;
    std::vector<std::pair<std::string, std::string>> files;  // path, text
    std::vector<std::pair<std::string, std::string>> dumps;  // path, expected dump
};

std::vector<DumpCase> read_cases(const std::string& name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/src/zu_python_core/builder/tests/index_dumps/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<DumpCase> cases;
    std::string* body = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("=== case ", 0) == 0) {
            cases.push_back(DumpCase{line.substr(9), {}, {}});
            body = nullptr;
        } else if (line.rfind("--- file ", 0) == 0 && !cases.empty()) {
            cases.back().files.emplace_back(line.substr(9), "");
            body = &cases.back().files.back().second;
        } else if (line.rfind("--- dump ", 0) == 0 && !cases.empty()) {
            cases.back().dumps.emplace_back(line.substr(9), "");
            body = &cases.back().dumps.back().second;
        } else if (body != nullptr) {
            *body += line + "\n";
        }
    }
    EXPECT_FALSE(cases.empty()) << path;
    return cases;
}

void run_cases(const std::string& name) {
    for (const DumpCase& c : read_cases(name)) {
        SCOPED_TRACE(name + ": " + c.title);
        testing::IndexDb tree;
        for (const auto& [path, text] : c.files) tree.write(path, text);
        for (const auto& [path, expected] : c.dumps) {
            const ProgramFile file = tree.program_file(path);
            EXPECT_EQ(testing::dump_index(tree.db(), file, semantic_index(tree.db(), file)), expected) << path;
        }
    }
}

TEST(IndexDump, Parameters) { run_cases("parameters.txt"); }
TEST(IndexDump, Scopes) { run_cases("scopes.txt"); }
TEST(IndexDump, Imports) { run_cases("imports.txt"); }
TEST(IndexDump, StarImports) { run_cases("star_imports.txt"); }
TEST(IndexDump, Branches) { run_cases("branches.txt"); }
TEST(IndexDump, TryExcept) { run_cases("try_except.txt"); }
TEST(IndexDump, Errors) { run_cases("errors.txt"); }
TEST(IndexDump, Expressions) { run_cases("expressions.txt"); }
TEST(IndexDump, Assignments) { run_cases("assignments.txt"); }
TEST(IndexDump, Loops) { run_cases("loops.txt"); }
TEST(IndexDump, Definitions) { run_cases("definitions.txt"); }
TEST(IndexDump, ConditionAliases) { run_cases("condition_aliases.txt"); }
TEST(IndexDump, WithAndMatch) { run_cases("with_match.txt"); }
TEST(IndexDump, Exceptions) { run_cases("exceptions.txt"); }
TEST(IndexDump, ImportForms) { run_cases("import_forms.txt"); }

}  // namespace index_dump_test
}  // namespace zu::core
