// The source database: the framework's database with the system its files are read from.
#pragma once

#include <expected>
#include <string>

#include "yarl_db/files/file.h"
#include "yarl_query/database.h"

namespace yarl::db {

// Why a file's content could not be read.
struct ReadError {
    std::string message;
    bool operator==(const ReadError&) const = default;
};

// Where file contents come from. The database reads a file through it when the `File` has no
// text override.
class System {
public:
    virtual ~System() = default;
    virtual std::expected<std::string, ReadError> read_to_string(const FilePath& path) const = 0;
};

class Db : public query::Database {
public:
    explicit Db(const System& system) : system_(&system) {}
    const System& system() const { return *system_; }

private:
    const System* system_;
};

// The source database a query body runs in: every query of the checker runs in a `Db`.
inline Db& source_db(Database& db) { return static_cast<Db&>(db); }

}  // namespace yarl::db
