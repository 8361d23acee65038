// The file registry, file roots, refresh, source types, directory listings, the source-text
// body over each kind of path, and the memory figures of shared records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "yarl_db/files/directory.h"
#include "yarl_db/log.h"
#include "yarl_db/memory_usage.h"
#include "yarl_db/source/source_text.h"
#include "yarl_db/tests/test_system.h"

namespace yarl::db {
namespace {

using testing::add_file;
using testing::memory_db;
using testing::writable;

std::optional<VendoredFileSystem> test_archive() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/yarl_db/tests/data/stubs.zip", std::ios::binary);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto fs = VendoredFileSystem::make(bytes);
    EXPECT_TRUE(fs);
    return *fs;
}

std::vector<std::string> g_log;
void record_log(LogLevel, std::string_view, std::string_view message) { g_log.emplace_back(message); }

struct LogCapture {
    LogCapture() {
        g_log.clear();
        before = set_log_sink(record_log);
    }
    ~LogCapture() { set_log_sink(before); }
    LogSink before;
};

TEST(Files, OneRecordPerPathWithValuesFromTheSystem) {
    auto owned = memory_db();
    Db& db = *owned;
    ASSERT_TRUE(writable(db).write_file(SystemPath("/a.py"), "x"));
    LogCapture log;
    const File a = db.files().file_for_path(db, SystemPath("a.py"));
    EXPECT_EQ(db.files().file_for_path(db, SystemPath("/a.py")), a);
    EXPECT_EQ(db.files().file_for_path(db, SystemPath("/./a.py")), a);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Adding file '/a.py'"}));
    EXPECT_EQ(a.status(db), FileStatus::Exists);
    EXPECT_EQ(a.permissions(db), std::optional<uint32_t>(0755));
    EXPECT_EQ(a.revision(db), writable(db).metadata(SystemPath("/a.py"))->revision);
    // A missing file: NotFound, revision 0, no permissions; the same record again.
    const File missing = db.files().file_for_path(db, SystemPath("/missing.py"));
    EXPECT_EQ(missing.status(db), FileStatus::NotFound);
    EXPECT_EQ(missing.revision(db), FileRevision::zero());
    EXPECT_EQ(missing.permissions(db), std::nullopt);
    EXPECT_EQ(db.files().file_for_path(db, SystemPath("/missing.py")), missing);
    EXPECT_EQ(db.files().file_for_path(db, SystemPath("/")).status(db), FileStatus::IsADirectory);
    EXPECT_EQ(db.files().try_file_for_path(db, SystemPath("/other.py")), std::nullopt);
    EXPECT_EQ(db.files().try_file_for_path(db, SystemPath("a.py")), std::optional<File>(a));
}

TEST(Files, DurabilitiesFollowTheRoot) {
    auto owned = memory_db();
    Db& db = *owned;
    ASSERT_TRUE(writable(db).create_directory_all(SystemPath("/p/lib/sub")));
    ASSERT_TRUE(writable(db).write_file(SystemPath("/p/a.py"), ""));
    ASSERT_TRUE(writable(db).write_file(SystemPath("/p/lib/b.py"), ""));
    ASSERT_TRUE(writable(db).write_file(SystemPath("/p/lib/sub/c.py"), ""));
    LogCapture log;
    const FileRoot project = db.files().try_add_root(db, SystemPath("/p"), FileRootKind::Project);
    const FileRoot lib = db.files().try_add_root(db, SystemPath("/p/lib"), FileRootKind::SearchPath);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Adding new file root '/p' of kind Project",
                                               "Adding new file root '/p/lib' of kind SearchPath"}));
    // Adding the same directory again gives the first root, whatever kind is asked, and logs nothing.
    EXPECT_EQ(db.files().try_add_root(db, SystemPath("/p/"), FileRootKind::SearchPath), project);
    EXPECT_EQ(g_log.size(), 2u);
    EXPECT_EQ(db.files().root(db, SystemPath("/p/lib/sub/c.py")), std::optional<FileRoot>(lib));
    EXPECT_EQ(db.files().root(db, SystemPath("/p/lib")), std::optional<FileRoot>(lib));
    EXPECT_EQ(db.files().root(db, SystemPath("/p/libx.py")), std::optional<FileRoot>(project));
    EXPECT_EQ(db.files().root(db, SystemPath("/p")), std::optional<FileRoot>(project));
    EXPECT_EQ(db.files().root(db, SystemPath("/q")), std::nullopt);
    const auto durabilities = [&](File f) {
        return std::vector<Durability>{f.stamp<0>(db).durability, f.stamp<1>(db).durability, f.stamp<2>(db).durability,
                                       f.stamp<3>(db).durability, f.stamp<4>(db).durability};
    };
    using D = Durability;
    EXPECT_EQ(durabilities(db.files().file_for_path(db, SystemPath("/p/lib/sub/c.py"))),
              (std::vector<D>{D::Constant, D::High, D::High, D::High, D::High}));
    EXPECT_EQ(durabilities(db.files().file_for_path(db, SystemPath("/p/a.py"))),
              (std::vector<D>{D::Constant, D::Low, D::Low, D::Low, D::Low}));
    EXPECT_EQ(durabilities(db.files().file_for_path(db, SystemPath("/p/gone.py"))),
              (std::vector<D>{D::Constant, D::Low, D::Low, D::Medium, D::Low}));
    EXPECT_EQ(durabilities(db.files().file_for_path(db, SystemPath("/p/lib/sub"))),
              (std::vector<D>{D::High, D::High, D::High, D::High, D::High}));
    EXPECT_EQ(durabilities(db.files().file_for_path(db, SystemPath("/elsewhere"))),
              (std::vector<D>{D::Constant, D::Low, D::Low, D::Medium, D::Low}));
}

