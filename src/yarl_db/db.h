// The source database: the framework's database with the system its files are read from, the
// stub archive's file system and the file registry. Every query of the checker runs in a `Db`.
#pragma once

#include <memory>
#include <optional>

#include "yarl_db/files/files.h"
#include "yarl_db/system/system.h"
#include "yarl_db/vendored/vendored_fs.h"
#include "yarl_query/database.h"

namespace yarl::db {

class Db : public query::Database {
public:
    explicit Db(std::unique_ptr<System> system, std::optional<VendoredFileSystem> stub_archive = std::nullopt)
        : system_(std::move(system)), stub_archive_(std::move(stub_archive)) {}

    System& system() { return *system_; }
    const System& system() const { return *system_; }
    // The stub archive; a database built without one stops the worker when asked.
    const VendoredFileSystem& stub_archive() const;
    bool has_stub_archive() const { return stub_archive_.has_value(); }
    Files& files() { return files_; }
    const Files& files() const { return files_; }

private:
    std::unique_ptr<System> system_;
    std::optional<VendoredFileSystem> stub_archive_;
    Files files_;
};

// The source database a query body runs in.
inline Db& source_db(Database& db) { return static_cast<Db&>(db); }

}  // namespace yarl::db
