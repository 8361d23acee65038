#include "yarl_db/files/directory.h"

#include <algorithm>

#include "yarl_db/db.h"

namespace yarl::db {

DirectoryListing::DirectoryListing(std::vector<DirectoryListingEntry> entries) : entries_(std::move(entries)) {
    std::sort(entries_.begin(), entries_.end(),
              [](const DirectoryListingEntry& a, const DirectoryListingEntry& b) { return a.name < b.name; });
    entries_.shrink_to_fit();
}

std::optional<FileType> DirectoryListing::entry_type(std::string_view name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const DirectoryListingEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
    if (it == entries_.end() || it->name != name) return std::nullopt;
    return it->file_type;
}

namespace {

FileStatus link_target_status(Db& db, const SystemPath& directory, std::string_view name) {
    File target = db.files().file_for_path(db, directory.join(name));
    return target.status(db);
}

}  // namespace

bool DirectoryListing::is_file(Db& db, const SystemPath& directory, std::string_view name) const {
    const std::optional<FileType> type = entry_type(name);
    if (type == FileType::File) return true;
    if (type == FileType::Symlink) return link_target_status(db, directory, name) == FileStatus::Exists;
    return false;
}

bool DirectoryListing::is_directory(Db& db, const SystemPath& directory, std::string_view name) const {
    const std::optional<FileType> type = entry_type(name);
    if (type == FileType::Directory) return true;
    if (type == FileType::Symlink) return link_target_status(db, directory, name) == FileStatus::IsADirectory;
    return false;
}

bool DirectoryListing::has_entry_with_prefix(std::string_view prefix) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), prefix,
                               [](const DirectoryListingEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
    return it != entries_.end() && std::string_view(it->name).starts_with(prefix);
}

DirectoryListingResult DirectoryListingQuery::execute(Database& database, File directory) {
    Db& db = source_db(database);
    directory.revision(db);
    directory.permissions(db);
    const FilePath& path = directory.path(db);
    if (!path.is_system())
        return std::unexpected(DirectoryListingError{IoErrorKind::InvalidInput, "directory listings are only supported for system paths"});
    auto items = db.system().read_directory(SystemPath(path.path()));
    if (!items) return std::unexpected(DirectoryListingError{items.error().kind(), items.error().display()});
    std::vector<DirectoryListingEntry> entries;
    entries.reserve(4);
    for (auto& item : *items) {
        if (!item) continue;
        const std::optional<std::string_view> name = item->path.file_name();
        if (!name) continue;
        entries.push_back(DirectoryListingEntry{std::string(*name), item->file_type});
    }
    return DirectoryListing(std::move(entries));
}

size_t DirectoryListingQuery::heap_size(const Value& v) {
    if (!v) return v.error().message.size();
    size_t n = 0;
    for (const DirectoryListingEntry& e : v->entries()) {
        n += sizeof(DirectoryListingEntry);
        if (e.name.capacity() > 15) n += e.name.capacity();  // beyond the string's inline buffer
    }
    return n;
}

}  // namespace yarl::db