TEST(Files, PathsWithBracesAndArchiveFiles) {
    auto owned = memory_db(test_archive());
    Db& db = *owned;
    ASSERT_TRUE(writable(db).create_directory_all(SystemPath("/{x}")));
    const FileRoot root = db.files().try_add_root(db, SystemPath("/{x}"), FileRootKind::Project);
    EXPECT_EQ(db.files().root(db, SystemPath("/{x}/m.py")), std::optional<FileRoot>(root));
    LogCapture log;
    auto stub = db.files().stub_archive_file(db, VendoredPath("stdlib/builtins.pyi"));
    ASSERT_TRUE(stub);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Adding vendored file `stdlib/builtins.pyi`"}));
    EXPECT_EQ(stub->permissions(db), std::optional<uint32_t>(0444));
    EXPECT_EQ(stub->status(db), FileStatus::Exists);
    EXPECT_EQ(stub->revision(db), FileRevision{0x10131320});
    EXPECT_EQ(stub->stamp<2>(db).durability, Durability::Constant);
    EXPECT_EQ(*db.files().stub_archive_file(db, VendoredPath("stdlib/builtins.pyi")), *stub);
    EXPECT_EQ(db.files().stub_archive_file(db, VendoredPath("stdlib/json")).error(), FileError::IsADirectory);
    EXPECT_EQ(db.files().stub_archive_file(db, VendoredPath("stdlib/none.pyi")).error(), FileError::NotFound);
    // Archive texts come from the archive and depend on the path alone.
    EXPECT_EQ(source_text(db, *stub)->as_str(), "class object: ...\n");
    EXPECT_EQ(source_type(db, *stub), PySourceType::Stub);
    EXPECT_EQ(source_type_of(FilePath::vendored("stdlib/VERSIONS")), PySourceType::Stub);
}

TEST(Files, SourceTypesAndPackageInitialisers) {
    struct Case {
        const char* path;
        PySourceType type;
    };
    const Case cases[] = {
        {"/a/b.pyi", PySourceType::Stub},    {"/a/b.PYI", PySourceType::Python}, {"/a/b.py", PySourceType::Python},
        {"/a/b.pyw", PySourceType::Python},  {"/nb.ipynb", PySourceType::Ipynb}, {"/a/.pyi", PySourceType::Python},
        {"/a/noext", PySourceType::Python},  {"/a/..", PySourceType::Python},    {"/a/b.pyi/", PySourceType::Stub},
        {"c:\\x\\nb.ipynb", PySourceType::Ipynb},
    };
    for (const Case& c : cases) EXPECT_EQ(source_type_of(FilePath::system(c.path)), c.type) << c.path;
    EXPECT_EQ(source_type_of(FilePath::system_virtual("untitled.ipynb")), PySourceType::Ipynb);
    auto owned = memory_db();
    Db& db = *owned;
    const auto init = [&](const char* p) { return is_package_init(db, db.files().file_for_path(db, SystemPath(p))); };
    EXPECT_TRUE(init("/pkg/__init__.py"));
    EXPECT_TRUE(init("/pkg/__init__.pyi"));
    EXPECT_TRUE(init("/__init__.py"));
    EXPECT_FALSE(init("/pkg/x__init__.py"));  // the file name decides, not a suffix
    EXPECT_FALSE(init("/pkg/__init__.pyw"));
    EXPECT_FALSE(init("/i.py"));
}

