// The file records of the source database: `File` (an input record per path), `FileRoot` (an
// input record per directory that roots a set of files), and their value types.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_ast/python_version.h"
#include "yarl_query/yarl_query.h"

namespace yarl::db {

using ast::DebugWriter;
using ast::PythonVersion;
using query::Database;
using query::Durability;

// Where a file lives: a path of the host file system (absolute), a virtual path (a document,
// not a place in the file system), or a path inside the stub archive.
class FilePath {
public:
    enum class Kind : uint8_t { System = 0, SystemVirtual = 1, Vendored = 2 };

    static FilePath system(std::string path) { return FilePath(Kind::System, std::move(path)); }
    static FilePath system_virtual(std::string path) { return FilePath(Kind::SystemVirtual, std::move(path)); }
    static FilePath vendored(std::string path) { return FilePath(Kind::Vendored, std::move(path)); }

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    bool is_system() const { return kind_ == Kind::System; }
    bool is_vendored() const { return kind_ == Kind::Vendored; }
    // The last normal component, "/" and "\" both separating and a trailing separator ignored
    // ("b.pyi" of "/a/b.pyi"); none for an empty path, a root or a path ending in "..".
    std::optional<std::string_view> file_name() const;
    // The text after the last dot of the file name, unless that dot is the name's first
    // character ("pyi"; none for ".pyi").
    std::optional<std::string_view> extension() const;
    // The path as users see it: the text, "vendored://" + the text for an archive path.
    std::string display() const;

    bool operator==(const FilePath&) const = default;
    void hash_into(query::Hasher& h) const {
        h.write_u64(uint64_t(kind_));
        h.write_bytes(path_);
    }

private:
    FilePath(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}
    Kind kind_;
    std::string path_;
};

// `System("/a.py")`, `SystemVirtual("untitled:1")`, `Vendored("stdlib/os.pyi")`.
void debug(DebugWriter& w, const FilePath& path);

// Which kind of Python source a file holds.
enum class PySourceType : uint8_t { Python = 0, Stub = 1, Ipynb = 2 };
std::string_view py_source_type_name(PySourceType type);
// By the path: every archive path is a stub; otherwise "pyi" gives a stub, "ipynb" a notebook
// (exactly, case-sensitively), anything else a module.
PySourceType source_type_of(const FilePath& path);

// Whether a path currently names a readable file. A record is never deleted: a path that names
// nothing has NotFound.
enum class FileStatus : uint8_t { Exists = 0, IsADirectory = 1, NotFound = 2 };
std::string_view file_status_name(FileStatus status);
void debug(DebugWriter& w, FileStatus status);

// Changes whenever the content may have changed; compared only for equality.
struct FileRevision {
    unsigned __int128 value = 0;

    static FileRevision zero() { return {}; }
    // The in-memory system's form: seconds × 2^64 + nanoseconds.
    static FileRevision from_time(uint64_t seconds, uint64_t nanoseconds) {
        return FileRevision{(static_cast<unsigned __int128>(seconds) << 64) | nanoseconds};
    }
    bool operator==(const FileRevision&) const = default;
    void hash_into(query::Hasher& h) const { query::hash_append(h, value); }
};
// `FileRevision(123)`, in hexadecimal under the writer's hex flag.
void debug(DebugWriter& w, FileRevision revision);
std::string u128_text(unsigned __int128 value, bool hex);

class SourceText;

// A source text that stands in for the file's content, shared by reference.
using SourceTextOverride = std::optional<std::shared_ptr<const SourceText>>;

struct FileData {
    FilePath path;
    std::optional<uint32_t> permissions;
    FileRevision revision;
    FileStatus status = FileStatus::NotFound;
    SourceTextOverride source_text_override;
};
YARL_INPUT(File, FileData, "File", path, permissions, revision, status, source_text_override);

// The file's source type, from its `path` (read as a dependency).
PySourceType source_type(Database& db, File file);
// Whether the file is a package's initialiser: its file name is "__init__.py" or
// "__init__.pyi" ("pkg/x__init__.py" is not one). Reads `path`.
bool is_package_init(Database& db, File file);

// While a database is attached: `File(System("/a.py"))`, and in the pretty form the struct
// `File { path, status, permissions, revision }`; otherwise `file(Id(0))`.
void debug(DebugWriter& w, File file);

enum class FileRootKind : uint8_t { Project = 0, SearchPath = 1 };
std::string_view file_root_kind_name(FileRootKind kind);
void debug(DebugWriter& w, FileRootKind kind);

struct FileRootData {
    std::string path;
    FileRootKind kind_at_time_of_creation = FileRootKind::Project;
    FileRevision revision;
};
YARL_INPUT(FileRoot, FileRootData, "FileRoot", path, kind_at_time_of_creation, revision);

}  // namespace yarl::db
