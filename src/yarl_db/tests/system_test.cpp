// Paths, the in-memory file tree and system, the test system and the in-memory walk.
#include <gtest/gtest.h>

#include <set>

#include "yarl_db/system/memory_fs.h"
#include "yarl_db/system/path.h"
#include "yarl_db/system/test_system.h"

namespace yarl::db {
namespace {

std::vector<std::string> component_texts(const SystemPath& p) {
    std::vector<std::string> out;
    for (const PathComponent& c : p.components()) out.push_back(component_debug(c));
    return out;
}

TEST(SystemPath, AbsoluteFormsAndComponentOrder) {
    const SystemPath root("/");
    EXPECT_EQ(absolute("..", root).as_str(), "/");
    EXPECT_EQ(component_texts(absolute("a/./b/../c", root)),
              (std::vector<std::string>{"RootDir", "Normal(\"a\")", "Normal(\"c\")"}));
    EXPECT_EQ(absolute("./pkg/../main.py", root).as_str(), "/main.py");
    EXPECT_EQ(absolute("main.py", root).as_str(), "/main.py");
    EXPECT_EQ(absolute("/x/../../y", SystemPath("/a/b")).as_str(), "/y");
    EXPECT_EQ(absolute("y", SystemPath("/a/b")).as_str(), "/a/b/y");
    // Equal by components, not texts.
    EXPECT_EQ(SystemPath("/a/b"), SystemPath("/a//b/"));
    EXPECT_EQ(SystemPath("/a/./b"), SystemPath("/a/b"));
    EXPECT_NE(SystemPath("/a/b"), SystemPath("/a/c"));
    std::set<SystemPath> keys{SystemPath("/a/b"), SystemPath("/a//b/")};
    EXPECT_EQ(keys.size(), 1u);
    // "/a/x" is below "/a" and sorts before "/a.py" (component order, not byte order).
    EXPECT_LT(SystemPath("/a/x"), SystemPath("/a.py"));
    EXPECT_TRUE(NormalizedPathLess()("/a/x", "/a.py"));
    EXPECT_TRUE(NormalizedPathLess()("/a", "/a/x"));
    // Parents, names, extensions.
    EXPECT_EQ(SystemPath("/a/b.py").parent()->as_str(), "/a");
    EXPECT_EQ(SystemPath("/a").parent()->as_str(), "/");
    EXPECT_FALSE(SystemPath("/").parent());
    EXPECT_EQ(SystemPath("/a/b.tar.gz").extension(), std::optional<std::string_view>("gz"));
    EXPECT_EQ(SystemPath("/a/.pyi").extension(), std::nullopt);
    EXPECT_EQ(SystemPath("/a/..").file_name(), std::nullopt);
    EXPECT_TRUE(SystemPath("/a/b/c").starts_with(SystemPath("/a/b")));
    EXPECT_FALSE(SystemPath("/a/bc").starts_with(SystemPath("/a/b")));
    EXPECT_EQ(SystemPath("/").join("main.py").as_str(), "/main.py");
    EXPECT_EQ(SystemPath("/a").join("/b").as_str(), "/b");
}

TEST(VendoredPath, EntryNames) {
    struct Case {
        const char* path;
        const char* entry;
        bool borrowed;
    };
    const Case cases[] = {
        {"stdlib/os/path.pyi", "stdlib/os/path.pyi", true},
        {"stdlib/os/", "stdlib/os", true},
        {"stdlib/./os/../typing.pyi", "stdlib/typing.pyi", false},
        {"stdlib//typing.pyi", "stdlib/typing.pyi", false},
        {"stdlib\\os\\path.pyi", "stdlib/os/path.pyi", false},
        {"../x.pyi", "x.pyi", false},
    };
    for (const Case& c : cases) {
        const VendoredPath p(c.path);
        std::string storage;
        const std::string_view name = p.entry_name(storage);
        EXPECT_EQ(name, c.entry) << c.path;
        EXPECT_EQ(name.data() == p.as_str().data(), c.borrowed) << c.path;
    }
    EXPECT_DEATH(VendoredPath("/stdlib/os.pyi").entry_name(), "Unsupported component in a vendored path: RootDir");
    EXPECT_EQ(path_with_trailing_slash(""), "/");
    EXPECT_EQ(path_with_trailing_slash("a/"), "a//");
    EXPECT_EQ(VendoredPath("stdlib/os.pyi").display(), "vendored://stdlib/os.pyi");
}

TEST(MemoryFileSystem, StartsWithTheRootOnly) {
    const MemoryFileSystem fs = MemoryFileSystem::make();
    auto root = fs.metadata(SystemPath("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->file_type, FileType::Directory);
    auto listing = fs.read_directory(SystemPath("/"));
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
    EXPECT_DEATH(MemoryFileSystem::with_current_directory("relative"), "The current working directory must be an absolute path.");
}

TEST(MemoryFileSystem, WritesReadsAndTheirErrors) {
    InMemorySystem sys;
    // Relative and absolute names are one entry.
    ASSERT_TRUE(sys.write_file(SystemPath("main.py"), "x = 1\n"));
    EXPECT_EQ(*sys.read_to_string(SystemPath("/main.py")), "x = 1\n");
    // A directory, the root included, is not text.
    EXPECT_EQ(sys.read_to_string(SystemPath("/")).error(), IoError(IoErrorKind::IsADirectory));
    EXPECT_EQ(sys.read_to_string(SystemPath("/")).error().display(), "is a directory");
    ASSERT_TRUE(sys.write_file_bytes(SystemPath("/bin.py"), "\xFF\xFE"));
    EXPECT_EQ(sys.read_to_string(SystemPath("/bin.py")).error(), IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    // Writing below a missing directory.
    EXPECT_EQ(sys.write_file(SystemPath("/a/b.py"), "").error(), IoError(IoErrorKind::NotFound, "No such file or directory"));
    ASSERT_TRUE(sys.create_directory_all(SystemPath("/a")));
    const FileRevision a_before = sys.metadata(SystemPath("/a"))->revision;
    ASSERT_TRUE(sys.write_file(SystemPath("/a/b.py"), "1"));
    const Metadata b_first = *sys.metadata(SystemPath("/a/b.py"));
    const FileRevision a_after = sys.metadata(SystemPath("/a"))->revision;
    EXPECT_NE(a_before, a_after);  // the new child touched its directory
    ASSERT_TRUE(sys.write_file(SystemPath("/a/b.py"), "2"));
    EXPECT_NE(sys.metadata(SystemPath("/a/b.py"))->revision, b_first.revision);
    EXPECT_EQ(sys.metadata(SystemPath("/a"))->revision, a_after);  // a second write leaves the directory
    EXPECT_EQ(b_first.permissions, std::optional<uint32_t>(0755));
    // create_new_file: refused over any entry; needs no parent and makes none.
    EXPECT_EQ(sys.create_new_file(SystemPath("/a")).error(), IoError(IoErrorKind::AlreadyExists, "File already exists"));
    ASSERT_TRUE(sys.create_new_file(SystemPath("/x/y.py")));
    EXPECT_FALSE(sys.path_exists(SystemPath("/x")));
    EXPECT_TRUE(sys.is_file(SystemPath("/x/y.py")));
    // A file where a directory is needed.
    ASSERT_TRUE(sys.write_file(SystemPath("/a.py"), ""));
    EXPECT_EQ(sys.create_directory_all(SystemPath("/a.py/b")).error(), IoError(IoErrorKind::NotADirectory));
    EXPECT_EQ(sys.write_file(SystemPath("/a.py/c.py"), "").error(), IoError(IoErrorKind::NotADirectory));
    // Removal.
    EXPECT_EQ(sys.remove_file(SystemPath("/a")).error(), IoError(IoErrorKind::IsADirectory));
    ASSERT_TRUE(sys.remove_file(SystemPath("/a.py")));
    EXPECT_FALSE(sys.path_exists(SystemPath("/a.py")));
    EXPECT_EQ(sys.remove_file(SystemPath("/a.py")).error(), IoError::not_found());
    // Never-written paths.
    EXPECT_FALSE(sys.path_exists(SystemPath("/nothing")));
    EXPECT_FALSE(sys.is_directory(SystemPath("/nothing")));
    EXPECT_FALSE(sys.is_file(SystemPath("/nothing")));
    EXPECT_TRUE(sys.is_directory(SystemPath("/a")));
    EXPECT_FALSE(sys.is_file(SystemPath("/a")));
    EXPECT_EQ(sys.read_virtual_path_to_string(SystemVirtualPath("untitled:1")).error(), IoError::not_found());
}

TEST(MemoryFileSystem, ListingsHoldDirectChildrenInOrder) {
    InMemorySystem sys;
    ASSERT_TRUE(sys.create_directory_all(SystemPath("/a")));
    ASSERT_TRUE(sys.write_file(SystemPath("/b.py"), ""));
    ASSERT_TRUE(sys.write_file(SystemPath("/a/x.py"), ""));
    ASSERT_TRUE(sys.write_file(SystemPath("/a.py"), ""));
    auto items = sys.read_directory(SystemPath("/"));
    ASSERT_TRUE(items);
    std::vector<std::pair<std::string, FileType>> got;
    for (auto& item : *items) got.emplace_back(item->path.as_str(), item->file_type);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, FileType>>{
                       {"/a", FileType::Directory}, {"/a.py", FileType::File}, {"/b.py", FileType::File}}));
    EXPECT_EQ(sys.read_directory(SystemPath("/b.py")).error(), IoError(IoErrorKind::NotADirectory));
    EXPECT_EQ(sys.read_directory(SystemPath("/none")).error(), IoError::not_found());
}

// Two writes within one clock tick still give two revisions.
TEST(MemoryFileSystem, RevisionsStrictlyIncrease) {
    InMemorySystem sys;
    std::set<unsigned __int128> seen;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(sys.write_file(SystemPath("/a.py"), i % 2 ? "a" : "b"));
        seen.insert(sys.metadata(SystemPath("/a.py"))->revision.value);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

TEST(InMemorySystem, FixedAnswers) {
    InMemorySystem sys;
    EXPECT_EQ(sys.run_command(Command{"ls", {}, {}}).error(),
              IoError(IoErrorKind::Unsupported, "running commands is not supported by this system"));
    bool called = false;
    auto cached = sys.get_or_cache(SystemPath("x"), [&]() -> std::expected<std::string, IoError> {
        called = true;
        return "";
    });
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->has_value());
    EXPECT_FALSE(called);
    EXPECT_EQ(sys.env_var("HOME"), std::nullopt);
    EXPECT_EQ(sys.current_directory().as_str(), "/");
    EXPECT_FALSE(sys.cache_directory());
    EXPECT_FALSE(sys.user_config_directory());
    ASSERT_TRUE(sys.write_file(SystemPath("/a.py"), ""));
    EXPECT_EQ(*sys.canonicalize(SystemPath("./a.py")), SystemPath("/a.py"));
    EXPECT_TRUE(*sys.same_file(SystemPath("a.py"), SystemPath("/a.py")));
    EXPECT_FALSE(sys.same_file(SystemPath("a.py"), SystemPath("/b.py")));
    // A clone shares the tree.
    std::unique_ptr<System> clone = sys.dyn_clone();
    ASSERT_TRUE(sys.write_file(SystemPath("/c.py"), "c"));
    EXPECT_EQ(*clone->read_to_string(SystemPath("/c.py")), "c");
    std::string debug_text;
    ast::DebugWriter w(debug_text);
    sys.debug(w);
    EXPECT_TRUE(debug_text.starts_with("InMemorySystem { user_config_directory: Mutex { data: None, poisoned: false }, "
                                       "memory_fs: MemoryFileSystem { entries: {\"/\": Directory { last_modified: FileTime {"))
        << debug_text;
}

// An inner system that runs commands, recording the environment each one got.
class RunningSystem final : public WritableSystem, public CommandRunner {
public:
    mutable std::vector<CommandEnv> runs;
    InMemorySystem fs;
    void debug(ast::DebugWriter& w) const override { w.raw("RunningSystem"); }
    std::expected<Metadata, IoError> metadata(const SystemPath& p) const override { return fs.metadata(p); }
    std::expected<SystemPath, IoError> canonicalize(const SystemPath& p) const override { return fs.canonicalize(p); }
    std::expected<bool, IoError> same_file(const SystemPath& a, const SystemPath& b) const override { return fs.same_file(a, b); }
    std::expected<CommandOutput, IoError> run_command(Command c) const override { return run(std::move(c)); }
    const CommandRunner* command_runner() const override { return this; }
    std::expected<std::string, IoError> read_to_string(const SystemPath& p) const override { return fs.read_to_string(p); }
    std::expected<std::string, IoError> read_virtual_path_to_string(const SystemVirtualPath& p) const override {
        return fs.read_virtual_path_to_string(p);
    }
    const SystemPath& current_directory() const override { return fs.current_directory(); }
    std::optional<SystemPath> user_config_directory() const override { return std::nullopt; }
    std::optional<SystemPath> cache_directory() const override { return SystemPath("/cache"); }
    std::expected<DirectoryItems, IoError> read_directory(const SystemPath& p) const override { return fs.read_directory(p); }
    WalkDirectoryBuilder walk_directory(const SystemPath& p) const override { return fs.walk_directory(p); }
    std::optional<std::string> env_var(std::string_view name) const override {
        if (name == "INNER" || name == "SHARED") return std::string("inner");
        return std::nullopt;
    }
    std::unique_ptr<System> dyn_clone() const override { return nullptr; }
    std::expected<void, IoError> create_new_file(const SystemPath& p) override { return fs.create_new_file(p); }
    std::expected<void, IoError> write_file_bytes(const SystemPath& p, std::string_view b) override { return fs.write_file(p, b); }
    std::expected<void, IoError> write_file(const SystemPath& p, std::string_view t) override { return fs.write_file(p, t); }
    std::expected<void, IoError> remove_file(const SystemPath& p) override { return fs.remove_file(p); }
    std::expected<void, IoError> create_directory_all(const SystemPath& p) override { return fs.create_directory_all(p); }
    std::expected<std::optional<SystemPath>, IoError> get_or_cache(const SystemPath& p, const Producer& f) override {
        return default_get_or_cache(*this, p, f);
    }
    std::unique_ptr<WritableSystem> dyn_clone_writable() const override { return nullptr; }
    std::expected<CommandOutput, IoError> run(Command c) const override {
        runs.push_back(c.env);
        return CommandOutput{};
    }
    std::unique_ptr<CommandRunner> clone_runner() const override { return nullptr; }
};

TEST(TestSystem, TheEnvironmentOverlay) {
    auto inner = std::make_shared<RunningSystem>();
    TestSystem sys(inner);
    sys.environment().vars["SHARED"] = "overlay";
    sys.environment().vars["INNER"] = std::nullopt;  // removed
    EXPECT_EQ(sys.env_var("SHARED"), std::optional<std::string>("overlay"));
    EXPECT_EQ(sys.env_var("INNER"), std::nullopt);
    EXPECT_EQ(sys.env_var("OTHER"), std::nullopt);
    // A command's own setting wins over the overlay; a removal is copied as a removal.
    Command c{"tool", {}, {}};
    c.env.vars["SHARED"] = "mine";
    ASSERT_TRUE(sys.run_command(c));
    ASSERT_EQ(inner->runs.size(), 1u);
    EXPECT_EQ(inner->runs[0].vars.at("SHARED"), std::optional<std::string>("mine"));
    EXPECT_EQ(inner->runs[0].vars.at("INNER"), std::nullopt);
    // A command with `clear` gets nothing from the overlay.
    Command cleared{"tool", {}, {}};
    cleared.env.clear = true;
    ASSERT_TRUE(sys.run_command(cleared));
    EXPECT_TRUE(inner->runs[1].vars.empty());
    // With `clear` set and the name not in the overlay, the inner system is not asked.
    sys.environment().clear = true;
    sys.environment().vars.erase("INNER");
    EXPECT_EQ(sys.env_var("INNER"), std::nullopt);
    // A clone shares the environment and the files.
    std::unique_ptr<System> clone = sys.dyn_clone();
    sys.environment().vars["NEW"] = "1";
    EXPECT_EQ(clone->env_var("NEW"), std::optional<std::string>("1"));
    // The shared cache-file form against the inner system's cache directory.
    int produced = 0;
    auto producer = [&]() -> std::expected<std::string, IoError> {
        ++produced;
        return std::string("derived");
    };
    auto first = sys.get_or_cache(SystemPath("sub/file.txt"), producer);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->as_str(), "/cache/sub/file.txt");
    EXPECT_EQ(*inner->read_to_string(SystemPath("/cache/sub/file.txt")), "derived");
    ASSERT_TRUE(sys.get_or_cache(SystemPath("sub/file.txt"), producer));
    EXPECT_EQ(produced, 1);
}

TEST(TestSystem, OverAnInMemorySystem) {
    TestSystem sys;
    sys.environment().vars["X"] = "1";
    EXPECT_EQ(sys.run_command(Command{"ls", {}, {}}).error().display(), "running commands is not supported by this system");
    EXPECT_EQ(sys.command_runner(), nullptr);
    auto cached = sys.get_or_cache(SystemPath("x"), [] { return std::expected<std::string, IoError>("x"); });
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->has_value());
    ASSERT_TRUE(sys.write_file(SystemPath("/a.py"), "a"));
    std::unique_ptr<WritableSystem> clone = sys.dyn_clone_writable();
    EXPECT_EQ(*clone->read_to_string(SystemPath("/a.py")), "a");
    EXPECT_TRUE(clone->is_file(SystemPath("/a.py")));
    std::string debug_text;
    ast::DebugWriter w(debug_text);
    sys.debug(w);
    EXPECT_TRUE(debug_text.starts_with("TestSystem { inner: InMemorySystem {")) << debug_text;
    EXPECT_TRUE(debug_text.ends_with("environment: Mutex { data: CommandEnv { clear: false, vars: {\"X\": Some(\"1\")} }, poisoned: false } }"))
        << debug_text;
}

std::vector<std::string> walk(const System& sys, const std::string& start, bool skip_hidden,
                              std::function<WalkState(const WalkEntry&)> answer = nullptr) {
    std::vector<std::string> seen;
    WalkDirectoryBuilder builder = sys.walk_directory(SystemPath(start));
    builder.skip_hidden(skip_hidden);
    builder.run([&](std::expected<WalkEntry, WalkError> e) {
        if (!e) {
            seen.push_back(fmt::format("error {} {} {}", e.error().depth, e.error().path.as_str(), e.error().error.display()));
            return WalkState::Continue;
        }
        seen.push_back(fmt::format("{} {}", e->depth, e->path.as_str()));
        return answer ? answer(*e) : WalkState::Continue;
    });
    return seen;
}

TEST(MemoryWalk, OrderHiddenEntriesAndAnswers) {
    InMemorySystem sys;
    for (const char* d : {"/a", "/b", "/b/c", "/.d"}) ASSERT_TRUE(sys.create_directory_all(SystemPath(d)));
    for (const char* f : {"/a/x.py", "/b/y.py", "/b/c/z.py", "/.env", "/.d/w.py"}) ASSERT_TRUE(sys.write_file(SystemPath(f), ""));
    // The root, then its children together; the last directory reported is expanded first.
    // Hidden entries below the start, directories as well as files, are excluded.
    EXPECT_EQ(walk(sys, "/", true), (std::vector<std::string>{"0 /", "1 /a", "1 /b", "2 /b/c", "2 /b/y.py", "3 /b/c/z.py", "2 /a/x.py"}));
    // Included: every entry.
    const std::vector<std::string> all = walk(sys, "/", false);
    EXPECT_EQ(all.size(), 10u);
    EXPECT_EQ(all[1], "1 /.d");
    EXPECT_EQ(all[2], "1 /.env");
    // A skipped directory is not walked; quit ends the walk at once.
    EXPECT_EQ(walk(sys, "/", true, [](const WalkEntry& e) { return e.path.as_str() == "/b" ? WalkState::Skip : WalkState::Continue; }),
              (std::vector<std::string>{"0 /", "1 /a", "1 /b", "2 /a/x.py"}));
    EXPECT_EQ(walk(sys, "/", true, [](const WalkEntry& e) { return e.path.as_str() == "/a" ? WalkState::Quit : WalkState::Continue; }),
              (std::vector<std::string>{"0 /", "1 /a"}));
    // A missing start: one error at depth 0.
    EXPECT_EQ(walk(sys, "/missing", true), (std::vector<std::string>{"error 0 /missing No such file or directory"}));
    // A start path is the caller's own: reported even when hidden.
    EXPECT_EQ(walk(sys, "/.d", true), (std::vector<std::string>{"0 /.d", "1 /.d/w.py"}));
    const HiddenFilter keep = sys.walk_directory(SystemPath("/")).hidden_filter();
    EXPECT_FALSE(keep(SystemPath("/.env"), false));
    EXPECT_FALSE(keep(SystemPath("/.d"), true));
    EXPECT_TRUE(keep(SystemPath("/a"), true));
}

// The per-entry step alone: what is reported, queued and answered.
TEST(MemoryWalk, TheEntryStep) {
    struct Answering : WalkVisitor {
        WalkState answer = WalkState::Continue;
        std::vector<std::string> got;
        WalkState visit(std::expected<WalkEntry, WalkError> e) override {
            got.push_back(e->path.as_str());
            return answer;
        }
    };
    Answering v;
    std::vector<WalkItem> stack;
    EXPECT_EQ(visit_walk_entry(v, WalkEntry{SystemPath("/d"), 1, FileType::Directory}, stack, true), WalkState::Continue);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].depth, 2u);
    v.answer = WalkState::Skip;
    EXPECT_EQ(visit_walk_entry(v, WalkEntry{SystemPath("/e"), 1, FileType::Directory}, stack, true), WalkState::Skip);
    v.answer = WalkState::Quit;
    EXPECT_EQ(visit_walk_entry(v, WalkEntry{SystemPath("/f"), 1, FileType::Directory}, stack, true), WalkState::Quit);
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_EQ(visit_walk_entry(v, WalkEntry{SystemPath("/.hidden"), 1, FileType::File}, stack, true), WalkState::Skip);
    EXPECT_EQ(visit_walk_entry(v, WalkEntry{SystemPath("/.cache"), 1, FileType::Directory}, stack, true), WalkState::Skip);
    EXPECT_EQ(v.got, (std::vector<std::string>{"/d", "/e", "/f"}));
    EXPECT_EQ(visit_walk_entry(v, WalkEntry{SystemPath("/.hidden"), 1, FileType::File}, stack, false), WalkState::Quit);
}

}  // namespace
}  // namespace yarl::db