TEST(Refresh, FieldsFollowTheSystem) {
    auto owned = memory_db();
    Db& db = *owned;
    ASSERT_TRUE(writable(db).create_directory_all(SystemPath("/d")));
    const File dir = db.files().file_for_path(db, SystemPath("/d"));
    const FileRevision dir_revision = dir.revision(db);
    // No record yet: true, and the parent is refreshed (the new child touched it).
    ASSERT_TRUE(writable(db).write_file(SystemPath("/d/a.py"), "1"));
    EXPECT_TRUE(refresh_system_path(db, SystemPath("/d/a.py")));
    refresh_path(db, SystemPath("d/a.py"));
    EXPECT_NE(dir.revision(db), dir_revision);
    const File a = db.files().file_for_path(db, SystemPath("/d/a.py"));
    // Unchanged: nothing set, false.
    const query::Revision before = db.current_revision();
    EXPECT_FALSE(refresh_system_path(db, SystemPath("/d/a.py")));
    EXPECT_EQ(db.current_revision(), before);
    // New content: a new revision, the override dropped, false; the parent is left alone.
    a.set_source_text_override(db, std::make_shared<const SourceText>("override"));
    ASSERT_TRUE(writable(db).write_file(SystemPath("/d/a.py"), "2"));
    const FileRevision dir_now = dir.revision(db);
    LogCapture log;
    refresh_path(db, SystemPath("/d/a.py"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"Updating the revision of `/d/a.py`"}));
    EXPECT_EQ(a.source_text_override(db), std::nullopt);
    EXPECT_EQ(a.status(db), FileStatus::Exists);
    EXPECT_EQ(dir.revision(db), dir_now);
    // Deleted: NotFound, revision 0, no permissions, true; the parent is refreshed.
    ASSERT_TRUE(writable(db).remove_file(SystemPath("/d/a.py")));
    g_log.clear();
    EXPECT_TRUE(refresh_system_path(db, SystemPath("/d/a.py")));
    EXPECT_EQ(g_log, (std::vector<std::string>{"Updating the status of `/d/a.py`", "Updating the revision of `/d/a.py`",
                                               "Updating the permissions of `/d/a.py`"}));
    EXPECT_EQ(a.status(db), FileStatus::NotFound);
    EXPECT_EQ(a.revision(db), FileRevision::zero());
    EXPECT_EQ(a.permissions(db), std::nullopt);
    // A permissions change alone keeps the override.
    a.set_source_text_override(db, std::make_shared<const SourceText>("kept"));
    a.set_permissions(db, 0600u);
    EXPECT_FALSE(refresh_system_path(db, SystemPath("/d/a.py")));
    EXPECT_EQ(a.permissions(db), std::nullopt);
    EXPECT_TRUE(a.source_text_override(db).has_value());
}

// Memos that read the file are recomputed after a refresh, not before.
TEST(Refresh, QueriesSeeTheNewText) {
    auto owned = memory_db();
    Db& db = *owned;
    const File f = add_file(db, "/main.py", "a = 1\n");
    EXPECT_EQ(source_text(db, f)->as_str(), "a = 1\n");
    ASSERT_TRUE(writable(db).write_file(SystemPath("/main.py"), "b = 2\n"));
    EXPECT_EQ(source_text(db, f)->as_str(), "a = 1\n");  // the record does not know yet
    refresh_path(db, SystemPath("/main.py"));
    EXPECT_EQ(source_text(db, f)->as_str(), "b = 2\n");
}

TEST(DirectoryListing, LookupsOnTheSortedEntries) {
    const DirectoryListing empty;
    EXPECT_EQ(empty.entry_type("a"), std::nullopt);
    EXPECT_FALSE(empty.has_entry_with_prefix(""));
    const DirectoryListing listing({{"b", FileType::File}, {"a", FileType::Directory}, {"B", FileType::File},
                                    {"link_dir", FileType::Symlink}, {"link_gone", FileType::Symlink}});
    std::vector<std::string> names;
    for (const auto& e : listing.entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "link_dir", "link_gone"}));
    EXPECT_EQ(listing.entry_type("A"), std::nullopt);
    EXPECT_EQ(listing.entry_type("a"), std::optional<FileType>(FileType::Directory));
    EXPECT_TRUE(listing.has_entry_with_prefix(""));
    EXPECT_TRUE(listing.has_entry_with_prefix("link"));
    EXPECT_TRUE(listing.has_entry_with_prefix("link_dir"));
    EXPECT_FALSE(listing.has_entry_with_prefix("link_dirx"));
    EXPECT_FALSE(listing.has_entry_with_prefix("c"));
    auto owned = memory_db();
    Db& db = *owned;
    ASSERT_TRUE(writable(db).create_directory_all(SystemPath("/d/link_dir")));
    const SystemPath d("/d");
    EXPECT_TRUE(listing.is_file(db, d, "b"));
    EXPECT_FALSE(listing.is_file(db, d, "a"));
    EXPECT_TRUE(listing.is_directory(db, d, "a"));
    // Links resolve through the registry: a link to a directory is a directory, a dangling
    // one is neither.
    EXPECT_TRUE(listing.is_directory(db, d, "link_dir"));
    EXPECT_FALSE(listing.is_file(db, d, "link_dir"));
    EXPECT_FALSE(listing.is_file(db, d, "link_gone"));
    EXPECT_FALSE(listing.is_directory(db, d, "link_gone"));
    EXPECT_FALSE(listing.is_file(db, d, "nothing"));
}

