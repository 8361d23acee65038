// `exported_names`: the names a star import of a module brings in, for plain modules, stubs,
// modules that bind `__all__` and modules that star-import each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/re_exports/export_collector.h"
#include "zu_python_core/re_exports/exported_names.h"
#include "zu_python_core/testing/index_fixture.h"

namespace zu::core {
namespace exported_names_test {

struct ExportCase {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;  // path, text
    std::string module;                                      // the file asked about
    std::vector<std::string> names;
};

std::vector<std::string> names_of(testing::IndexDb& tree, const std::string& path) {
    std::vector<std::string> names;
    for (const CompactName& name : exported_names(tree.db(), tree.program_file(path))) names.emplace_back(name.as_str());
    return names;
}

const std::vector<ExportCase>& cases() {
    static const std::vector<ExportCase> table = {
        {"public names only, sorted", {{"/m.py", "c = 3\na = 1\n_b = 2\n"}}, "/m.py", {"a", "c"}},
        {"a stub exports only the `x as x` imports",
         {{"/m.pyi", "import os\nimport sys as sys\ndef f(): ...\n"}}, "/m.pyi", {"f", "sys"}},
        {"a stub's from-import in the `x as x` form",
         {{"/m.pyi", "from os import path\nfrom os import sep as sep\nfrom os import name as other\n"}}, "/m.pyi", {"sep"}},
        {"a source module exports its imports", {{"/m.py", "import os.path\nfrom sys import argv\n"}}, "/m.py", {"argv", "os"}},
        {"definitions, classes and augmented targets; a bare annotation binds nothing",
         {{"/m.py", "def f(): pass\nclass C: pass\nx += 1\ny: int\n"}}, "/m.py", {"C", "f", "x"}},
        {"a stub's bare annotation is exported", {{"/m.pyi", "y: int\n"}}, "/m.pyi", {"y"}},
        {"tuple, starred and walrus targets",
         {{"/m.py", "(a, [b, *c]) = t\nif (d := 1): pass\n"}}, "/m.py", {"a", "b", "c", "d"}},
        {"names bound in branches, loops and with; not a handler's name",
         {{"/m.py", "if t:\n    a = 1\nelse:\n    b = 2\nfor i in r: pass\nwith m as w: pass\n"
                    "try:\n    pass\nexcept E as e:\n    pass\nwhile t:\n    k = 1\n"}},
         "/m.py", {"a", "b", "i", "k", "w"}},
        {"names inside functions and classes are not the module's",
         {{"/m.py", "def f():\n    inner = 1\nclass C:\n    attr = 1\n"}}, "/m.py", {"C", "f"}},
        {"comprehension variables stay inside; a walrus in one leaks out",
         {{"/m.py", "[x for x in r]\n[(y := x) for x in r]\n"}}, "/m.py", {"y"}},
        {"walrus targets in comprehension conditions and dict values",
         {{"/m.py", "[x for x in data if (n := len(x))]\n{k: (v := k) for k in d}\n"}}, "/m.py", {"n", "v"}},
        {"a walrus inside a walrus's value and one inside a lambda are not entered",
         {{"/m.py", "[(a := (b := 1)) for _ in r]\n[(lambda: (z := 1)) for _ in r]\n"}}, "/m.py", {"a"}},
        {"a walrus in an f-string of a comprehension", {{"/m.py", "[f\"{(w := 1)}\" for _ in r]\n"}}, "/m.py", {"w"}},
        {"walrus targets in defaults and annotations of a function",
         {{"/m.py", "def f(a=(p := 1), *args: (q := int), b: (r := str) = (s := 2)) -> (t := None): ...\n"}}, "/m.py",
         {"f", "p", "q", "r", "s", "t"}},
        {"a computed __all__ keeps every name", {{"/m.py", "__all__ = ['a'] + other\n_b = 1\na = 2\n"}}, "/m.py",
         {"__all__", "_b", "a"}},
        {"a star import re-exports the other module's names",
         {{"/m.py", "from n import *\nz = 1\n"}, {"/n.py", "p = 1\n_q = 2\n"}}, "/m.py", {"p", "z"}},
        {"star imports in a cycle settle", {{"/m.py", "from n import *\na = 1\n"}, {"/n.py", "from m import *\nb = 1\n"}},
         "/m.py", {"a", "b"}},
        {"a star import of a missing module brings nothing", {{"/m.py", "from missing import *\na = 1\n"}}, "/m.py", {"a"}},
        {"an empty module", {{"/m.py", ""}}, "/m.py", {}},
    };
    return table;
}

TEST(ExportedNames, Table) {
    for (const ExportCase& c : cases()) {
        SCOPED_TRACE(c.title);
        testing::IndexDb tree;
        for (const auto& [path, text] : c.files) tree.write(path, text);
        EXPECT_EQ(names_of(tree, c.module), c.names);
    }
}

// Both modules of a star-import cycle answer the union of their own names.
TEST(ExportedNames, CycleAnswersBothSides) {
    testing::IndexDb tree;
    tree.write("/m.py", "from n import *\na = 1\n");
    tree.write("/n.py", "from m import *\nb = 1\n");
    EXPECT_EQ(names_of(tree, "/n.py"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names_of(tree, "/m.py"), (std::vector<std::string>{"a", "b"}));
}

// Only the exact seven characters name the module's `__all__`.
TEST(ExportedNames, DunderAllName) {
    EXPECT_TRUE(is_dunder_all("__all__"));
    EXPECT_TRUE(is_dunder_all(CompactName("__all__").as_str()));
    for (const char* other : {"__all_", "_all__", "__all__x", "__ALL__", "all", ""}) EXPECT_FALSE(is_dunder_all(other)) << other;
}

}  // namespace exported_names_test
}  // namespace zu::core
