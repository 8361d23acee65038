// The type-check database, the type-check run and import collection.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "orvik_type_checking/imports.h"
#include "orvik_type_checking/type_check.h"
#include "yarl_db/source/source_text.h"

namespace orvik::type_checking {
namespace {

namespace dx = yarl::diagnostics;

struct Session {
    std::unique_ptr<MemoryDb> db = new_memory_db();
    unsigned __int128 counter = 0;

    TypeCheckOutcome check(std::string_view code, std::string_view imports = {}, std::optional<std::string_view> stubs = std::nullopt,
                           std::vector<ModuleStub> module_stubs = {}, std::string_view script = "main.py") {
        TypeCheckRequest r;
        r.code = code;
        r.script_name = script;
        r.module_stubs = module_stubs;
        r.committed_imports = imports;
        if (stubs) r.interactive_stubs = InteractiveStubs{*stubs, "repl_type_stubs.pyi"};
        return type_check_source(r, *db, counter);
    }
    std::string text_of(const std::string& path) {
        auto t = db->test_system().read_to_string(yarl::db::SystemPath(path));
        return t ? *t : "<" + t.error().display() + ">";
    }
    bool exists(const std::string& path) { return db->test_system().path_exists(yarl::db::SystemPath(path)); }
};

std::string rendered(const TypeCheckOutcome& outcome, DiagnosticFormat format) {
    const auto* report = std::get_if<TypeCheckReport>(&outcome);
    if (!report) return "<no report>";
    TypeCheckReport r = *report;
    r.format = format;
    std::string out;
    EXPECT_TRUE(render_diagnostics(r, out));
    return out;
}

TEST(MemoryDb, Construction) {
    auto db = new_memory_db();
    const auto& settings = db->program_settings();
    EXPECT_EQ(settings.python_version, (yarl::ast::PythonVersion{3, 14}));
    EXPECT_EQ(settings.python_platform.identifier, std::optional<std::string>("win32"));
    EXPECT_EQ(settings.search_paths.debug(),
              "SearchPaths { static_paths: [SearchPath(FirstParty(\"/\"))], stdlib_path: "
              "Some(SearchPath(StandardLibraryVendored(VendoredPathBuf(\"stdlib\")))), real_stdlib_path: None, site_packages: [], .. }");
    EXPECT_EQ(db->files().root_count(), 1u);
    EXPECT_EQ(db->files().root(*db, yarl::db::SystemPath("/"))->kind_at_time_of_creation(*db), yarl::db::FileRootKind::Project);
    EXPECT_EQ(settings.search_paths.typeshed_versions().size(), 44u);
    // Every rule but those of level Ignore.
    EXPECT_EQ(db->enabled_rules().rules.size(), 123u);
    EXPECT_TRUE(db->check_options().honour_type_ignore);
    EXPECT_EQ(db->file_lookup().working_directory(), "/");
    // Two databases: the same archive, their own programs.
    auto other = new_memory_db();
    EXPECT_TRUE(other->stub_archive().shares_with(db->stub_archive()));
    EXPECT_DEATH(db->dyn_clone(), "MemoryDb::dyn_clone called");
}

TEST(MemoryDb, WritesAndTheProgram) {
    auto db = new_memory_db();
    unsigned __int128 counter = 0;
    auto file = db->write_file("/a/b/c.py", "x = 1\n", counter);
    ASSERT_TRUE(file);
    EXPECT_TRUE(db->test_system().is_directory(yarl::db::SystemPath("/a/b")));
    EXPECT_EQ(counter, 1u);
    const yarl::db::FileRoot root = *db->files().root(*db, yarl::db::SystemPath("/"));
    EXPECT_EQ(root.revision(*db), yarl::db::FileRevision{1});
    ASSERT_TRUE(db->write_file("/a/b/c.py", "x = 1\n", counter));  // the same text: a write all the same
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(root.revision(*db), yarl::db::FileRevision{2});
    EXPECT_EQ(db->write_file("/a", "", counter).error(), "is a directory");
    EXPECT_EQ(counter, 2u);  // refused: not counted
    EXPECT_EQ(db->write_file("/a/b/c.py/d.py", "", counter).error(), "not a directory");
    // The program: computed once, one program file per file.
    const Program program = db->program();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(db->write_file("/main.py", "y = " + std::to_string(i) + "\n", counter));
        EXPECT_EQ(db->program(), program);
    }
    EXPECT_EQ(db->table<yarl::query::QueryTable<ProgramQuery>>().executions(), 1u);
    EXPECT_EQ(db->program_file(*file), db->program_file(*file));
    EXPECT_EQ(program.resolver_environment(*db).python_version(*db), (yarl::ast::PythonVersion{3, 14}));
    // Archive files are not checked.
    auto stub = db->files().stub_archive_file(*db, yarl::db::VendoredPath("stdlib/builtins.pyi"));
    ASSERT_TRUE(stub);
    EXPECT_FALSE(db->should_check_file(*stub));
    EXPECT_TRUE(db->check_file(*stub).empty());
    EXPECT_TRUE(db->should_check_file(*file));
}

TEST(TypeCheckRun, StubFileLayout) {
    {
        Session s;
        EXPECT_TRUE(std::holds_alternative<CleanRun>(s.check("x = 1\n", {}, std::nullopt, {{"pkg.mod", "y: int"}})));
        EXPECT_EQ(s.text_of("/pkg/__init__.pyi"), "");
        EXPECT_EQ(s.text_of("/pkg/mod.pyi"), "y: int");
    }
    {
        Session s;
        s.check("", {}, std::nullopt, {{"pkg", "a: int"}, {"pkg.mod", "b: int"}});
        EXPECT_EQ(s.text_of("/pkg/__init__.pyi"), "a: int");
        EXPECT_EQ(s.text_of("/pkg/mod.pyi"), "b: int");
    }
    {
        Session s;
        s.check("", {}, std::nullopt, {{"a.b.c", "c"}, {"a.b.d", "d"}});
        EXPECT_EQ(s.text_of("/a/__init__.pyi"), "");
        EXPECT_EQ(s.text_of("/a/b/__init__.pyi"), "");
        EXPECT_EQ(s.text_of("/a/b/c.pyi"), "c");
        EXPECT_EQ(s.text_of("/a/b/d.pyi"), "d");
        EXPECT_EQ(s.counter, 5u);  // each parent planned once, then the script
    }
    {
        Session s;
        s.check("", {}, std::nullopt, {{"pkg", "p"}, {"pkgx.mod", "m"}});
        EXPECT_EQ(s.text_of("/pkg.pyi"), "p");
    }
    for (const char* bad : {"a..b", "a.", "1a", "a.class", ""}) {
        Session s;
        auto outcome = s.check("x = 1\n", {}, std::nullopt, {{"ok", ""}, {bad, "x"}});
        ASSERT_TRUE(std::holds_alternative<FailedRun>(outcome)) << bad;
        EXPECT_EQ(std::get<FailedRun>(outcome).message, std::string("invalid module name ") + bad);
        EXPECT_EQ(s.counter, 0u) << "nothing is written";
    }
}

TEST(TypeCheckRun, PreludeAwaitAndMapping) {
    Session s;
    // A clean run keeps the prelude and the code in the script file.
    EXPECT_TRUE(std::holds_alternative<CleanRun>(s.check("x = 1\n", "import os")));
    EXPECT_EQ(s.text_of("/main.py"), "import os\nx = 1\n");
    // With diagnostics the script holds the code alone and ranges are the code's own.
    auto outcome = s.check("print(1 2)\n", "import os");
    ASSERT_TRUE(std::holds_alternative<TypeCheckReport>(outcome));
    EXPECT_EQ(s.text_of("/main.py"), "print(1 2)\n");
    const auto& report = std::get<TypeCheckReport>(outcome);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].primary_span()->range, yarl::TextRange(yarl::TextSize(8), yarl::TextSize(9)));
    // Interactive stubs: a prelude line of 30 bytes.
    EXPECT_EQ(rendered(s.check("print(1 2)\n", {}, "x: int\n"), DiagnosticFormat::Concise),
              "main.py:1:9: error[invalid-syntax] Expected `,`, found int\n");
    EXPECT_EQ(s.text_of("/repl_type_stubs.pyi"), "x: int\n");
    // A syntax error of the prelude itself is dropped; the code is clean.
    EXPECT_TRUE(std::holds_alternative<CleanRun>(s.check("x = 1\n", "import os(\n")));
    // Top-level await reports are dropped; the code then runs.
    EXPECT_TRUE(std::holds_alternative<CleanRun>(s.check("await f()\n")));
    // The script colliding with the stubs file, only with interactive stubs.
    auto collision = s.check("x = 1\n", {}, "y: int\n", {}, "repl_type_stubs.pyi");
    ASSERT_TRUE(std::holds_alternative<FailedRun>(collision));
    EXPECT_EQ(std::get<FailedRun>(collision).message,
              "script `repl_type_stubs.pyi` collides with the type stubs file `repl_type_stubs.pyi`");
    EXPECT_TRUE(std::holds_alternative<CleanRun>(s.check("x = 1\n", {}, std::nullopt, {}, "repl_type_stubs.pyi")));
}

