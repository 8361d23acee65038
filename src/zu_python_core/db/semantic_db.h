// The database every query of the semantic index runs in: the source database with what the
// index asks of the checker that owns it.
#pragma once

#include "yarl_db/db.h"
#include "yarl_db/files/file.h"

namespace zu::core {

class SemanticDb : public yarl::db::Db {
public:
    using yarl::db::Db::Db;
    ~SemanticDb() override = default;

    // Whether the semantic syntax errors of a file are kept: false exactly for the files of
    // the stub archive, which are never reported.
    virtual bool is_file_reported(yarl::db::File file);
};

// The semantic database a query body runs in.
inline SemanticDb& semantic_db(yarl::query::Database& db) { return static_cast<SemanticDb&>(db); }

}  // namespace zu::core
