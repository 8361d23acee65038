// The semantic database: which files are reported, and the import settings record.
#include <gtest/gtest.h>

#include "yarl_db/files/files.h"
#include "zu_python_core/testing/db_fixture.h"

namespace zu::core {
namespace semantic_db_test {

TEST(SemanticDb, StubArchiveFilesAreNotReported) {
    auto f = testing::DbFixture::make();
    const File source = f.write("/mod.py", "x = 1\n");
    const File stub = f.write("/mod2.pyi", "x: int\n");
    EXPECT_TRUE(f.db->is_file_reported(source));
    EXPECT_TRUE(f.db->is_file_reported(stub));
    auto found = yarl::db::existing_archive_file(*f.db, yarl::db::VendoredPath("stdlib/builtins.pyi"));
    ASSERT_TRUE(found.has_value());
    const File archived = *found;
    EXPECT_FALSE(f.db->is_file_reported(archived));
    // The same through the downcast a query body uses.
    EXPECT_FALSE(semantic_db(*f.db).is_file_reported(archived));
}

TEST(SemanticDb, ImportSettingsAreOneEmptyRecord) {
    auto f = testing::DbFixture::make();
    const auto& settings = f.db->import_settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings.get(), f.db->import_settings().get());
    EXPECT_TRUE(settings->unreported_import_globs.globs().empty());
    EXPECT_TRUE(settings->dynamic_import_globs.globs().empty());
    for (const char* name : {"os", "a.b.c", "__future__"}) {
        auto module = zu::resolver::ModuleName::parse(name);
        ASSERT_TRUE(module.has_value()) << name;
        EXPECT_EQ(settings->unreported_import_globs.matches(*module), ModuleGlobMatch::NoMatch) << name;
        EXPECT_EQ(settings->dynamic_import_globs.matches(*module), ModuleGlobMatch::NoMatch) << name;
    }
    EXPECT_EQ(settings->flags, (std::array<bool, 4>{}));
}

TEST(ProgramFile, InternedPerFileAndProgram) {
    auto f = testing::DbFixture::make();
    const File a = f.write("/a.py", "");
    const File b = f.write("/b.py", "");
    EXPECT_EQ(f.program_file(a), f.program_file(a));
    EXPECT_NE(f.program_file(a), f.program_file(b));
    EXPECT_EQ(program_file_file(*f.db, f.program_file(b)), b);
    EXPECT_EQ(f.program_file(a).program(*f.db), f.program);
    EXPECT_EQ(program_python_version(*f.db, f.program), (yarl::ast::PythonVersion{3, 14}));
    // A program of another version gives another program file with another python file.
    auto paths = zu::resolver::SearchPaths::build({{yarl::db::SystemPath("/")}}, f.db->system(), f.db->stub_archive());
    const Program other = program_from_settings(*f.db, CheckerSettings{{3, 9}, PythonPlatform{"linux"}, *paths});
    const ProgramFile pa = f.program_file(a);
    const ProgramFile po = program_file_of(*f.db, a, other);
    EXPECT_NE(pa, po);
    EXPECT_NE(pa.python_file(*f.db), po.python_file(*f.db));
    // The resolver file: the same file under each program's environment.
    const auto ra = program_file_resolver_file(*f.db, pa);
    const auto ro = program_file_resolver_file(*f.db, po);
    EXPECT_EQ(ra.file(*f.db), a);
    EXPECT_EQ(ra.environment(*f.db), f.program.resolver_environment(*f.db));
    EXPECT_EQ(ro.environment(*f.db), other.resolver_environment(*f.db));
    EXPECT_NE(ra, ro);
    EXPECT_EQ(ra, program_file_resolver_file(*f.db, pa));
}

}  // namespace semantic_db_test
}  // namespace zu::core