TEST(TypeCheckRun, ANotebookScriptGetsNoPrelude) {
    // Neither the committed imports nor the interactive stubs' import go before a notebook's
    // JSON; the stubs file is still written.
    Session s;
    s.check("{}", "import os\n", "x: int\n", {}, "nb.ipynb");
    EXPECT_EQ(s.text_of("/nb.ipynb"), "{}");
    EXPECT_EQ(s.text_of("/repl_type_stubs.pyi"), "x: int\n");
    // Only the exact extension makes a notebook.
    s.check("x = 1\n", "import os\n", std::nullopt, {}, "nb.IPYNB");
    EXPECT_EQ(s.text_of("/nb.IPYNB"), "import os\nx = 1\n");
}

// The prelude and the code must fit 32-bit offsets: checked before the script is written (the
// code is a view of untouched address space, never read).
TEST(TypeCheckRun, APreludeAndCodeBeyondThirtyTwoBits) {
    const size_t size = (size_t{1} << 32) - 5;
    void* space = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(space, MAP_FAILED);
    Session s;
    auto outcome = s.check(std::string_view(static_cast<const char*>(space), size), "import os\n");
    munmap(space, size);
    ASSERT_TRUE(std::holds_alternative<FailedRun>(outcome));
    EXPECT_EQ(std::get<FailedRun>(outcome).message, "number too large to fit in target type");
    EXPECT_FALSE(s.exists("/main.py"));
}

