// Program records, the rule registry and the file diagnostics entry.
#include <gtest/gtest.h>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/system/test_system.h"
#include "zu_python_semantic/check.h"
#include "zu_python_semantic/lint.h"

namespace zu::semantic {
namespace {

namespace dx = yarl::diagnostics;
using yarl::ast::PythonVersion;
using zu::core::CheckerSettings;
using zu::core::Program;
using zu::core::program_file_of;
using zu::core::program_from_settings;
using zu::core::program_python_version;
using zu::core::PythonPlatform;
using yarl::TextRange;
using yarl::TextSize;

struct Fixture {
    std::unique_ptr<yarl::db::Db> db;
    Program program;
};

Fixture fixture() {
    auto stubs = yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    auto db = std::make_unique<yarl::db::Db>(std::make_unique<yarl::db::TestSystem>(), *stubs);
    auto paths = zu::resolver::SearchPaths::build({{yarl::db::SystemPath("/")}}, db->system(), *stubs);
    const Program program = program_from_settings(*db, CheckerSettings{{3, 14}, PythonPlatform{"win32"}, *paths});
    return Fixture{std::move(db), program};
}

File write(yarl::db::Db& db, const std::string& path, std::string_view text) {
    EXPECT_TRUE(db.system().as_writable()->write_file(yarl::db::SystemPath(path), text));
    yarl::db::refresh_path(db, yarl::db::SystemPath(path));
    return db.files().file_for_path(db, yarl::db::SystemPath(path));
}

TEST(Program, RecordsAreInterned) {
    Fixture f = fixture();
    auto& db = *f.db;
    EXPECT_EQ(program_python_version(db, f.program), (PythonVersion{3, 14}));
    const File a = write(db, "/a.py", "");
    const File b = write(db, "/b.py", "");
    EXPECT_EQ(program_file_of(db, a, f.program), program_file_of(db, a, f.program));
    EXPECT_NE(program_file_of(db, a, f.program), program_file_of(db, b, f.program));
    EXPECT_EQ(program_file_of(db, b, f.program).program(db), f.program);
    EXPECT_EQ(f.program.python_platform(db), PythonPlatform{"win32"});
}

TEST(LintRegistry, TheRules) {
    const LintRegistry& r = shared_lint_registry();
    EXPECT_EQ(&r, &shared_lint_registry());
    EXPECT_EQ(r.lints().size(), 141u);
    EXPECT_EQ(r.name_count(), 143u);
    size_t error = 0, warn = 0, ignore = 0;
    for (LintId id : r.lints()) {
        EXPECT_NE(id->status.kind, RuleStatus::Kind::Removed);
        (id->default_level == RuleLevel::Error ? error : id->default_level == RuleLevel::Warn ? warn : ignore) += 1;
    }
    EXPECT_EQ(error, 97u);
    EXPECT_EQ(warn, 26u);
    EXPECT_EQ(ignore, 18u);
    const LintEntry* alias = r.find("unresolved-import");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->kind, LintEntry::Kind::Alias);
    EXPECT_EQ(alias->id->name, "import-not-found");
    EXPECT_EQ(r.find("invalid-type-guard-call")->kind, LintEntry::Kind::Removed);
    EXPECT_EQ(r.find("missing-direct-dependency")->id->status.kind, RuleStatus::Kind::Preview);
    EXPECT_EQ(r.lints().back()->name, "blanket-ignore-comment");
    LintRegistry twice;
    static constexpr LintMetadata rule{"x", "", "", RuleLevel::Warn, {}, "", 0};
    twice.add_rule(&rule);
    EXPECT_DEATH(twice.add_rule(&rule), "duplicate lint registration for 'x'");
    EXPECT_DEATH(twice.add_alias("y", &r.lints()[0][0]), "points to non-registered lint");
}

TEST(FileDiagnostics, SyntaxErrorsAndReadErrors) {
    Fixture f = fixture();
    auto& db = *f.db;
    const File file = write(db, "/main.py", "print(1 2)\nx = (\n");
    const std::vector<Diagnostic> found = check_program_file(db, program_file_of(db, file, f.program));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id().kind(), dx::DiagnosticId::Kind::InvalidSyntax);
    EXPECT_EQ(found[0].message(), "Expected `,`, found int");
    EXPECT_EQ(found[0].primary_span()->range, TextRange(TextSize(8), TextSize(9)));
    EXPECT_LT(found[0].primary_span()->range->start(), found[1].primary_span()->range->start());
    EXPECT_EQ(found[0].severity(), dx::Severity::Error);
    // A clean file: nothing.
    const File clean = write(db, "/clean.py", "x = 1\n");
    EXPECT_TRUE(check_program_file(db, program_file_of(db, clean, f.program)).empty());
    // A file that cannot be read: one io diagnostic on the whole file.
    const File missing = db.files().file_for_path(db, yarl::db::SystemPath("/missing.py"));
    const std::vector<Diagnostic> io = check_program_file(db, program_file_of(db, missing, f.program));
    ASSERT_EQ(io.size(), 1u);
    EXPECT_EQ(io[0].id().kind(), dx::DiagnosticId::Kind::Io);
    EXPECT_EQ(io[0].message(), "Failed to read file: No such file or directory");
    EXPECT_FALSE(io[0].primary_span()->range.has_value());
    // The lookup shows the database's files.
    DbFileLookup files(db);
    EXPECT_EQ(files.file_path(file_handle(file)), "/main.py");
    EXPECT_EQ(files.file_source(file_handle(file)).position_of(TextSize(12)).row, 2u);
    EXPECT_EQ(files.working_directory(), "/");
    EXPECT_EQ(file_of(file_handle(file)), file);
}

}  // namespace
}  // namespace zu::semantic
