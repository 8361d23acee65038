// Files back to modules, the "py.typed" marker, editable installs from `.pth` files (against
// CPython 3.11's `site.addpackage`), and the search roots above a file.
#include <gtest/gtest.h>

#include "zu_module_resolver/path/module_candidate.h"
#include "zu_module_resolver/resolve/file_to_module.h"
#include "zu_module_resolver/resolve/search/desperate_paths.h"
#include "zu_module_resolver/resolve/search/dynamic_paths.h"
#include "zu_module_resolver/tests/cpython_goldens.h"
#include "zu_module_resolver/tests/resolver_fixture.h"

namespace zu::resolver {
namespace {

using testing::ResolverDb;
using testing::TreeFile;

std::string module_text(ResolverDb& db, const std::optional<Module>& m) {
    if (!m) return "none";
    return m->name(db.db()).as_str() + " " + std::string(module_kind_name(m->kind(db.db())));
}

TEST(FileToModule, Table) {
    const SearchPathSettings shadowing{{SystemPath("/src")}, {SystemPath("/lib")}, {}};
    struct Case {
        const char* what;
        std::vector<TreeFile> files;
        const char* file;
        const char* expected;
        const SearchPathSettings* settings = nullptr;
    };
    const Case cases[] = {
        {"a module in a namespace package", {{"/pkg/mod.py", ""}}, "/pkg/mod.py", "pkg.mod Module"},
        {"a package's initialiser", {{"/pkg/__init__.py", ""}}, "/pkg/__init__.py", "pkg Package"},
        {"a stub", {{"/m.pyi", ""}}, "/m.pyi", "m Module"},
        {"a Python file beside its stub, through the run-time resolution", {{"/m.py", ""}, {"/m.pyi", ""}}, "/m.py", "m Module"},
        {"another extension", {{"/notes.txt", ""}}, "/notes.txt", "none"},
        {"a name that is no identifier", {{"/my-mod.py", ""}}, "/my-mod.py", "none"},
        {"a first-party file the standard library keeps its name from", {{"/sys.pyi", ""}}, "/sys.pyi", "none"},
        {"a file shadowed on an earlier search path", {{"/lib/m.py", ""}, {"/src/m.py", ""}}, "/src/m.py", "none", &shadowing},
        {"the file that shadows it", {{"/lib/m.py", ""}, {"/src/m.py", ""}}, "/lib/m.py", "m Module", &shadowing},
        {"a project whose directory name is no identifier", {{"/my-proj/pyproject.toml", ""}, {"/my-proj/pkg/mod.py", ""}},
         "/my-proj/pkg/mod.py", "pkg.mod Module"},
        {"no project above such a directory", {{"/my-proj/pkg/mod.py", ""}}, "/my-proj/pkg/mod.py", "none"},
    };
    for (const Case& c : cases) {
        ResolverDb db(c.files, {3, 14}, c.settings ? std::optional(*c.settings) : std::nullopt);
        EXPECT_EQ(module_text(db, file_to_module(db.db(), db.resolver_file(c.file))), c.expected) << c.what;
    }
}

TEST(FileToModule, ArchiveFilesAndShadowedRuntimeNames) {
    ResolverDb db({{"/gc.py", ""}, {"/mine.py", ""}});
    yarl::db::Db& d = db.db();
    const File path = *yarl::db::existing_archive_file(d, yarl::db::VendoredPath("stdlib/os/path.pyi"));
    EXPECT_EQ(module_text(db, file_to_module(d, make_resolver_file(d, path, db.environment()))), "os.path Module");
    const File init = *yarl::db::existing_archive_file(d, yarl::db::VendoredPath("stdlib/os/__init__.pyi"));
    const std::optional<Module> os = file_to_module(d, make_resolver_file(d, init, db.environment()));
    EXPECT_EQ(module_text(db, os), "os Package");
    EXPECT_EQ(os->known(d), KnownModule::Os);
    // The interpreter's own modules are never reached by a run-time import of the file's name.
    EXPECT_EQ(module_text(db, resolved_module_of_file(d, db.resolver_file("/gc.py"))), "none");
    EXPECT_EQ(module_text(db, resolved_module_of_file(d, db.resolver_file("/mine.py"))), "mine Module");
    // Equal settings intern to one environment; another minor version is another environment,
    // and the same file under it another resolver file.
    const SearchPaths& paths = db.environment().search_paths(d);
    EXPECT_EQ(ResolverEnvironment::intern(d, ResolverEnvironmentData{{3, 14}, paths}), db.environment());
    const ResolverEnvironment v310 = ResolverEnvironment::intern(d, ResolverEnvironmentData{{3, 10}, paths});
    EXPECT_NE(v310, db.environment());
    EXPECT_NE(db.resolver_file("/mine.py"), make_resolver_file(d, db.file("/mine.py"), v310));
}

// Every module the archive's version table lists resolves at 3.14 to a stub that maps back to
// the same module.
TEST(FileToModule, EveryListedArchiveModuleRoundTrips) {
    ResolverDb db(std::vector<TreeFile>{});
    yarl::db::Db& d = db.db();
    std::vector<std::string> unresolved;
    for (const ModuleName& name : db.environment().search_paths(d).typeshed_versions().modules()) {
        const std::optional<Module> m = resolve_module(d, db.origin(), name);
        if (!m) {
            unresolved.push_back(name.as_str());
            continue;
        }
        ASSERT_TRUE(m->file(d)) << name.as_str();
        EXPECT_TRUE(m->file(d)->path(d).is_vendored()) << name.as_str();
        EXPECT_EQ(file_to_module(d, make_resolver_file(d, *m->file(d), db.environment())), m) << name.as_str();
    }
    EXPECT_EQ(unresolved, std::vector<std::string>{});
}

TEST(PyTyped, Markers) {
    struct Case {
        const char* what;
        std::vector<TreeFile> files;
        const char* expected;
    };
    const Case cases[] = {
        {"partial and a line break", {{"/p/py.typed", "partial\n"}}, "Partial"},
        {"capitals", {{"/p/py.typed", "PARTIAL"}}, "Partial"},
        {"inside a longer line", {{"/p/py.typed", "this is partially typed"}}, "Partial"},
        {"empty", {{"/p/py.typed", ""}}, "NotPartial"},
        {"the word apart", {{"/p/py.typed", "part ial"}}, "NotPartial"},
        {"no marker", {{"/p/x.py", ""}}, "none"},
        {"a directory named py.typed", {{"/p/py.typed/x", ""}}, "none"},
    };
    for (const Case& c : cases) {
        ResolverDb db(c.files);
        const SearchPath& root = db.environment().search_paths(db.db()).static_paths()[0];
        const std::optional<PyTypedMarker> m = read_py_typed(db.db(), ModulePath{root, "p"});
        EXPECT_EQ(!m ? "none" : *m == PyTypedMarker::Partial ? "Partial" : "NotPartial", std::string(c.expected)) << c.what;
    }
    ResolverDb db(std::vector<TreeFile>{});
    EXPECT_FALSE(read_py_typed(db.db(), ModulePath{*db.environment().search_paths(db.db()).stdlib_path(), "os"}));
}

TEST(DynamicPaths, PthFileAsCpython) {
    std::string pth;
    for (const char* line : goldens::kPthLines) pth += std::string(line) + "\n";
    ResolverDb db({{"/sp/a.pth", pth}, {"/sp/rel/.keep", ""}, {"/sp/import/.keep", ""}, {"/beside/.keep", ""},
                   {"/sp/dir.pth/x", ""}, {"/sp/b.PTH", "rel2\n"}, {"/sp/rel2/.keep", ""}},
                  {3, 14}, SearchPathSettings{{SystemPath("/")}, {}, {SystemPath("/sp")}});
    const ModuleResolveModeIngredient key =
        ModuleResolveModeIngredient::intern(db.db(), ModuleResolveModeIngredientData{db.environment(), ModuleResolveMode::Typing});
    const std::vector<SearchPath>& dynamic = yarl::query::fetch<DynamicResolutionPathsQuery>(db.db(), key);
    std::vector<std::string> got;
    for (const SearchPath& p : dynamic) got.push_back(p.display());
    std::vector<std::string> expected{"/sp"};
    for (const char* added : goldens::kPthAdded) expected.push_back(added);
    EXPECT_EQ(got, expected);
    const auto& records = yarl::query::fetch<SitePackagesEditablesQuery>(db.db(), db.environment());
    ASSERT_EQ(records.size(), 1u);
    // Repeats stay in the record; the dynamic paths keep the first.
    EXPECT_GT(records[0].editables.size(), expected.size() - 1);
    EXPECT_EQ(records[0].editables[0].kind(), SearchPathKind::Editable);
}

TEST(DynamicPaths, StaticPathsAreNotRepeated) {
    ResolverDb db({{"/sp/a.pth", "/\n/sp\n/lib\n"}, {"/lib/.keep", ""}}, {3, 14},
                  SearchPathSettings{{SystemPath("/")}, {}, {SystemPath("/sp"), SystemPath("/")}});
    const ModuleResolveModeIngredient key =
        ModuleResolveModeIngredient::intern(db.db(), ModuleResolveModeIngredientData{db.environment(), ModuleResolveMode::Typing});
    std::string got;
    for (const SearchPath& p : yarl::query::fetch<DynamicResolutionPathsQuery>(db.db(), key)) got += p.display() + " ";
    EXPECT_EQ(got, "/sp /lib ");
}

TEST(DesperatePaths, AboveTheFile) {
    struct Case {
        const char* what;
        std::vector<TreeFile> files;
        const char* file;
        const char* absolute;
        const char* relative;
    };
    const Case cases[] = {
        {"a file at the root", {{"/main.py", ""}}, "/main.py", "/ ", "none"},
        {"a project root", {{"/main.py", ""}, {"/pyproject.toml", ""}}, "/main.py", "/ ", "/"},
        {"three packages deep",
         {{"/a/__init__.py", ""}, {"/a/b/__init__.py", ""}, {"/a/b/c/__init__.py", ""}, {"/a/b/c/m.py", ""}}, "/a/b/c/m.py", "/ ",
         "none"},
        {"a directory without an initialiser further down",
         {{"/a/__init__.py", ""}, {"/a/b/m.py", ""}}, "/a/b/m.py", "/a/b / ", "none"},
        {"a package that marks a project", {{"/a/__init__.pyi", ""}, {"/a/zu.toml", ""}, {"/a/m.py", ""}}, "/a/m.py", "/a / ",
         "/a"},
        {"a directory named pyproject.toml", {{"/a/pyproject.toml/x", ""}, {"/a/__init__.py", ""}, {"/a/m.py", ""}}, "/a/m.py",
         "/ ", "none"},
        {"a notebook", {{"/n.ipynb", "{}"}}, "/n.ipynb", "none", "none"},
    };
    for (const Case& c : cases) {
        ResolverDb db(c.files);
        const ResolverFile file = db.resolver_file(c.file);
        const auto& absolute = yarl::query::fetch<AbsoluteDesperateSearchPathsQuery>(db.db(), file);
        std::string got = absolute ? "" : "none";
        if (absolute)
            for (const SearchPath& p : *absolute) got += p.display() + " ";
        EXPECT_EQ(got, c.absolute) << c.what;
        const auto& relative = yarl::query::fetch<RelativeDesperateSearchPathsQuery>(db.db(), file);
        EXPECT_EQ(relative ? relative->display() : "none", c.relative) << c.what;
    }
    ResolverDb db(std::vector<TreeFile>{});
    const File archive = *yarl::db::existing_archive_file(db.db(), yarl::db::VendoredPath("stdlib/sys.pyi"));
    EXPECT_FALSE(yarl::query::fetch<AbsoluteDesperateSearchPathsQuery>(db.db(), make_resolver_file(db.db(), archive, db.environment())));
}

}  // namespace
}  // namespace zu::resolver
