// The in-memory file tree and the in-memory system over it. The worker never touches a disk:
// the type-check bridge writes the fed script into this tree and the checker reads it back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "yarl_db/system/system.h"

namespace yarl::db {

// A timestamp counted from 1601-01-01 00:00:00 UTC, in 100-nanosecond steps.
struct FileTime {
    int64_t seconds = 0;
    uint32_t nanos = 0;  // below 1,000,000,000

    // seconds × 2^64 + nanoseconds.
    FileRevision revision() const { return FileRevision::from_time(static_cast<uint64_t>(seconds), nanos); }
    auto operator<=>(const FileTime&) const = default;

    // The platform's precise wall clock.
    static FileTime now();
    // 100 nanoseconds later.
    FileTime next_tick() const;
};

struct MemoryEntry {
    enum class Kind : uint8_t { File, Directory };
    Kind kind = Kind::Directory;
    std::string content;  // bytes, not required to be UTF-8
    FileTime last_modified;

    bool is_file() const { return kind == Kind::File; }
};

// A shared handle: copies share one tree. Paths are keyed in their normalised absolute form
// against the current directory ("/"), ordered by components.
class MemoryFileSystem {
public:
    // A tree whose current directory is "/" and whose only entry is that directory.
    static MemoryFileSystem make();
    // A tree with another current directory, which must be absolute ("The current working
    // directory must be an absolute path.").
    static MemoryFileSystem with_current_directory(std::string cwd);

    const SystemPath& current_directory() const { return inner_->cwd; }
    SystemPath normalize(const SystemPath& path) const { return absolute(path, inner_->cwd); }

    std::expected<Metadata, IoError> metadata(const SystemPath& path) const;
    std::expected<std::string, IoError> read_to_string(const SystemPath& path) const;
    std::expected<std::string, IoError> read_virtual_path_to_string(const SystemVirtualPath& path) const;
    std::expected<void, IoError> create_new_file(const SystemPath& path);
    std::expected<void, IoError> write_file(const SystemPath& path, std::string_view bytes);
    std::expected<void, IoError> remove_file(const SystemPath& path);
    std::expected<void, IoError> create_directory_all(const SystemPath& path);
    std::expected<System::DirectoryItems, IoError> read_directory(const SystemPath& path) const;
    WalkDirectoryBuilder walk_directory(const SystemPath& path) const;

    // The walk over the tree: the start paths (last first), then each listed directory's
    // children together, in ascending order; a directory reported later is expanded first.
    void walk(const WalkConfiguration& configuration, WalkVisitorBuilder& builder) const;

    bool shares_tree_with(const MemoryFileSystem& other) const { return inner_ == other.inner_; }
    void debug(ast::DebugWriter& w) const;

private:
    struct Inner {
        SystemPath cwd;
        std::map<std::string, MemoryEntry, NormalizedPathLess> entries;
        std::unordered_map<std::string, MemoryEntry> virtual_files;
        FileTime last_stamp;
    };
    explicit MemoryFileSystem(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
    // The current time, strictly later than every stamp this tree gave before: two writes in one
    // clock tick still get two revisions.
    FileTime stamp() const;
    void touch_parent(const SystemPath& normalized) const;
    std::shared_ptr<Inner> inner_;
};

class InMemorySystem final : public WritableSystem {
public:
    InMemorySystem();
    explicit InMemorySystem(MemoryFileSystem fs);

    const MemoryFileSystem& memory_fs() const { return memory_fs_; }
    void set_user_config_directory(std::optional<SystemPath> path) { *user_config_directory_ = std::move(path); }

    void debug(ast::DebugWriter& w) const override;
    std::expected<Metadata, IoError> metadata(const SystemPath& path) const override { return memory_fs_.metadata(path); }
    std::expected<SystemPath, IoError> canonicalize(const SystemPath& path) const override;
    std::expected<bool, IoError> same_file(const SystemPath& a, const SystemPath& b) const override;
    std::expected<CommandOutput, IoError> run_command(Command command) const override;
    std::expected<std::string, IoError> read_to_string(const SystemPath& path) const override {
        return memory_fs_.read_to_string(path);
    }
    std::expected<std::string, IoError> read_virtual_path_to_string(const SystemVirtualPath& path) const override {
        return memory_fs_.read_virtual_path_to_string(path);
    }
    const SystemPath& current_directory() const override { return memory_fs_.current_directory(); }
    std::optional<SystemPath> user_config_directory() const override { return *user_config_directory_; }
    std::optional<SystemPath> cache_directory() const override { return std::nullopt; }
    std::expected<DirectoryItems, IoError> read_directory(const SystemPath& path) const override {
        return memory_fs_.read_directory(path);
    }
    WalkDirectoryBuilder walk_directory(const SystemPath& path) const override { return memory_fs_.walk_directory(path); }
    std::optional<std::string> env_var(std::string_view) const override { return std::nullopt; }
    std::unique_ptr<System> dyn_clone() const override { return std::make_unique<InMemorySystem>(*this); }

    std::expected<void, IoError> create_new_file(const SystemPath& path) override { return memory_fs_.create_new_file(path); }
    std::expected<void, IoError> write_file_bytes(const SystemPath& path, std::string_view bytes) override {
        return memory_fs_.write_file(path, bytes);
    }
    std::expected<void, IoError> write_file(const SystemPath& path, std::string_view text) override {
        return memory_fs_.write_file(path, text);
    }
    std::expected<void, IoError> remove_file(const SystemPath& path) override { return memory_fs_.remove_file(path); }
    std::expected<void, IoError> create_directory_all(const SystemPath& path) override {
        return memory_fs_.create_directory_all(path);
    }
    // No cached copies: none at once, without calling `produce`.
    std::expected<std::optional<SystemPath>, IoError> get_or_cache(const SystemPath&, const Producer&) override {
        return std::optional<SystemPath>();
    }
    std::unique_ptr<WritableSystem> dyn_clone_writable() const override { return std::make_unique<InMemorySystem>(*this); }

private:
    std::shared_ptr<std::optional<SystemPath>> user_config_directory_;
    MemoryFileSystem memory_fs_;
};

// Whether `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace yarl::db
