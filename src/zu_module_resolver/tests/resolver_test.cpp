// Module names, the VERSIONS parser, search paths and the resolver environment.
#include <gtest/gtest.h>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/db.h"
#include "yarl_db/system/test_system.h"
#include "zu_module_resolver/environment/resolver_environment.h"

namespace zu::resolver {
namespace {

std::string parse_error(std::string_view text) {
    auto r = parse_stdlib_versions(text);
    return r ? std::string("ok") : debug_text(r.error());
}

TEST(TypeshedVersions, Lines) {
    auto t = parse_stdlib_versions("# comment\n\n  \nasyncio: 3.4-  # since 3.4\nm : 3.8 - 3.10\nn: 3.8 -\nm: 3.9-\r\n");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ(t->modules()[0].as_str(), "asyncio");
    EXPECT_EQ(t->modules()[1].as_str(), "m");  // the later line's range, the first line's place
    EXPECT_EQ(*t->get(*ModuleName::parse("m")), (VersionRange{{3, 9}, std::nullopt}));
    EXPECT_EQ(*t->get(*ModuleName::parse("n")), (VersionRange{{3, 8}, std::nullopt}));
    auto between = parse_stdlib_versions("m : 3.8 - 3.10\n");
    EXPECT_EQ(*between->get(*ModuleName::parse("m")), (VersionRange{{3, 8}, PythonVersion{3, 10}}));
    EXPECT_EQ(parse_stdlib_versions("a: 3.0-\r\nb: 3.1-\r\n")->size(), 2u);
}

TEST(TypeshedVersions, Errors) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"m: 3.8\n", "TypeshedVersionsParseError { line_number: Some(1), reason: UnexpectedNumberOfHyphens }"},
        {"m: 3.8-3.9-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: UnexpectedNumberOfHyphens }"},
        {"# a\nm 3.8-\n", "TypeshedVersionsParseError { line_number: Some(2), reason: UnexpectedNumberOfColons }"},
        {"m: 3: 8-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: UnexpectedNumberOfColons }"},
        {" : 3.8-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: InvalidModuleName(\"\") }"},
        {"a.: 3.8-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: InvalidModuleName(\"a.\") }"},
        {"1a: 3.8-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: InvalidModuleName(\"1a\") }"},
        {"class: 3.8-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: InvalidModuleName(\"class\") }"},
        {"m: -\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(WrongPeriodNumber(\"\")) }"},
        {"m: 3-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(WrongPeriodNumber(\"3\")) }"},
        {"m: 3.8.1-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(WrongPeriodNumber(\"3.8.1\")) }"},
        {"m: x.8.1-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(InvalidMajorVersion(\"x\", ParseIntError { kind: InvalidDigit })) }"},
        {"m: 3.x-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(InvalidMinorVersion(\"x\", ParseIntError { kind: InvalidDigit })) }"},
        {"m: 3.256-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(InvalidMinorVersion(\"256\", ParseIntError { kind: PosOverflow })) }"},
        {"m: 3.-\n", "TypeshedVersionsParseError { line_number: Some(1), reason: VersionParseError(InvalidMinorVersion(\"\", ParseIntError { kind: Empty })) }"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
    EXPECT_EQ(parse_error("m: +3.8-\n"), "ok");
    // 65,535 lines parse; a 65,536th, even a blank one, is too many.
    std::string lines(65535, '\n');
    EXPECT_EQ(parse_error(lines), "ok");
    EXPECT_EQ(parse_error(lines + " \n"), "TypeshedVersionsParseError { line_number: None, reason: TooManyLines(65536) }");
}

TEST(TypeshedVersions, RangesAndAvailability) {
    EXPECT_EQ((VersionRange{{3, 0}, PythonVersion{3, 9}}).display(), "<=3.9");
    EXPECT_EQ((VersionRange{{3, 5}, PythonVersion{3, 9}}).display(), "3.5-3.9");
    EXPECT_EQ((VersionRange{{3, 11}, std::nullopt}).display(), "3.11+");
    EXPECT_FALSE((VersionRange{{3, 10}, PythonVersion{3, 8}}).contains({3, 9}));
    auto fs = yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    ASSERT_TRUE(fs);
    const TypeshedVersions t = load_builtin_stdlib_versions(*fs);
    EXPECT_EQ(t.size(), 44u);
    const PythonVersion v310{3, 10};
    EXPECT_EQ(t.availability("tomllib.pyi", v310), StdlibAvailability::Unavailable);
    EXPECT_EQ(t.availability("os/path.pyi", v310), StdlibAvailability::Available);
    EXPECT_EQ(t.availability("os/other.pyi", v310), StdlibAvailability::AvailableIfPresent);
    EXPECT_EQ(t.availability("tomllib/sub.pyi", v310), StdlibAvailability::Unavailable);
    EXPECT_EQ(t.availability("gc.pyi", v310), StdlibAvailability::Unavailable);
    EXPECT_EQ(t.availability("enum.pyi", {3, 14}), StdlibAvailability::Unavailable);  // present, not listed
    EXPECT_EQ(t.availability("annotationlib.pyi", {3, 13}), StdlibAvailability::Unavailable);
    EXPECT_EQ(t.availability("pathlib/types.pyi", {3, 13}), StdlibAvailability::Unavailable);
    EXPECT_EQ(t.availability("pathlib/types.pyi", {3, 14}), StdlibAvailability::Available);
}

TEST(SearchPaths, BuildUniqueAndRoots) {
    auto fs = yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    yarl::db::Db db(std::make_unique<yarl::db::TestSystem>(), *fs);
    auto& system = *db.system().as_writable();
    ASSERT_TRUE(system.create_directory_all(SystemPath("/src")));
    auto built = SearchPaths::build({{SystemPath("/"), SystemPath("/src"), SystemPath("/src/")}}, db.system(), *fs);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->debug(),
              "SearchPaths { static_paths: [SearchPath(FirstParty(\"/\")), SearchPath(FirstParty(\"/src\"))], stdlib_path: "
              "Some(SearchPath(StandardLibraryVendored(VendoredPathBuf(\"stdlib\")))), real_stdlib_path: None, site_packages: [], .. }");
    EXPECT_EQ(built->stdlib_path()->display(), "vendored://stdlib");
    EXPECT_EQ(built->static_paths()[0].display(), "/");
    auto refused = SearchPaths::build({{SystemPath("/missing")}}, db.system(), *fs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().debug(), "InvalidSearchPath(NotADirectory(\"/missing\"))");
    EXPECT_EQ(refused.error().search_path->display(), "/missing does not point to a directory");
    // Roots: "/" is a project root already; "/src" lies under it; the archive gets none.
    db.files().try_add_root(db, SystemPath("/"), yarl::db::FileRootKind::Project);
    built->register_roots(db);
    EXPECT_EQ(db.files().root_count(), 1u);
    // Paths equal by kind and components; a first-party and an editable path on one directory differ.
    auto a = SearchPath::first_party(db.system(), SystemPath("/src"));
    auto b = SearchPath::first_party(db.system(), SystemPath("/src/"));
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == SearchPath::editable(SystemPath("/src")));
    // Interned environments: equal settings, one record.
    auto e1 = ResolverEnvironment::intern(db, ResolverEnvironmentData{{3, 14}, *built});
    auto e2 = ResolverEnvironment::intern(db, ResolverEnvironmentData{{3, 14}, *built});
    auto e3 = ResolverEnvironment::intern(db, ResolverEnvironmentData{{3, 13}, *built});
    EXPECT_EQ(e1, e2);
    EXPECT_NE(e1, e3);
}

}  // namespace
}  // namespace zu::resolver
