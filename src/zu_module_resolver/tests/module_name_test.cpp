// Module names: validation, their parts and relatives, names of paths below search paths,
// relative imports (against CPython 3.11's `importlib.util.resolve_name`), the name tables
// (against CPython 3.11's keywords and builtins), known modules.
#include <gtest/gtest.h>

#include <set>

#include "zu_module_resolver/module_name/name_tables.h"
#include "zu_module_resolver/tests/cpython_goldens.h"
#include "zu_module_resolver/tests/resolver_fixture.h"

namespace zu::resolver {
namespace {

using testing::ResolverDb;
using testing::TreeFile;

std::string text(const std::optional<ModuleName>& name) { return name ? name->as_str() : "none"; }

TEST(ModuleName, Validity) {
    for (std::string_view bad : {"", ".", "a.", ".a", "a..b", "1a", "a.class", "None", "a b", "a-b", "a.b."})
        EXPECT_FALSE(ModuleName::parse(bad)) << bad;
    for (std::string_view good : {"os.path", "a.match", "type", "_", "caf\xc3\xa9", "aaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_EQ(text(ModuleName::parse(good)), good);
    const std::string_view parts[] = {"a", "b"};
    EXPECT_EQ(text(ModuleName::from_components(parts)), "a.b");
    const std::string_view bad_parts[] = {"a", "b.c"};
    EXPECT_FALSE(ModuleName::from_components(bad_parts));
    EXPECT_FALSE(ModuleName::from_components({}));
    EXPECT_EQ(text(ModuleName::with_parent(ModuleName::parse("a"), "b.c")), "a.b.c");
    EXPECT_EQ(text(ModuleName::with_parent(std::nullopt, "b")), "b");
    EXPECT_FALSE(ModuleName::with_parent(ModuleName::parse("a"), "b..c"));
}

TEST(ModuleName, Parts) {
    struct Case {
        const char* name;
        const char* parent;
        const char* first;
        const char* last;
        size_t count;
    };
    const Case cases[] = {
        {"a", "none", "a", "a", 1},
        {"a.b.c", "a.b", "a", "c", 3},
        {"os.path", "os", "os", "path", 2},
    };
    for (const Case& c : cases) {
        const ModuleName n = *ModuleName::parse(c.name);
        EXPECT_EQ(text(n.parent()), c.parent) << c.name;
        EXPECT_EQ(n.first_component(), c.first) << c.name;
        EXPECT_EQ(n.last_component(), c.last) << c.name;
        EXPECT_EQ(n.component_count(), c.count) << c.name;
        EXPECT_EQ(n.components().size(), c.count) << c.name;
    }
    struct Relative {
        const char* name;
        const char* ancestor;
        const char* expected;
    };
    const Relative relatives[] = {{"a.b.c", "a", "b.c"}, {"a", "a", "none"}, {"ab.c", "a", "none"}, {"a.b", "a.b.c", "none"}};
    for (const Relative& r : relatives)
        EXPECT_EQ(text(ModuleName::parse(r.name)->relative_to(*ModuleName::parse(r.ancestor))), r.expected) << r.name;
    ModuleName a = *ModuleName::parse("a");
    a.append(*ModuleName::parse("b.c"));
    EXPECT_EQ(a.as_str(), "a.b.c");
    EXPECT_EQ(text(a.join("d")), "a.b.c.d");
    EXPECT_FALSE(a.join("1"));
    // Ordering by bytes: a name before every longer one that starts with it.
    EXPECT_LT(*ModuleName::parse("a"), *ModuleName::parse("a.b"));
    EXPECT_LT(*ModuleName::parse("a.b"), *ModuleName::parse("ab"));
}

TEST(ModuleName, FromRelativePath) {
    struct Case {
        SearchPathKind kind;
        const char* path;
        const char* expected;
    };
    const auto F = SearchPathKind::FirstParty;
    const auto S = SearchPathKind::SitePackages;
    const auto V = SearchPathKind::StandardLibraryVendored;
    const auto C = SearchPathKind::StandardLibraryCustom;
    const Case cases[] = {
        {F, "foo.py", "foo"},
        {F, "foo", "foo"},
        {S, "foo-stubs", "foo"},
        {F, "-stubs", "none"},
        {F, "pkg/__init__.pyi", "pkg"},
        {F, "pkg/__init__.py", "pkg"},
        {S, "pkg-stubs/mod.pyi", "pkg.mod"},
        {F, "pkg/mod-stubs.pyi", "none"},
        {F, "a.b.py", "a.b"},
        {F, "pkg/a.b.py", "none"},
        {F, "__init__.py", "__init__"},
        {F, ".hidden", "none"},
        {F, "", "none"},
        {F, "pkg/..", "none"},
        {F, "/abs/x.py", "none"},
        {F, "a/b/c.py", "a.b.c"},
        {F, "a/./b.py", "none"},
        {V, "os/__init__.pyi", "os"},
        {V, "os/path.pyi", "os.path"},
        {V, "typing.pyi", "typing"},
        {V, "foo-stubs/x.pyi", "none"},
        {V, "a.b.pyi", "none"},
        {V, "__init__.pyi", "none"},
        {V, "pkg/__init__.py", "pkg.__init__"},
        {C, "os/__init__.pyi", "os"},
        {C, "foo-stubs", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(ModuleName::from_relative_path(c.kind, c.path)), c.expected)
            << search_path_kind_name(c.kind) << " " << c.path;
}

// The importing file of each golden: a module file, or a package's `__init__.py`.
std::string file_of(const goldens::RelativeGolden& g) {
    std::string path = "/" + std::string(g.module);
    for (char& c : path)
        if (c == '.') c = '/';
    return g.package ? path + "/__init__.py" : path + ".py";
}

TEST(ModuleName, RelativeImportsAsCpython) {
    for (const goldens::RelativeGolden& g : goldens::kRelativeGoldens) {
        const std::string file = file_of(g);
        ResolverDb db({{file, ""}});
        const auto name = ModuleName::from_relative_import(db.db(), db.resolver_file(file),
                                                           g.tail ? std::optional<std::string_view>(g.tail) : std::nullopt, g.level);
        const std::string got = name ? name->as_str()
                                     : (name.error() == ImportModuleNameError::BeyondTopLevel
                                            ? "ImportError"
                                            : std::string(import_module_name_error_name(name.error())));
        EXPECT_EQ(got, g.expected) << file << " level " << g.level << " " << (g.tail ? g.tail : "");
    }
}

TEST(ModuleName, RelativeImportErrors) {
    ResolverDb db({{"/pkg/mod.py", ""}, {"/outside.txt", ""}});
    const ImportOrigin mod = db.resolver_file("/pkg/mod.py");
    const auto error = [&](const ImportOrigin& origin, std::optional<std::string_view> tail, uint32_t level) {
        auto r = ModuleName::from_relative_import(db.db(), origin, tail, level);
        return r ? "ok " + r->as_str() : std::string(import_module_name_error_name(r.error()));
    };
    EXPECT_EQ(error(mod, std::nullopt, 0), "InvalidName");
    EXPECT_EQ(error(mod, "", 0), "InvalidName");
    EXPECT_EQ(error(mod, "a.b", 0), "ok a.b");
    EXPECT_EQ(error(mod, "1x", 1), "InvalidName");
    // A file no search path names: the dots count from nothing, whatever the tail.
    const ImportOrigin outside = db.origin("/outside.txt");
    EXPECT_EQ(error(outside, "x", 1), "ImportingFileNotAModule");
    EXPECT_EQ(error(outside, "1x", 1), "ImportingFileNotAModule");
}

TEST(NameTables, KeywordsAsCpython) {
    for (const char* k : goldens::kCpythonKeywords) EXPECT_TRUE(is_keyword(k)) << k;
    for (const char* k : goldens::kCpythonSoftKeywords) EXPECT_FALSE(is_keyword(k)) << k;
    for (const char* k : {"type", "print", "none", "Async"}) EXPECT_FALSE(is_keyword(k)) << k;
}

TEST(NameTables, BuiltinsAsCpython) {
    // Every builtin of 3.11 is in the table with a version up to 11, and every name the table
    // gives up to 11 is a builtin of 3.11.
    std::set<std::string> cpython(std::begin(goldens::kCpythonBuiltins), std::end(goldens::kCpythonBuiltins));
    for (const std::string& name : cpython) {
        const std::optional<uint8_t> minor = builtin_added_in_version(name);
        ASSERT_TRUE(minor) << name;
        EXPECT_LE(*minor, 11) << name;
    }
    for (const char* later : {"PythonFinalizationError", "sentinel", "frozendict", "__lazy_import__", "ImportCycleError"}) {
        EXPECT_GT(builtin_added_in_version(later).value_or(0), 11) << later;
        EXPECT_FALSE(cpython.count(later)) << later;
    }
    EXPECT_EQ(builtin_added_in_version("open"), 0);
    EXPECT_EQ(builtin_added_in_version("aiter"), 10);
    EXPECT_EQ(builtin_added_in_version("ExceptionGroup"), 11);
    EXPECT_FALSE(builtin_added_in_version("foo"));
}

TEST(NameTables, AliasesPrivateNamesAndStdlibModules) {
    EXPECT_EQ(typing_alias_replacement("typing", "List"), (TypingAliasReplacement{"", "list"}));
    EXPECT_EQ(typing_alias_replacement("typing", "Deque"), (TypingAliasReplacement{"collections", "deque"}));
    EXPECT_EQ(typing_alias_replacement("typing_extensions", "Type"), (TypingAliasReplacement{"", "type"}));
    EXPECT_FALSE(typing_alias_replacement("typing", "Text"));
    EXPECT_FALSE(typing_alias_replacement("typing_extensions", "List"));
    for (const char* p : {"__x", "__a_"}) EXPECT_TRUE(is_mangled_private_name(p)) << p;
    for (const char* p : {"__x__", "__", "___", "_x", "x"}) EXPECT_FALSE(is_mangled_private_name(p)) << p;
    struct Case {
        const char* name;
        const char* minors;  // the minors 7..16 that have it, as '1' and '0'
    };
    const Case cases[] = {
        {"parser", "0110000000"}, {"_sha2", "0000011110"}, {"gc", "1111111111"}, {"audioop", "0111110000"},
        {"_math_integer", "0000000010"}, {"os", "0000000000"}, {"json", "0000000000"}, {"typing", "0000000000"},
    };
    for (const Case& c : cases)
        for (uint8_t minor = 7; minor <= 16; ++minor)
            EXPECT_EQ(is_known_stdlib_module(minor, c.name), c.minors[minor - 7] == '1') << c.name << " 3." << int(minor);
}

TEST(KnownModule, NamesAndSearchPaths) {
    EXPECT_EQ(known_module_name(KnownModule::Typeshed).as_str(), "_typeshed");
    EXPECT_EQ(known_module_name(KnownModule::TypeCheckerInternals).as_str(), "_typeshed._type_checker_internals");
    EXPECT_EQ(known_module_debug_name(KnownModule::PytestMarkStructures), "PytestMarkStructures");
    for (size_t i = 0; i < kKnownModuleCount; ++i) EXPECT_TRUE(ModuleName::parse(known_module_text(KnownModule(i)))) << i;
    ResolverDb db({{"/site/x.py", ""}, {"/extra/y.py", ""}},
                  {3, 14}, SearchPathSettings{{SystemPath("/")}, {SystemPath("/extra")}, {SystemPath("/site")}});
    const SearchPaths& paths = db.environment().search_paths(db.db());
    const SearchPath& extra = paths.static_paths()[0];
    const SearchPath& first_party = paths.static_paths()[1];
    const SearchPath& stdlib = *paths.stdlib_path();
    const SearchPath& site = paths.site_packages()[0];
    struct Case {
        const SearchPath* path;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {&stdlib, "typing", "Typing"},         {&first_party, "typing", "none"},
        {&site, "typing", "none"},             {&stdlib, "_struct", "Struct"},
        {&stdlib, "struct", "Struct"},         {&site, "pytest", "Pytest"},
        {&extra, "pytest", "Pytest"},          {&first_party, "pytest", "none"},
        {&stdlib, "pytest", "none"},           {&stdlib, "collections.abc", "CollectionsAbc"},
        {&site, "fernwick.config", "FernwickConfig"}, {&stdlib, "fernwick.config", "none"},
        {&stdlib, "fernwick.fields", "none"},  {&site, "fernwick.fields", "FernwickFields"},
        {&stdlib, "zu_extensions", "ZuExtensions"}, {&first_party, "zu_extensions", "none"},
        {&stdlib, "x", "none"},                {&stdlib, "collections.ab", "none"},
    };
    for (const Case& c : cases) {
        const std::optional<KnownModule> k = known_module_from_search_path_and_name(*c.path, *ModuleName::parse(c.name));
        EXPECT_EQ(k ? std::string(known_module_debug_name(*k)) : "none", c.expected) << c.path->display() << " " << c.name;
    }
}

}  // namespace
}  // namespace zu::resolver
