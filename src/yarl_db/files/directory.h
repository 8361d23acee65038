// Directory listings: the sorted entries of one directory, memoised per directory `File`, and
// the lookups the module resolver answers its probes with.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_db/files/file.h"
#include "yarl_db/system/io_error.h"
#include "yarl_db/system/system.h"

namespace yarl::db {

class Db;

struct DirectoryListingEntry {
    std::string name;
    FileType file_type = FileType::File;
    bool operator==(const DirectoryListingEntry&) const = default;
};

// A failed listing: the I/O error's kind and display text.
struct DirectoryListingError {
    IoErrorKind kind;
    std::string message;
    bool operator==(const DirectoryListingError&) const = default;
};

// The entries sorted by name in byte order (a name that is a prefix of another first).
class DirectoryListing {
public:
    DirectoryListing() = default;
    explicit DirectoryListing(std::vector<DirectoryListingEntry> entries);

    const std::vector<DirectoryListingEntry>& entries() const { return entries_; }
    // The type of the entry named exactly `name`.
    std::optional<FileType> entry_type(std::string_view name) const;
    // Whether `name` is a file; a symbolic link is resolved through the registry (the target's
    // `status`, read as a dependency). `directory` is the listed directory's path.
    bool is_file(Db& db, const SystemPath& directory, std::string_view name) const;
    bool is_directory(Db& db, const SystemPath& directory, std::string_view name) const;
    // Whether any entry's name begins with `prefix`.
    bool has_entry_with_prefix(std::string_view prefix) const;

    bool operator==(const DirectoryListing&) const = default;

private:
    std::vector<DirectoryListingEntry> entries_;
};

using DirectoryListingResult = std::expected<DirectoryListing, DirectoryListingError>;

// Reads `revision`, `permissions` and `path` of the directory's file; only system paths are
// listed ("directory listings are only supported for system paths"). Entries that fail are
// dropped. Compared by value.
struct DirectoryListingQuery {
    using Key = File;
    using Value = DirectoryListingResult;
    static constexpr std::string_view kDebugName = "yarl_db::files::directory::directory_listing_query";
    static Value execute(Database& db, File directory);
    static bool eq(const Value& a, const Value& b) { return a == b; }
    static size_t heap_size(const Value& v);
};
inline const DirectoryListingResult& directory_listing(Database& db, File directory) {
    return query::fetch<DirectoryListingQuery>(db, directory);
}

}  // namespace yarl::db