TEST(TypeCheckRun, ANotebookScriptIsCheckedCellByCell) {
    // The first code cell is clean, a markdown cell sits between, the second code cell (the
    // notebook's third cell) holds the error.
    const std::string nb =
        "{\"cells\": [{\"cell_type\": \"code\", \"metadata\": {}, \"outputs\": [], \"source\": \"x = 1\"}, "
        "{\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": \"# t\"}, "
        "{\"cell_type\": \"code\", \"metadata\": {}, \"outputs\": [], \"source\": [\"y = 2\\n\", \"print(1 2)\"]}], "
        "\"metadata\": {}, \"nbformat\": 4, \"nbformat_minor\": 5}";
    // Behind committed imports (not put before a notebook's JSON).
    Session s;
    const TypeCheckOutcome outcome = s.check(nb, "import os\n", std::nullopt, {}, "nb.ipynb");
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Full),
              "error[invalid-syntax]: Expected `,`, found int\n --> nb.ipynb:cell 3:2:9\n  |\n1 | y = 2\n2 | print(1 2)\n"
              "  |         ^\n\n");
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Concise), "nb.ipynb:cell 3:2:9: error[invalid-syntax] Expected `,`, found int\n");
    const std::string json = rendered(outcome, DiagnosticFormat::JsonLines);
    EXPECT_NE(json.find("{\"cell\":3,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"location\":{\"column\":9,\"row\":2}"), std::string::npos) << json;
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Pylint), "nb.ipynb:1: [invalid-syntax] Expected `,`, found int\n");
    // A notebook that does not read: the io error on the whole file.
    Session broken;
    EXPECT_EQ(rendered(broken.check("{\"cells\": 1}", {}, std::nullopt, {}, "nb.ipynb"), DiagnosticFormat::Concise),
              "nb.ipynb: error[io] Failed to read notebook: This file does not match the schema expected of Jupyter "
              "Notebooks: invalid type: integer `1`, expected a sequence at line 1 column 11\n");
}

