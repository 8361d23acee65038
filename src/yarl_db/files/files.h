// The file registry: one `File` record per path, created on first use with values read from the
// system, and the file roots, the directories (the project, the module search paths) whose kind
// decides how durable the records below them are.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "yarl_db/files/file.h"
#include "yarl_db/system/path.h"

namespace yarl::db {

class Db;

// Why the stub archive gives no file for a path.
enum class FileError : uint8_t { IsADirectory = 0, NotFound = 1 };

class Files {
public:
    // The path's `File`, made absolute against the system's current directory; created on the
    // first lookup with its status, revision and permissions from the system's metadata and the
    // durabilities of the innermost root above it. Never fails: a path the system does not know
    // gets a `NotFound` record.
    File file_for_path(Db& db, const SystemPath& path);
    // The registered `File` of the path, or none; creates nothing.
    std::optional<File> try_file_for_path(Db& db, const SystemPath& path) const;
    // The `File` of an archive path, created on first use (durability Constant for every field,
    // permissions 0o444); a directory or a missing entry is refused and not registered.
    std::expected<File, FileError> stub_archive_file(Db& db, const VendoredPath& path);

    // The root of exactly this directory when one is registered (whatever its kind), else a new
    // one.
    FileRoot try_add_root(Db& db, const SystemPath& path, FileRootKind kind);
    // The innermost root that contains the path (the root's own path included).
    std::optional<FileRoot> root(Db& db, const SystemPath& path) const;
    // The root registered at exactly this directory.
    std::optional<FileRoot> root_at(Db& db, const SystemPath& path) const;
    size_t root_count() const { return roots_.size(); }

    // Gives every new system file the highest durability (off in this program).
    void set_all_system_files_constant(bool on) { all_constant_ = on; }

private:
    // Absolute system paths (normalised text) to records.
    std::unordered_map<std::string, File> system_files_;
    std::unordered_map<std::string, File> vendored_files_;
    // Root directories (normalised absolute text) to their roots, ordered by components.
    std::map<std::string, FileRoot, NormalizedPathLess> roots_;
    bool all_constant_ = false;
};

// Brings `status`, `revision` and `permissions` of the path's record up to date with the system
// (a metadata error or a symbolic link: `NotFound`, revision 0, no permissions) and drops its
// text override when the status or the revision changed. True when the status changed, and
// when no record exists for the path (`file`, else the registered one; none is created).
bool refresh_system_path(Db& db, const SystemPath& path, std::optional<File> file = std::nullopt);
// Refreshes the path made absolute and, when that reports a change, its parent directory.
void refresh_path(Db& db, const SystemPath& path);

// "Is a directory", "Not found".
std::string_view file_error_display(FileError error);

// The file of a host path when its record says it exists as a file; otherwise why not. The
// record is created on first use, and the read of its `status` is a dependency of the running
// query.
std::expected<File, FileError> existing_system_file(Db& db, const SystemPath& path);
// The file of an archive path when the archive holds a file there.
std::expected<File, FileError> existing_archive_file(Db& db, const VendoredPath& path);

}  // namespace yarl::db
