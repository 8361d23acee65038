// The database every query of the semantic index runs in: the source database with what the
// index asks of the checker that owns it.
#pragma once

#include <memory>

#include "yarl_db/db.h"
#include "yarl_db/files/file.h"
#include "zu_python_core/db/import_settings.h"

namespace zu::core {

class SemanticDb : public yarl::db::Db {
public:
    using yarl::db::Db::Db;
    ~SemanticDb() override = default;

    // Whether the semantic syntax errors of a file are kept: false exactly for the files of
    // the stub archive, which are never reported.
    virtual bool is_file_reported(yarl::db::File file);

    // The import settings record, made once with both glob sets empty and never changed.
    virtual const std::shared_ptr<const ImportSettings>& import_settings() const { return import_settings_; }

private:
    std::shared_ptr<const ImportSettings> import_settings_ = std::make_shared<const ImportSettings>();
};

// The semantic database a query body runs in.
inline SemanticDb& semantic_db(yarl::query::Database& db) { return static_cast<SemanticDb&>(db); }

}  // namespace zu::core