// The filters and the mapping over diagnostics made here (nothing checked).
TEST(TypeCheckRun, FiltersAndMappingOfInjectedDiagnostics) {
    const dx::FileHandle script{1, 1}, other{2, 1};
    auto at = [](dx::FileHandle f, uint32_t a, uint32_t b) {
        return dx::Span{f, yarl::TextRange(yarl::TextSize(a), yarl::TextSize(b))};
    };
    auto made = [&](dx::DiagnosticId id, std::string message, dx::Span primary) {
        dx::Diagnostic d(std::move(id), dx::Severity::Error, std::move(message));
        d.annotate(dx::Annotation::primary(primary));
        return d;
    };
    const dx::DiagnosticId syntax(dx::DiagnosticId::Kind::InvalidSyntax);
    std::vector<dx::Diagnostic> list;
    list.push_back(made(syntax, "`await` outside of an asynchronous function", at(script, 20, 25)));
    list.push_back(made(syntax, "`await` statement outside of a function", at(script, 20, 25)));
    list.push_back(made(dx::DiagnosticId::lint("some-rule"), "`await` statement outside of a function", at(script, 20, 25)));
    list.push_back(made(syntax, "in the prelude", at(script, 3, 4)));
    list.push_back(made(syntax, "the prelude's last byte", at(script, 9, 12)));
    list.push_back(made(syntax, "in another file", at(other, 3, 4)));
    dx::Diagnostic mapped = made(syntax, "code", at(script, 15, 18));
    mapped.annotate(dx::Annotation::secondary(at(script, 2, 4)));
    mapped.annotate(dx::Annotation::secondary(at(other, 2, 4)));
    list.push_back(std::move(mapped));
    // "import os\n" is a prelude of 10 bytes.
    drop_unreported(list, script, 10);
    std::vector<std::string> kept;
    for (const dx::Diagnostic& d : list) kept.emplace_back(d.message());
    EXPECT_EQ(kept, (std::vector<std::string>{"`await` statement outside of a function", "in another file", "code"}));
    map_onto_code(list, script, 10, 20);
    const auto annotations = list.back().annotations();
    ASSERT_EQ(annotations.size(), 3u);
    EXPECT_EQ(annotations[0].span.range, yarl::TextRange(yarl::TextSize(5), yarl::TextSize(8)));
    EXPECT_EQ(annotations[1].span.range, yarl::TextRange(yarl::TextSize(0), yarl::TextSize(0)));
    EXPECT_EQ(annotations[2].span.range, yarl::TextRange(yarl::TextSize(2), yarl::TextSize(4))) << "another file's";
    EXPECT_EQ(list[1].annotations()[0].span.range, yarl::TextRange(yarl::TextSize(3), yarl::TextSize(4)));
    // Ends past the code are clamped to its size.
    std::vector<dx::Diagnostic> late;
    late.push_back(made(syntax, "late", at(script, 25, 40)));
    map_onto_code(late, script, 10, 20);
    EXPECT_EQ(late[0].annotations()[0].span.range, yarl::TextRange(yarl::TextSize(15), yarl::TextSize(20)));
}

