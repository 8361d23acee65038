// A source database over an in-memory system, for the tests.
#pragma once

#include <memory>
#include <string>

#include "orvik_platform/panic.h"
#include "yarl_db/db.h"
#include "yarl_db/system/test_system.h"

namespace yarl::db::testing {

inline std::unique_ptr<Db> memory_db(std::optional<VendoredFileSystem> stub_archive = std::nullopt) {
    return std::make_unique<Db>(std::make_unique<TestSystem>(), std::move(stub_archive));
}

inline WritableSystem& writable(Db& db) { return *db.system().as_writable(); }

// Writes the file (and its missing directories) and refreshes its record.
inline void rewrite(Db& db, const std::string& path, std::string_view text) {
    const SystemPath p(path);
    if (std::optional<SystemPath> parent = p.parent()) ORVIK_ASSERT(writable(db).create_directory_all(*parent).has_value());
    ORVIK_ASSERT(writable(db).write_file(p, text).has_value());
    refresh_path(db, p);
}

// The file's record after writing it.
inline File add_file(Db& db, const std::string& path, std::string_view text) {
    rewrite(db, path, text);
    return db.files().file_for_path(db, SystemPath(path));
}

}  // namespace yarl::db::testing
