// Resolution of module names over in-memory trees and the stub archive: precedence within a
// directory and across search paths, stub packages, namespace packages, names the standard
// library keeps, versions, the last search above the importing file.
#include <gtest/gtest.h>

#include <algorithm>

#include "yarl_db/log.h"

#include "zu_module_resolver/resolve/search/dynamic_paths.h"
#include "zu_module_resolver/tests/cpython_goldens.h"
#include "zu_module_resolver/tests/resolver_fixture.h"

namespace zu::resolver {
namespace {

using goldens::kPrecedenceGoldens;
using goldens::PrecedenceGolden;

using testing::ResolverDb;
using testing::TreeFile;
using M = ModuleResolveMode;

const SearchPathSettings kWithSitePackages{{SystemPath("/")}, {}, {SystemPath("/site")}};

struct ResolveCase {
    const char* what;
    std::vector<TreeFile> files;
    const char* name;
    M mode;
    const char* expected;
    PythonVersion version = {3, 14};
    const SearchPathSettings* settings = nullptr;
    const char* from = "/__main__.py";
};

TEST(Resolve, Table) {
    const ResolveCase cases[] = {
        {"a stub the version table does not list", {}, "enum", M::Typing, "none"},
        {"tomllib before 3.11", {}, "tomllib", M::Typing, "none", {3, 10}},
        {"tomllib from 3.11", {}, "tomllib", M::Typing, "vendored://stdlib/tomllib.pyi Module"},
        {"a package of the archive", {}, "os", M::Typing, "vendored://stdlib/os/__init__.pyi Package Os"},
        {"a submodule of the archive", {}, "os.path", M::Typing, "vendored://stdlib/os/path.pyi Module"},
        {"a known module of the archive", {}, "typing", M::Typing, "vendored://stdlib/typing.pyi Module Typing"},
        {"collections.abc is known", {}, "collections.abc", M::Typing, "vendored://stdlib/collections/abc.pyi Module CollectionsAbc"},
        {"an unlisted submodule of a listed package", {}, "os.nothing", M::Typing, "none"},
        {"the archive is not searched in runtime mode", {}, "json", M::Runtime, "none"},
        {"a first-party module shadows json", {{"/json.py", ""}}, "json", M::Typing, "/json.py Module"},
        {"sys cannot be shadowed", {{"/sys.pyi", ""}}, "sys", M::Typing, "vendored://stdlib/sys.pyi Module Sys"},
        {"types cannot be shadowed", {{"/types.py", ""}}, "types", M::Typing, "vendored://stdlib/types.pyi Module Types"},
        {"types cannot be shadowed at run time", {{"/types.py", ""}}, "types", M::Runtime, "none"},
        {"typing_extensions cannot be shadowed", {{"/typing_extensions.py", ""}}, "typing_extensions", M::Typing,
         "vendored://stdlib/typing_extensions.pyi Module TypingExtensions"},
        {"typing_extensions can be with some shadowing", {{"/typing_extensions.py", ""}}, "typing_extensions",
         M::RuntimeWithSomeShadowing, "/typing_extensions.py Module"},
        {"a first-party typing is not known", {{"/typing.py", ""}}, "typing", M::Runtime, "/typing.py Module"},
        {"the rule keeps first components alone: a first-party os package wins for os.path",
         {{"/os/__init__.py", ""}, {"/os/path.py", ""}}, "os.path", M::Typing, "/os/path.py Module"},
        {"a directory alone is a namespace package", {{"/ns/a.py", ""}}, "ns", M::Typing, "namespace ns"},
        {"a module in a namespace package", {{"/ns/a.py", ""}}, "ns.a", M::Typing, "/ns/a.py Module"},
        {"a stub beats a module in typing mode", {{"/m.py", ""}, {"/m.pyi", ""}}, "m", M::Typing, "/m.pyi Module"},
        {"runtime mode reads no stub", {{"/m.py", ""}, {"/m.pyi", ""}}, "m", M::Runtime, "/m.py Module"},
        {"a package's stub initialiser in typing mode", {{"/pkg/__init__.py", ""}, {"/pkg/__init__.pyi", ""}}, "pkg", M::Typing,
         "/pkg/__init__.pyi Package"},
        {"a package's initialiser at run time", {{"/pkg/__init__.py", ""}, {"/pkg/__init__.pyi", ""}}, "pkg", M::Runtime,
         "/pkg/__init__.py Package"},
        {"a package beats a module file", {{"/p/__init__.py", ""}, {"/p.py", ""}}, "p", M::Typing, "/p/__init__.py Package"},
        {"a module file beats a namespace directory", {{"/mod/x.py", ""}, {"/mod.py", ""}}, "mod", M::Typing, "/mod.py Module"},
        {"an entry that only starts with the name", {{"/mod_extra.py", ""}}, "mod", M::Typing, "none"},
        {"a module has no children", {{"/m.py", ""}, {"/m/x.py", ""}}, "m.x", M::Typing, "none"},
        {"a package's missing submodule", {{"/p/__init__.py", ""}}, "p.q", M::Typing, "none"},
        {"a stub package beats a later runtime package",
         {{"/foo-stubs/__init__.pyi", ""}, {"/site/foo/__init__.py", ""}}, "foo", M::Typing, "/foo-stubs/__init__.pyi Package",
         {3, 14}, &kWithSitePackages},
        {"a stub package after the standard library beats an earlier module",
         {{"/foo.py", ""}, {"/site/foo-stubs/__init__.pyi", ""}}, "foo", M::Typing, "/site/foo-stubs/__init__.pyi Package",
         {3, 14}, &kWithSitePackages},
        {"the standard library ends the walk before a later os-stubs",
         {{"/site/os-stubs/__init__.pyi", ""}}, "os", M::Typing, "vendored://stdlib/os/__init__.pyi Package Os", {3, 14},
         &kWithSitePackages},
        {"runtime mode has no stub packages",
         {{"/foo-stubs/__init__.pyi", ""}, {"/site/foo/__init__.py", ""}}, "foo", M::Runtime, "/site/foo/__init__.py Package",
         {3, 14}, &kWithSitePackages},
        {"a complete stub package hides the runtime package's submodules",
         {{"/site/foo-stubs/__init__.pyi", ""}, {"/site/foo/__init__.py", ""}, {"/site/foo/bar.py", ""}}, "foo.bar", M::Typing,
         "none", {3, 14}, &kWithSitePackages},
        {"a partial stub package lets them through",
         {{"/site/foo-stubs/__init__.pyi", ""}, {"/site/foo-stubs/py.typed", "partial\n"}, {"/site/foo/__init__.py", ""},
          {"/site/foo/bar.py", ""}},
         "foo.bar", M::Typing, "/site/foo/bar.py Module", {3, 14}, &kWithSitePackages},
        {"a stub package's own submodule",
         {{"/site/foo-stubs/__init__.pyi", ""}, {"/site/foo-stubs/bar.pyi", ""}, {"/site/foo/__init__.py", ""},
          {"/site/foo/bar.py", ""}},
         "foo.bar", M::Typing, "/site/foo-stubs/bar.pyi Module", {3, 14}, &kWithSitePackages},
        {"a module file named like a stub package is none", {{"/foo-stubs.pyi", ""}, {"/bar-stubs/__init__.pyi", ""}, {"/site/foo.py", ""}}, "foo", M::Typing,
         "/site/foo.py Module", {3, 14}, &kWithSitePackages},
        {"namespace portions of two search paths merge", {{"/ns/a.py", ""}, {"/site/ns/b.py", ""}}, "ns.b", M::Typing,
         "/site/ns/b.py Module", {3, 14}, &kWithSitePackages},
        {"a later regular package beats an earlier namespace directory", {{"/pkg/a.py", ""}, {"/site/pkg/__init__.py", ""}}, "pkg",
         M::Typing, "/site/pkg/__init__.py Package", {3, 14}, &kWithSitePackages},
        {"pytest is known from site-packages", {{"/site/pytest/__init__.py", ""}}, "pytest", M::Runtime,
         "/site/pytest/__init__.py Package Pytest", {3, 14}, &kWithSitePackages},
        {"pytest is not known from the first-party root", {{"/pytest/__init__.py", ""}}, "pytest", M::Runtime,
         "/pytest/__init__.py Package"},
        {"the directories above the importing file", {{"/sub/proj/pyproject.toml", ""}, {"/sub/proj/sibling.py", ""}}, "sibling",
         M::Typing, "/sub/proj/sibling.py Module", {3, 14}, nullptr, "/sub/proj/main.py"},
        {"not from elsewhere", {{"/sub/proj/pyproject.toml", ""}, {"/sub/proj/sibling.py", ""}}, "sibling", M::Typing, "none"},
    };
    for (const ResolveCase& c : cases) {
        ResolverDb db(c.files, c.version, c.settings ? std::optional(*c.settings) : std::nullopt);
        EXPECT_EQ(db.describe(db.resolve(c.name, c.mode, c.from)), c.expected) << c.what;
    }
}

// Run-time imports over two path entries, as CPython 3.11 answers them.
TEST(Resolve, RuntimePrecedenceAsCpython) {
    const SearchPathSettings two_roots{{SystemPath("/p1"), SystemPath("/p2")}};
    for (const PrecedenceGolden& g : kPrecedenceGoldens) {
        std::vector<TreeFile> files{{"/p1/.keep", ""}, {"/p2/.keep", ""}};
        std::string listed;
        for (const char* f : g.files) {
            files.push_back({f, ""});
            listed += std::string(f) + " ";
        }
        ResolverDb db(files, {3, 14}, two_roots);
        EXPECT_EQ(db.describe(db.resolve(g.name, M::Runtime)), g.expected) << listed << g.name;
    }
}

TEST(Resolve, ModuleGetters) {
    ResolverDb db(std::vector<TreeFile>{{"/ns/a.py", ""}});
    const std::optional<Module> ns = db.resolve("ns");
    ASSERT_TRUE(ns);
    EXPECT_EQ(ns->kind(db.db()), ModuleKind::Package);
    EXPECT_FALSE(ns->file(db.db()));
    EXPECT_EQ(ns->search_path(db.db()), nullptr);
    EXPECT_FALSE(ns->known(db.db()));
    EXPECT_EQ(ns->environment(db.db()), db.environment());
    const std::optional<Module> os = db.resolve("os");
    ASSERT_TRUE(os);
    EXPECT_EQ(os->search_path(db.db())->kind(), SearchPathKind::StandardLibraryVendored);
    // Interned: the same resolution in another mode that finds the same file is the same module.
    EXPECT_EQ(*db.resolve("os.path"), *db.resolve("os.path"));
    EXPECT_NE(*os, *db.resolve("os.path"));
}

TEST(Resolve, TextsAndDebugForms) {
    EXPECT_EQ(module_resolve_mode_text(M::Typing), "typing mode");
    EXPECT_EQ(module_resolve_mode_text(M::Runtime), "runtime mode");
    EXPECT_EQ(module_resolve_mode_text(M::RuntimeWithSomeShadowing), "runtime mode with some shadowing allowed");
    EXPECT_EQ(yarl::ast::debug_string(*ModuleName::parse("os.path")), "ModuleName(\"os.path\")");
    ResolverDb db(std::vector<TreeFile>{{"/ns/a.py", ""}});
    const Module os = *db.resolve("os");
    const Module ns = *db.resolve("ns");
    EXPECT_EQ(yarl::ast::debug_string(os).substr(0, 7), "Module(");
    yarl::query::Attach attach(db.db());
    EXPECT_EQ(yarl::ast::debug_string(os),
              "Module { name: ModuleName(\"os\"), kind: Package, file: Some(File(Vendored(\"stdlib/os/__init__.pyi\"))), "
              "search_path: Some(SearchPath(StandardLibraryVendored(VendoredPathBuf(\"stdlib\")))), known: Some(Os) }");
    EXPECT_EQ(yarl::ast::debug_string(ns), "Module { name: ModuleName(\"ns\"), kind: Package, file: None, search_path: None, known: None }");
}

std::vector<std::string>& log_lines() {
    static std::vector<std::string> lines;
    return lines;
}

// The messages of the resolution's own target, while the test runs.
class CapturedLog {
public:
    CapturedLog() : previous_(yarl::db::set_log_sink([](yarl::db::LogLevel, std::string_view target, std::string_view message) {
        if (target == "zu_module_resolver::resolve") log_lines().emplace_back(message);
    })) {
        log_lines().clear();
    }
    ~CapturedLog() { yarl::db::set_log_sink(previous_); }
    bool has(std::string_view line) const {
        return std::find(log_lines().begin(), log_lines().end(), line) != log_lines().end();
    }

private:
    yarl::db::LogSink previous_;
};

TEST(Resolve, LogMessages) {
    ResolverDb db({{"/foo-stubs.pyi", ""}, {"/bar-stubs/__init__.pyi", ""}, {"/site/foo.py", ""}, {"/m.py", ""}, {"/pkg/a.py", ""}, {"/site/pkg/__init__.py", ""}},
                  {3, 14}, kWithSitePackages);
    CapturedLog log;
    db.resolve("nothere");
    db.resolve("foo");
    db.resolve("m.x");
    db.resolve("pkg");
    EXPECT_TRUE(log.has("Module `nothere` not found in search paths"));
    EXPECT_TRUE(log.has("Module `nothere` not found while looking in parent dirs (typing mode)"));
    EXPECT_TRUE(log.has("Search path `/` contains a module named `foo-stubs` but a standalone module isn't a valid stub."));
    EXPECT_TRUE(log.has("Non-package module /m.py cannot have a child"));
    EXPECT_TRUE(log.has("Discarding namespace package `/pkg` because a non-namespace entry of the same name was found"));
    EXPECT_TRUE(log.has("Resolved package `pkg` to `/site/pkg/__init__.py`"));
}

// A reader of a resolution, to see whether a write makes it run again.
struct ReadsJson {
    using Key = ModuleNameIngredient;
    using Value = std::string;
    static constexpr std::string_view kDebugName = "resolver_test::reads_json";
    static Value execute(yarl::query::Database& db, ModuleNameIngredient key) {
        const std::optional<Module> m = resolve_module_query(db, key);
        return m ? m->name(db).as_str() : "none";
    }
};

TEST(Resolve, EqualResultsKeepTheirReaders) {
    ResolverDb db({{"/json.py", ""}, {"/other.py", ""}});
    const ModuleNameIngredient key = make_module_name_ingredient(db.db(), *ModuleName::parse("json"), M::Typing, db.environment());
    EXPECT_EQ(yarl::query::fetch<ReadsJson>(db.db(), key), "json");
    auto& table = db.db().table<yarl::query::QueryTable<ReadsJson>>();
    EXPECT_EQ(table.executions(key), 1u);
    // A new file in the root changes the root's listing, so the resolution runs again, finds the
    // same module, and its reader stays.
    db.write("/zzz.py", "");
    EXPECT_EQ(yarl::query::fetch<ReadsJson>(db.db(), key), "json");
    EXPECT_EQ(table.executions(key), 1u);
    EXPECT_GE(db.db().table<yarl::query::QueryTable<ResolveModuleQuery>>().executions(key), 2u);
    // Removing the shadowing module moves json to the archive: the reader runs again.
    auto& system = static_cast<yarl::db::TestSystem&>(db.db().system());
    ASSERT_TRUE(system.remove_file(SystemPath("/json.py")));
    yarl::db::refresh_path(db.db(), SystemPath("/json.py"));
    EXPECT_EQ(db.describe(db.resolve("json")), "vendored://stdlib/json/__init__.pyi Package");
    EXPECT_EQ(yarl::query::fetch<ReadsJson>(db.db(), key), "json");
    EXPECT_EQ(table.executions(key), 2u);
}

TEST(Resolve, SearchPathOrderByMode) {
    ResolverDb db({{"/site/x.py", ""}}, {3, 14}, kWithSitePackages);
    const auto order = [&](M mode) {
        std::string out;
        SearchPathIterator it(db.db(), db.environment(), mode);
        while (const SearchPath* p = it.next()) out += p->display() + " ";
        return out;
    };
    EXPECT_EQ(order(M::Typing), "/ vendored://stdlib /site ");
    EXPECT_EQ(order(M::Runtime), "/ /site ");
    EXPECT_EQ(order(M::RuntimeWithSomeShadowing), "/ /site ");
}

TEST(Resolve, DynamicPathsOnlyWhenReached) {
    ResolverDb db({{"/m.py", ""}, {"/site/n.py", ""}}, {3, 14}, kWithSitePackages);
    auto& dynamic = db.db().table<yarl::query::QueryTable<DynamicResolutionPathsQuery>>();
    // Found on the first-party root: the walk stops before the dynamic paths.
    EXPECT_EQ(db.describe(db.resolve("m", M::Runtime)), "/m.py Module");
    EXPECT_EQ(dynamic.executions(), 0u);
    EXPECT_EQ(db.describe(db.resolve("n", M::Runtime)), "/site/n.py Module");
    EXPECT_EQ(dynamic.executions(), 1u);
}

TEST(Resolve, StubPackageIndex) {
    const SearchPathSettings extra_and_site{{SystemPath("/src")}, {SystemPath("/extra")}, {SystemPath("/site")}};
    ResolverDb db({{"/src/a.py", ""}, {"/extra/x-stubs/__init__.pyi", ""}, {"/site/-stubs", ""}}, {3, 14}, extra_and_site);
    const StubPackageIndex& index = yarl::query::fetch<StubPackageIndexQuery>(db.db(), db.environment());
    ASSERT_EQ(index.stub_search_paths.size(), 2u);
    EXPECT_EQ(index.stub_search_paths[0].display(), "/extra");
    EXPECT_EQ(index.stub_search_paths[1].display(), "/site");
    EXPECT_EQ(index.stdlib_position, 1u);
    // An extra path's stub package answers first, in typing mode only.
    EXPECT_EQ(db.describe(db.resolve("x")), "/extra/x-stubs/__init__.pyi Package");
    EXPECT_EQ(db.describe(db.resolve("x", M::Runtime)), "none");
    ResolverDb plain(std::vector<TreeFile>{{"/a.py", ""}});
    const StubPackageIndex& none = yarl::query::fetch<StubPackageIndexQuery>(plain.db(), plain.environment());
    EXPECT_TRUE(none.stub_search_paths.empty());
    EXPECT_EQ(none.stdlib_position, 0u);
}

TEST(Resolve, ExtraPathsComeFirstAndFallBack) {
    const SearchPathSettings extra{{SystemPath("/src")}, {SystemPath("/extra")}, {}};
    ResolverDb db({{"/extra/pkg/__init__.py", ""}, {"/extra/pkg/a.py", ""}, {"/src/pkg/__init__.py", ""}, {"/src/pkg/b.py", ""},
                   {"/src/only/c.py", ""}},
                  {3, 14}, extra);
    EXPECT_EQ(db.describe(db.resolve("pkg.a")), "/extra/pkg/a.py Module");
    // The regular package of the extra path ends the search for pkg.
    EXPECT_EQ(db.describe(db.resolve("pkg.b")), "none");
    // A first component the extra paths lack is searched on the other paths.
    EXPECT_EQ(db.describe(db.resolve("only.c")), "/src/only/c.py Module");
    // A namespace portion in the extra path lacks the last component: the fallback is made at
    // the last component, standing after the components before it (pkg2, not pkg2.x).
    ResolverDb late({{"/extra/pkg2/y.py", ""}, {"/src/pkg2/x.py", ""}, {"/src/pkg2/x/x.py", ""}}, {3, 14}, extra);
    EXPECT_EQ(late.describe(late.resolve("pkg2.x")), "/src/pkg2/x.py Module");
    EXPECT_EQ(late.describe(late.resolve("pkg2.y")), "/extra/pkg2/y.py Module");
}

}  // namespace
}  // namespace zu::resolver