// "print(1 2)" in each format, colour off.
TEST(TypeCheckRun, TheNineFormats) {
    Session s;
    const TypeCheckOutcome outcome = s.check("print(1 2)\n");
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Full),
              "error[invalid-syntax]: Expected `,`, found int\n --> main.py:1:9\n  |\n1 | print(1 2)\n  |         ^\n\n");
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Concise), "main.py:1:9: error[invalid-syntax] Expected `,`, found int\n");
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Pylint), "main.py:1: [invalid-syntax] Expected `,`, found int\n");
    EXPECT_EQ(rendered(outcome, DiagnosticFormat::Azure),
              "##vso[task.logissue type=error;sourcepath=/main.py;linenumber=1;columnnumber=9;code=invalid-syntax;]"
              "Expected `,`, found int\n");
}

// The snippets of data/import_goldens.txt, with the lines and modules CPython's ast.unparse
// gives (data/make_import_goldens.py).
TEST(CollectImports, AgainstCPython) {
    const char* dir = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(dir, nullptr) << "run through CTest";
    std::ifstream in(std::string(dir) + "/src/orvik_type_checking/tests/data/import_goldens.txt", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    size_t cases = 0;
    for (size_t at = text.find("=== snippet\n"); at != std::string::npos; ++cases) {
        const size_t snippet = at + 12;
        const size_t lines = text.find("--- lines\n", snippet);
        const size_t modules = text.find("--- modules\n", lines);
        const size_t next = text.find("=== snippet\n", modules);
        const std::string code = text.substr(snippet, lines - snippet);
        const std::string want_lines = text.substr(lines + 10, modules - lines - 10);
        const std::string want_modules = text.substr(modules + 12, (next == std::string::npos ? text.size() : next) - modules - 12);
        ImportScan scan = collect_imports(code);
        EXPECT_EQ(scan.text, want_lines) << code;
        std::string got_modules;
        for (const auto& [name, range] : scan.modules) got_modules += name + "\n";
        EXPECT_EQ(got_modules, want_modules) << code;
        at = next;
    }
    EXPECT_EQ(cases, 15u);
}

TEST(CollectImports, LinesAndModules) {
    ImportScan a = collect_imports("import numpy as np, os.path\n");
    EXPECT_EQ(a.text, "import numpy as np, os.path\n");
    ASSERT_EQ(a.modules.size(), 2u);
    EXPECT_EQ(a.modules[0].first, "numpy");
    EXPECT_EQ(a.modules[1].first, "os");
    EXPECT_EQ(a.modules[1].second, a.modules[0].second);
    ImportScan b = collect_imports("from collections.abc import (Mapping,\n    Sequence as Seq)\n");
    EXPECT_EQ(b.text, "from collections.abc import Mapping, Sequence as Seq\n");
    EXPECT_EQ(b.modules[0].first, "collections");
    ImportScan c = collect_imports("from . import x\nfrom .pkg import y\nfrom __future__ import annotations\n");
    EXPECT_EQ(c.text, "");
    EXPECT_TRUE(c.modules.empty());
    EXPECT_EQ(collect_imports("from m import *\n").text, "from m import *\n");
    const std::string_view nested =
        "if x:\n import a\nelse:\n import b\nfor i in y:\n import c\nelse:\n import d\nwhile z:\n import e\n"
        "with w:\n import f\nmatch v:\n case 1:\n  import g\ntry:\n import h\nexcept E:\n import i\nelse:\n import j\n"
        "finally:\n import k\ndef fn():\n import no\nclass C:\n import no2\nimport json\nimport json\n";
    ImportScan d = collect_imports(nested);
    EXPECT_EQ(d.text, "import a\nimport b\nimport c\nimport d\nimport e\nimport f\nimport g\nimport h\nimport i\nimport j\nimport k\n"
                      "import json\nimport json\n");
    EXPECT_EQ(d.modules.size(), 12u);
    EXPECT_EQ(d.modules.back().first, "json");
    EXPECT_EQ(d.modules.back().second.start().raw, nested.find("import json"));
    ImportScan bad = collect_imports("import os\nprint(1 2)\n");
    EXPECT_TRUE(bad.text.empty());
    EXPECT_TRUE(bad.modules.empty());
}

}  // namespace
}  // namespace orvik::type_checking