TEST(DirectoryListing, TheQuery) {
    auto owned = memory_db(test_archive());
    Db& db = *owned;
    ASSERT_TRUE(writable(db).create_directory_all(SystemPath("/d/empty")));
    for (const char* f : {"/d/b.py", "/d/a.py", "/d/B.py"}) ASSERT_TRUE(writable(db).write_file(SystemPath(f), ""));
    const File d = db.files().file_for_path(db, SystemPath("/d"));
    const DirectoryListingResult& listed = directory_listing(db, d);
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& e : listed->entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B.py", "a.py", "b.py", "empty"}));
    EXPECT_TRUE(directory_listing(db, db.files().file_for_path(db, SystemPath("/d/empty")))->entries().empty());
    EXPECT_EQ(DirectoryListingQuery::heap_size(directory_listing(db, db.files().file_for_path(db, SystemPath("/d/empty")))), 0u);
    const DirectoryListingResult& missing = directory_listing(db, db.files().file_for_path(db, SystemPath("/none")));
    EXPECT_EQ(missing.error(), (DirectoryListingError{IoErrorKind::NotFound, "No such file or directory"}));
    EXPECT_EQ(DirectoryListingQuery::heap_size(missing), 25u);
    const DirectoryListingResult& file = directory_listing(db, db.files().file_for_path(db, SystemPath("/d/a.py")));
    EXPECT_EQ(file.error().kind, IoErrorKind::NotADirectory);
    const File archive_dir = File::create(db, FileData{FilePath::vendored("stdlib/json"), {}, {}, FileStatus::IsADirectory, {}});
    EXPECT_EQ(directory_listing(db, archive_dir).error(),
              (DirectoryListingError{IoErrorKind::InvalidInput, "directory listings are only supported for system paths"}));
    // A new file in the directory: the directory's revision changes and the listing follows.
    ASSERT_TRUE(writable(db).write_file(SystemPath("/d/c.py"), ""));
    refresh_path(db, SystemPath("/d/c.py"));
    EXPECT_EQ(directory_listing(db, d)->entries().size(), 5u);
}

TEST(SourceText, ReadsByPathKind) {
    auto owned = memory_db(test_archive());
    Db& db = *owned;
    // An override is returned as it is, even for a path that does not exist.
    const File ghost = db.files().file_for_path(db, SystemPath("/ghost.py"));
    auto text = std::make_shared<const SourceText>("override");
    ghost.set_source_text_override(db, text);
    EXPECT_EQ(source_text(db, ghost), text);
    const File missing = db.files().file_for_path(db, SystemPath("/missing.py"));
    EXPECT_EQ(source_text(db, missing)->read_error()->display(), "Failed to read file: No such file or directory");
    const File dir = db.files().file_for_path(db, SystemPath("/"));
    EXPECT_EQ(source_text(db, dir)->read_error()->display(), "Failed to read file: is a directory");
    const File virt = File::create(db, FileData{FilePath::system_virtual("untitled:1"), {}, {}, FileStatus::Exists, {}});
    EXPECT_EQ(source_text(db, virt)->read_error()->display(), "Failed to read file: No such file or directory");
    // Equal text with and without a read error are different texts.
    EXPECT_FALSE(source_text_eq(std::make_shared<const SourceText>(""),
                                std::make_shared<const SourceText>("", SourceTextError{SourceTextError::Kind::FailedToReadFile, "x"})));
    // Fetching twice without a change hands out one record.
    const File f = add_file(db, "/f.py", "x\n");
    EXPECT_EQ(source_text(db, f).get(), source_text(db, f).get());
}

TEST(MemoryUsage, ASharedRecordCountsOnceWithinAReport) {
    auto text = std::make_shared<const SourceText>(std::string(100, 'x'));
    const size_t full = SourceTextQuery::heap_size(text);
    EXPECT_GE(full, 100u);
    EXPECT_EQ(SourceTextQuery::heap_size(text), full);  // no report: always the full size
    {
        MemoryUsageTracker report;
        EXPECT_EQ(SourceTextQuery::heap_size(text), full);
        EXPECT_EQ(SourceTextQuery::heap_size(text), 0u);
        const LineIndex index = LineIndex::build("a\nb\n");
        EXPECT_EQ(LineIndexQuery::heap_size(index), index.heap_size());
        const LineIndex copy = index;
        EXPECT_EQ(LineIndexQuery::heap_size(copy), 0u);
        EXPECT_DEATH(MemoryUsageTracker nested, "one memory usage tracker per thread at a time");
    }
}

}  // namespace
}  // namespace yarl::db
