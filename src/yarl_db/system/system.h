// The interface every file the source database reads, lists or writes goes through, and its
// shared records.
//
// `System` holds the read operations and `WritableSystem` adds the writes. The operations come
// in a fixed order (the debug form first; then metadata, canonicalisation, file identity, source
// types, commands, reads, existence tests, directories, environment, views and clones; the
// writes last). Notebook reads come with the notebook model.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_db/files/file.h"
#include "yarl_db/system/io_error.h"
#include "yarl_db/system/path.h"
#include "yarl_notebook/document.h"

namespace yarl::db {

enum class FileType : uint8_t { File = 0, Directory = 1, Symlink = 2 };
std::string_view file_type_name(FileType type);

struct Metadata {
    FileRevision revision;
    std::optional<uint32_t> permissions;
    FileType file_type = FileType::File;
    bool operator==(const Metadata&) const = default;
};

struct DirectoryEntry {
    SystemPath path;
    FileType file_type = FileType::File;
};

// The environment of a command: with `clear`, only the listed variables exist; a name mapped
// to no value is removed.
struct CommandEnv {
    bool clear = false;
    std::map<std::string, std::optional<std::string>> vars;
    bool operator==(const CommandEnv&) const = default;
};
void debug(ast::DebugWriter& w, const CommandEnv& env);

struct Command {
    std::string program;
    std::vector<std::string> args;
    CommandEnv env;
};

struct CommandOutput {
    int status = 0;
    std::string out;
    std::string err;
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual std::expected<CommandOutput, IoError> run(Command command) const = 0;
    virtual std::unique_ptr<CommandRunner> clone_runner() const = 0;
};

// Walks. A visitor answers each entry (or error) with a `WalkState`.
enum class WalkState : uint8_t { Continue = 0, Skip = 1, Quit = 2 };

struct WalkEntry {
    SystemPath path;
    size_t depth = 0;
    FileType file_type = FileType::File;
};

struct WalkError {
    size_t depth = 0;
    SystemPath path;
    IoError error;
};

class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    virtual WalkState visit(std::expected<WalkEntry, WalkError> entry) = 0;
};

class WalkVisitorBuilder {
public:
    virtual ~WalkVisitorBuilder() = default;
    virtual std::unique_ptr<WalkVisitor> build() = 0;
};

struct WalkConfiguration {
    std::vector<SystemPath> paths;
    bool skip_hidden = true;
};

// Whether a path survives the hidden-entry rule (path, is it a directory).
using HiddenFilter = std::function<bool(const SystemPath&, bool)>;

class DirectoryWalker {
public:
    virtual ~DirectoryWalker() = default;
    virtual void walk(const WalkConfiguration& configuration, WalkVisitorBuilder& builder) const = 0;
    virtual HiddenFilter hidden_filter(const WalkConfiguration& configuration) const = 0;
};

class WalkDirectoryBuilder {
public:
    WalkDirectoryBuilder(SystemPath path, std::unique_ptr<DirectoryWalker> walker);

    WalkDirectoryBuilder& add(SystemPath path) {
        paths_.push_back(std::move(path));
        return *this;
    }
    WalkDirectoryBuilder& standard_filters(bool on) {
        standard_filters_ = on;
        return *this;
    }
    WalkDirectoryBuilder& skip_hidden(bool on) {
        skip_hidden_ = on;
        return *this;
    }
    const std::vector<SystemPath>& paths() const { return paths_; }
    bool standard_filters() const { return standard_filters_; }
    bool skip_hidden() const { return skip_hidden_; }

    void run(WalkVisitorBuilder& builder) const;
    // One visitor made from a function.
    void run(std::function<WalkState(std::expected<WalkEntry, WalkError>)> visit) const;
    HiddenFilter hidden_filter() const;

private:
    WalkConfiguration configuration() const { return WalkConfiguration{paths_, skip_hidden_}; }
    std::vector<SystemPath> paths_;
    std::unique_ptr<DirectoryWalker> walker_;
    bool standard_filters_ = true;
    bool skip_hidden_ = true;
};

// Whether the last component of `path` is a name beginning with ".".
bool is_hidden_name(const SystemPath& path);

