// The semantic syntax errors found while a module is indexed: which construct reports which
// message, at which position (1-based line and column of the reported range's start).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zu_python_core/builder/semantic_index_query.h"
#include "zu_python_core/testing/index_dump.h"
#include "zu_python_core/testing/index_fixture.h"

namespace zu::core {
namespace syntax_checks_test {

struct SyntaxCase {
    const char* title;
    const char* source;
    std::vector<std::string> errors;  // "line:column message", in report order
};

// The `error` lines of the file's index dump.
std::vector<std::string> errors_of(testing::IndexDb& tree, const std::string& path) {
    const ProgramFile file = tree.program_file(path);
    std::istringstream dump(testing::dump_index(tree.db(), file, semantic_index(tree.db(), file)));
    std::vector<std::string> errors;
    for (std::string line; std::getline(dump, line);) {
        if (line.rfind("error ", 0) == 0) errors.push_back(line.substr(6));
    }
    return errors;
}

const std::vector<SyntaxCase>& cases() {
    static const std::vector<SyntaxCase> table = {
        {"every repeat of a parameter", "def f(a, a, *, a): pass\n", {"1:10 Duplicate parameter \"a\"", "1:16 Duplicate parameter \"a\""}},
        {"repeated lambda parameters", "lambda b, b: 1\n", {"1:11 Duplicate parameter \"b\""}},
        {"distinct parameters", "def f(a, b, *c, d, **e): pass\n", {}},
        {"a repeated keyword of a call", "f(a=1, a=2)\n", {"1:8 Duplicate keyword argument `a`"}},
        {"a repeated keyword of a class", "class C(x=1, x=2): pass\n", {"1:14 Duplicate keyword argument `x`"}},
        {"`**` arguments are not keywords", "f(**a, **a)\n", {}},
        {"yield at module level", "yield 1\n", {"1:1 `yield` statement outside of a function"}},
        {"yield in a class body", "class C:\n    yield 1\n", {"2:5 `yield` statement outside of a function"}},
        {"yield from at module level", "yield from x\n", {"1:1 `yield from` statement outside of a function"}},
        {"yield in a function", "def f():\n    yield 1\n", {}},
        {"await at module level: only the asynchronous-context form", "await x\n", {"1:1 `await` outside of an asynchronous function"}},
        {"a walrus rebinding a comprehension variable", "[x for x in y if (x := 1)]\n",
         {"1:19 assignment expression cannot rebind comprehension variable"}},
        {"a lambda parameter named __debug__", "lambda __debug__: 1\n", {"1:8 cannot assign to `__debug__`"}},
        {"async for in a plain function", "def f():\n    async for x in y: pass\n",
         {"2:5 `async for` outside of an asynchronous function"}},
        {"async with in a plain function", "def f():\n    async with y: pass\n",
         {"2:5 `async with` outside of an asynchronous function"}},
        {"async for in an async function", "async def f():\n    async for x in y: pass\n", {}},
        {"a repeated type parameter", "def f[T, T](): pass\n", {"1:10 duplicate type parameter"}},
        {"a name used before its global declaration", "def f():\n    print(x)\n    global x\n",
         {"3:12 name `x` is used prior to global declaration"}},
        {"a name used before its nonlocal declaration", "def f():\n    x = 1\n    def g():\n        print(x)\n        nonlocal x\n",
         {"5:18 name `x` is used prior to nonlocal declaration"}},
        {"an annotated global", "def f():\n    global x\n    x: int = 1\n", {"3:5 annotated name `x` can't be global"}},
        {"nonlocal and global", "x = 1\ndef f():\n    global x\n    nonlocal x\n", {"4:14 name `x` is nonlocal and global"}},
    };
    return table;
}

TEST(SyntaxChecks, Table) {
    for (const SyntaxCase& c : cases()) {
        SCOPED_TRACE(c.title);
        testing::IndexDb tree;
        tree.write("/main.py", c.source);
        EXPECT_EQ(errors_of(tree, "/main.py"), c.errors) << c.source;
    }
}

// A stub written into the project reports like a source file.
TEST(SyntaxChecks, ProjectStubsReport) {
    testing::IndexDb tree;
    tree.write("/main.pyi", "def f(a, a): ...\n");
    EXPECT_EQ(errors_of(tree, "/main.pyi"), std::vector<std::string>{"1:10 Duplicate parameter \"a\""});
}

}  // namespace syntax_checks_test
}  // namespace zu::core
