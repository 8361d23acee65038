#include "yarl_db/files/file.h"

#include <algorithm>

#include "yarl_db/source/source_text.h"

namespace yarl::db {

std::optional<std::string_view> FilePath::file_name() const {
    std::string_view p = path_;
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
    const size_t cut = p.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? p : p.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::optional<std::string_view> FilePath::extension() const {
    std::optional<std::string_view> name = file_name();
    if (!name) return std::nullopt;
    const size_t dot = name->find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::string FilePath::display() const {
    if (kind_ == Kind::Vendored) return "vendored://" + path_;
    return path_;
}

std::string_view py_source_type_name(PySourceType type) {
    switch (type) {
        case PySourceType::Python: return "Python";
        case PySourceType::Stub: return "Stub";
        case PySourceType::Ipynb: return "Ipynb";
    }
    return "?";
}

PySourceType source_type_of(const FilePath& path) {
    if (path.kind() == FilePath::Kind::Vendored) return PySourceType::Stub;
    const std::optional<std::string_view> extension = path.extension();
    if (extension == "pyi") return PySourceType::Stub;
    if (extension == "ipynb") return PySourceType::Ipynb;
    return PySourceType::Python;
}

PySourceType source_type(Database& db, File file) { return source_type_of(file.path(db)); }

bool is_package_init(Database& db, File file) {
    const std::optional<std::string_view> name = file.path(db).file_name();
    return name == "__init__.py" || name == "__init__.pyi";
}

void debug(DebugWriter& w, const FilePath& path) {
    switch (path.kind()) {
        case FilePath::Kind::System: w.begin_tuple("System"); break;
        case FilePath::Kind::SystemVirtual: w.begin_tuple("SystemVirtual"); break;
        case FilePath::Kind::Vendored: w.begin_tuple("Vendored"); break;
    }
    w.item();
    w.quoted(path.path());
    w.end_tuple();
}

std::string_view file_status_name(FileStatus status) {
    switch (status) {
        case FileStatus::Exists: return "Exists";
        case FileStatus::IsADirectory: return "IsADirectory";
        case FileStatus::NotFound: return "NotFound";
    }
    return "?";
}

void debug(DebugWriter& w, FileStatus status) { w.raw(file_status_name(status)); }

std::string u128_text(unsigned __int128 value, bool hex) {
    if (value == 0) return "0";
    std::string out;
    const unsigned base = hex ? 16 : 10;
    while (value != 0) {
        out.push_back("0123456789abcdef"[unsigned(value % base)]);
        value /= base;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

void debug(DebugWriter& w, FileRevision revision) {
    w.begin_tuple("FileRevision");
    w.item();
    w.raw(u128_text(revision.value, w.hex()));
    w.end_tuple();
}

void debug(DebugWriter& w, File file) {
    Database* db = Database::attached();
    if (!db) {
        query::detail::debug_raw(w, "file", file);
        return;
    }
    const FileData& d = query::detail::peek_data(*db, file);
    if (!w.pretty()) {
        w.begin_tuple("File");
        w.item();
        debug(w, d.path);
        w.end_tuple();
        return;
    }
    w.begin_struct("File");
    w.field("path");
    debug(w, d.path);
    w.field("status");
    debug(w, d.status);
    w.field("permissions");
    query::debug_value(w, d.permissions);
    w.field("revision");
    debug(w, d.revision);
    w.end_struct();
}

std::string_view file_root_kind_name(FileRootKind kind) {
    return kind == FileRootKind::Project ? "Project" : "SearchPath";
}

void debug(DebugWriter& w, FileRootKind kind) { w.raw(file_root_kind_name(kind)); }

}  // namespace yarl::db