// The per-entry step of a walk: a directory is queued on `Continue`; with `skip_hidden` on, a
// hidden entry below the start (its file name begins with "."; a directory as well as a file)
// is neither reported nor queued, and counts as `Skip`. Appends queued directories to `stack`
// as (path, depth + 1).
struct WalkItem {
    SystemPath path;
    size_t depth = 0;
};
WalkState visit_walk_entry(WalkVisitor& visitor, WalkEntry entry, std::vector<WalkItem>& stack, bool skip_hidden);

class WritableSystem;

class System {
public:
    virtual ~System() = default;

    virtual void debug(ast::DebugWriter& w) const = 0;
    virtual std::expected<Metadata, IoError> metadata(const SystemPath& path) const = 0;
    virtual std::expected<SystemPath, IoError> canonicalize(const SystemPath& path) const = 0;
    virtual std::expected<bool, IoError> same_file(const SystemPath& a, const SystemPath& b) const = 0;
    // The source type a system knows for a path; none lets the caller decide by extension.
    virtual std::optional<PySourceType> source_type(const SystemPath&) const { return std::nullopt; }
    virtual std::optional<PySourceType> virtual_path_source_type(const SystemVirtualPath&) const {
        return std::nullopt;
    }
    virtual std::expected<CommandOutput, IoError> run_command(Command command) const = 0;
    virtual const CommandRunner* command_runner() const { return nullptr; }
    virtual std::expected<std::string, IoError> read_to_string(const SystemPath& path) const = 0;
    virtual std::expected<std::string, IoError> read_virtual_path_to_string(const SystemVirtualPath& path) const = 0;
    // The file read as a notebook: an io error of the read becomes the notebook error's `Io`
    // kind, the text is read as notebook JSON.
    virtual std::expected<notebook::NotebookDocument, notebook::NotebookReadError> read_to_notebook(
        const SystemPath& path) const;
    virtual std::expected<notebook::NotebookDocument, notebook::NotebookReadError> read_virtual_path_to_notebook(
        const SystemVirtualPath& path) const;
    // From `metadata`; an error is false.
    virtual bool path_exists(const SystemPath& path) const;
    virtual bool is_directory(const SystemPath& path) const;
    virtual bool is_file(const SystemPath& path) const;
    virtual const SystemPath& current_directory() const = 0;
    virtual std::optional<SystemPath> user_config_directory() const = 0;
    virtual std::optional<SystemPath> cache_directory() const = 0;
    using DirectoryItems = std::vector<std::expected<DirectoryEntry, IoError>>;
    virtual std::expected<DirectoryItems, IoError> read_directory(const SystemPath& path) const = 0;
    virtual WalkDirectoryBuilder walk_directory(const SystemPath& path) const = 0;
    // The variable's value; none when it is not present.
    virtual std::optional<std::string> env_var(std::string_view name) const = 0;
    virtual WritableSystem* as_writable() { return nullptr; }
    virtual const WritableSystem* as_writable() const { return nullptr; }
    virtual std::unique_ptr<System> dyn_clone() const = 0;
};

class WritableSystem : public System {
public:
    WritableSystem* as_writable() override { return this; }
    const WritableSystem* as_writable() const override { return this; }

    virtual std::expected<void, IoError> create_new_file(const SystemPath& path) = 0;
    virtual std::expected<void, IoError> write_file_bytes(const SystemPath& path, std::string_view bytes) = 0;
    virtual std::expected<void, IoError> write_file(const SystemPath& path, std::string_view text) = 0;
    virtual std::expected<void, IoError> remove_file(const SystemPath& path) = 0;
    virtual std::expected<void, IoError> create_directory_all(const SystemPath& path) = 0;
    // A cached copy of a derived file under the cache directory: none when the system has no
    // cache directory; otherwise the path of an existing copy, or of a new one written from
    // `produce`.
    using Producer = std::function<std::expected<std::string, IoError>()>;
    virtual std::expected<std::optional<SystemPath>, IoError> get_or_cache(const SystemPath& path,
                                                                           const Producer& produce) = 0;
    virtual std::unique_ptr<WritableSystem> dyn_clone_writable() const = 0;
};

// The shared form of `get_or_cache` over a system's own operations.
std::expected<std::optional<SystemPath>, IoError> default_get_or_cache(WritableSystem& system, const SystemPath& path,
                                                                       const WritableSystem::Producer& produce);

}  // namespace yarl::db
