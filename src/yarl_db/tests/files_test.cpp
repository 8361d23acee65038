// File records, their queries and their debug forms.
#include <gtest/gtest.h>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/source/source_text.h"
#include "yarl_db/tests/test_system.h"

namespace yarl::db {
namespace {

using testing::add_file;

template <class T>
std::string text_of(const T& v, ast::DebugStyle style = {}) {
    return ast::debug_string(v, style);
}

TEST(FileDebug, FormsWithAndWithoutADatabase) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = File::create(db, FileData{FilePath::system("/a.py"), 0644, FileRevision::from_time(1, 0), FileStatus::Exists, {}});
    EXPECT_EQ(text_of(f), "file(Id(0))");
    query::Attach attach(db);
    EXPECT_EQ(text_of(f), "File(System(\"/a.py\"))");
    // The alternate form lists status before permissions and revision.
    EXPECT_EQ(text_of(f, {.pretty = true}),
              "File {\n    path: System(\n        \"/a.py\",\n    ),\n    status: Exists,\n    permissions: Some(\n"
              "        420,\n    ),\n    revision: FileRevision(\n        18446744073709551616,\n    ),\n}");
    EXPECT_EQ(text_of(FileRevision{255}, {.hex = true}), "FileRevision(ff)");
    PythonFile p = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    EXPECT_EQ(text_of(p), "PythonFile { file: File(System(\"/a.py\")), python_version: PythonVersion { major: 3, minor: 14 } }");
}

TEST(FileDebug, PythonFileWithoutADatabaseShowsTheRawId) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "");
    PythonFile p = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    EXPECT_EQ(text_of(p), "PythonFile(Id(0))");
}

TEST(FileRevision, RevisionsDifferingInTheLow64BitsDiffer) {
    EXPECT_NE(FileRevision::from_time(5, 1), FileRevision::from_time(5, 2));
    EXPECT_NE(FileRevision::from_time(5, 0), FileRevision::from_time(6, 0));
    EXPECT_EQ(FileRevision::from_time(5, 1), FileRevision::from_time(5, 1));
}

struct StatusOf {
    using Key = File;
    using Value = FileStatus;
    static constexpr std::string_view kDebugName = "tests::status_of";
    static inline int runs = 0;
    static Value execute(Database& db, File f) {
        ++runs;
        return f.status(db);
    }
};

TEST(FileQueries, AStatusReaderSurvivesANewRevision) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "x\n");
    EXPECT_EQ(query::fetch<StatusOf>(db, f), FileStatus::Exists);
    f.set_revision(db, FileRevision::from_time(2, 0));
    EXPECT_EQ(query::fetch<StatusOf>(db, f), FileStatus::Exists);
    EXPECT_EQ(StatusOf::runs, 1);
    f.set_status(db, FileStatus::NotFound);
    EXPECT_EQ(query::fetch<StatusOf>(db, f), FileStatus::NotFound);
    EXPECT_EQ(StatusOf::runs, 2);
}

TEST(FileQueries, TheSameFileAndVersionInternToOnePythonFile) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "x = 1\n");
    PythonFile a = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    PythonFile b = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}});
    PythonFile c = PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 13}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    parsed_module(db, a);
    parsed_module(db, b);
    parsed_module(db, c);
    EXPECT_EQ(db.table<query::QueryTable<ParsedModuleQuery>>().executions(), 2u);
}

TEST(SourceText, ANewRevisionWithTheSameTextReRunsSourceTextButNotLineIndex) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "a\nb\n");
    EXPECT_EQ(line_index(db, f).line_count(), 3u);
    auto& texts = db.table<query::QueryTable<SourceTextQuery>>();
    auto& indexes = db.table<query::QueryTable<LineIndexQuery>>();
    testing::rewrite(db, "/a.py", "a\nb\n");  // a new revision, the same text
    EXPECT_EQ(line_index(db, f).line_count(), 3u);
    EXPECT_EQ(texts.executions(f), 2u);
    EXPECT_EQ(indexes.executions(f), 1u);
    // New text: both run.
    testing::rewrite(db, "/a.py", "a\n");
    EXPECT_EQ(line_index(db, f).line_count(), 2u);
    EXPECT_EQ(indexes.executions(f), 2u);
}

TEST(SourceText, AnOverrideReplacesTheTextAndTheRevisionKeepsItsValue) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "on disk");
    EXPECT_EQ(source_text(db, f)->as_str(), "on disk");
    const FileRevision revision = f.revision(db);
    f.set_source_text_override(db, std::make_shared<const SourceText>("edited"));
    EXPECT_EQ(source_text(db, f)->as_str(), "edited");
    EXPECT_EQ(f.revision(db), revision);
    EXPECT_EQ(db.table<query::QueryTable<SourceTextQuery>>().executions(f), 2u);
}

TEST(FileQueries, TheMemoryReportListsEachTableWithItsBytes) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = add_file(db, "/a.py", "def f(x):\n    return x\n");
    parsed_module(db, PythonFile::intern(db, PythonFileData{f, PythonVersion{3, 14}}));
    bool found = false;
    for (const query::IngredientMemory& m : db.memory_usage()) {
        if (m.name != "yarl_db::parsed::parsed_module") continue;
        found = true;
        EXPECT_EQ(m.count, 1u);
        EXPECT_GT(m.bytes, 1000u);  // the tree's arena
    }
    EXPECT_TRUE(found);
}

TEST(SourceText, AnUnreadableFileIsTheEmptyTextWithItsError) {
    auto owned_db = testing::memory_db();
    Db& db = *owned_db;
    File f = File::create(db, FileData{FilePath::system("/missing.py"), {}, {}, FileStatus::NotFound, {}});
    const SourceTextRef& text = source_text(db, f);
    EXPECT_EQ(text->as_str(), "");
    ASSERT_TRUE(text->read_error());
    EXPECT_EQ(text->read_error()->display(), "Failed to read file: No such file or directory");
}

}  // namespace
}  // namespace yarl::db
