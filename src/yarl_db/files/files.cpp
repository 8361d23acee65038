#include "yarl_db/files/files.h"

#include "orvik_platform/panic.h"
#include "yarl_db/db.h"
#include "yarl_db/log.h"

namespace yarl::db {

namespace {

Durability durability_of(FileRootKind kind) {
    return kind == FileRootKind::Project ? Durability::Low : Durability::High;
}

}  // namespace

File Files::file_for_path(Db& db, const SystemPath& path) {
    if (path.is_absolute()) {
        if (auto it = system_files_.find(path.as_str()); it != system_files_.end()) return it->second;
    }
    const SystemPath abs = absolute(path, db.system().current_directory());
    if (auto it = system_files_.find(abs.as_str()); it != system_files_.end()) return it->second;
    std::expected<Metadata, IoError> metadata = db.system().metadata(abs);
    YARL_LOG(Trace, "yarl_db::files", "Adding file '{}'", abs.as_str());
    Durability d = Durability::Low;
    if (std::optional<FileRoot> r = root(db, abs)) d = durability_of(r->kind_at_time_of_creation(db));
    if (all_constant_) d = Durability::Constant;
    const Durability m = std::max(d, Durability::Medium);
    FileData data{FilePath::system(abs.as_str()), std::nullopt, FileRevision::zero(), FileStatus::NotFound, {}};
    File file;
    if (metadata && metadata->file_type == FileType::File) {
        data.revision = metadata->revision;
        data.permissions = metadata->permissions;
        data.status = FileStatus::Exists;
        file = File::create(db, std::move(data), {Durability::Constant, d, d, d, d});
    } else if (metadata && metadata->file_type == FileType::Directory) {
        data.revision = metadata->revision;
        data.permissions = metadata->permissions;
        data.status = FileStatus::IsADirectory;
        file = File::create(db, std::move(data), {m, m, m, m, m});
    } else {
        file = File::create(db, std::move(data), {Durability::Constant, d, d, m, d});
    }
    system_files_.emplace(abs.as_str(), file);
    return file;
}

std::optional<File> Files::try_file_for_path(Db& db, const SystemPath& path) const {
    if (path.is_absolute()) {
        if (auto it = system_files_.find(path.as_str()); it != system_files_.end()) return it->second;
    }
    const SystemPath abs = absolute(path, db.system().current_directory());
    if (auto it = system_files_.find(abs.as_str()); it != system_files_.end()) return it->second;
    return std::nullopt;
}

std::expected<File, FileError> Files::stub_archive_file(Db& db, const VendoredPath& path) {
    if (auto it = vendored_files_.find(path.as_str()); it != vendored_files_.end()) return it->second;
    std::expected<Metadata, IoError> metadata = db.stub_archive().metadata(path);
    if (!metadata) return std::unexpected(FileError::NotFound);
    if (metadata->file_type == FileType::Directory) return std::unexpected(FileError::IsADirectory);
    YARL_LOG(Trace, "yarl_db::files", "Adding vendored file `{}`", path.as_str());
    File file = File::create(db, FileData{FilePath::vendored(path.as_str()), 0444u, metadata->revision, FileStatus::Exists, {}},
                             Durability::Constant);
    vendored_files_.emplace(path.as_str(), file);
    return file;
}

FileRoot Files::try_add_root(Db& db, const SystemPath& path, FileRootKind kind) {
    const SystemPath abs = absolute(path, db.system().current_directory());
    if (auto it = roots_.find(abs.as_str()); it != roots_.end()) return it->second;
    YARL_LOG(Debug, "yarl_db::files", "Adding new file root '{}' of kind {}", abs.as_str(), file_root_kind_name(kind));
    // The path and the kind never change; the revision moves whenever a file below is written.
    FileRoot root = FileRoot::create(db, FileRootData{abs.as_str(), kind, FileRevision::zero()},
                                     {Durability::Constant, Durability::Constant, durability_of(kind)});
    roots_.emplace(abs.as_str(), root);
    return root;
}

std::optional<FileRoot> Files::root(Db& db, const SystemPath& path) const {
    if (roots_.empty()) return std::nullopt;
    SystemPath at = absolute(path, db.system().current_directory());
    while (true) {
        if (auto it = roots_.find(at.as_str()); it != roots_.end()) return it->second;
        if (!at.pop()) return std::nullopt;
    }
}

std::optional<FileRoot> Files::root_at(Db& db, const SystemPath& path) const {
    const SystemPath abs = absolute(path, db.system().current_directory());
    if (auto it = roots_.find(abs.as_str()); it != roots_.end()) return it->second;
    return std::nullopt;
}

bool refresh_system_path(Db& db, const SystemPath& path, std::optional<File> given) {
    std::optional<File> file = given ? given : db.files().try_file_for_path(db, path);
    if (!file) return true;
    FileStatus status = FileStatus::NotFound;
    FileRevision revision = FileRevision::zero();
    std::optional<uint32_t> permissions;
    if (std::expected<Metadata, IoError> m = db.system().metadata(path)) {
        if (m->file_type == FileType::File || m->file_type == FileType::Directory) {
            status = m->file_type == FileType::File ? FileStatus::Exists : FileStatus::IsADirectory;
            revision = m->revision;
            permissions = m->permissions;
        }
    }
    const std::string text = file->path(db).path();
    bool status_set = false;
    bool content_changed = false;
    if (file->status(db) != status) {
        YARL_LOG(Debug, "yarl_db::files", "Updating the status of `{}`", text);
        file->set_status(db, status);
        status_set = true;
        content_changed = true;
    }
    if (file->revision(db) != revision) {
        YARL_LOG(Debug, "yarl_db::files", "Updating the revision of `{}`", text);
        file->set_revision(db, revision);
        content_changed = true;
    }
    if (file->permissions(db) != permissions) {
        YARL_LOG(Debug, "yarl_db::files", "Updating the permissions of `{}`", text);
        file->set_permissions(db, permissions);
    }
    if (content_changed && file->source_text_override(db)) file->set_source_text_override(db, std::nullopt);
    return status_set;
}

void refresh_path(Db& db, const SystemPath& path) {
    const SystemPath abs = absolute(path, db.system().current_directory());
    if (refresh_system_path(db, abs)) {
        if (std::optional<SystemPath> parent = abs.parent()) refresh_system_path(db, *parent);
    }
}

std::string_view file_error_display(FileError error) {
    return error == FileError::IsADirectory ? "Is a directory" : "Not found";
}

std::expected<File, FileError> existing_system_file(Db& db, const SystemPath& path) {
    const File file = db.files().file_for_path(db, path);
    switch (file.status(db)) {
        case FileStatus::Exists: return file;
        case FileStatus::IsADirectory: return std::unexpected(FileError::IsADirectory);
        case FileStatus::NotFound: break;
    }
    return std::unexpected(FileError::NotFound);
}

std::expected<File, FileError> existing_archive_file(Db& db, const VendoredPath& path) {
    return db.files().stub_archive_file(db, path);
}

}  // namespace yarl::db
