// A file paired with the environment its imports resolve in, and the origin of an import.
#pragma once

#include <optional>

#include "yarl_db/files/file.h"
#include "yarl_query/yarl_query.h"
#include "zu_module_resolver/environment/resolver_environment.h"

namespace zu::resolver {

using yarl::db::File;

struct ResolverFileData {
    File file;
    ResolverEnvironment environment;
    bool operator==(const ResolverFileData&) const = default;
};
// The key of the queries that depend on where a file lies (`file_to_module`, the desperate
// search paths).
YARL_INTERNED(ResolverFile, ResolverFileData, "ResolverFile", file, environment);

inline ResolverFile make_resolver_file(yarl::query::Database& db, File file, ResolverEnvironment environment) {
    return ResolverFile::intern(db, ResolverFileData{file, environment});
}

// Where an import is written: a resolver file, or a file with its environment (the resolver
// file is then interned when needed).
class ImportOrigin {
public:
    ImportOrigin(ResolverFile file) : resolver_file_(file) {}  // NOLINT: implicit by design
    ImportOrigin(File file, ResolverEnvironment environment) : file_(file), environment_(environment) {}

    ResolverEnvironment environment(yarl::query::Database& db) const {
        return resolver_file_ ? resolver_file_->environment(db) : *environment_;
    }
    File file(yarl::query::Database& db) const { return resolver_file_ ? resolver_file_->file(db) : *file_; }
    ResolverFile resolver_file(yarl::query::Database& db) const {
        return resolver_file_ ? *resolver_file_ : make_resolver_file(db, *file_, *environment_);
    }

private:
    std::optional<ResolverFile> resolver_file_;
    std::optional<File> file_;
    std::optional<ResolverEnvironment> environment_;
};

}  // namespace zu::resolver
