// A system over a map of paths to texts, for the tests.
#pragma once

#include <map>
#include <string>

#include "yarl_db/db.h"

namespace yarl::db::testing {

class MapSystem : public System {
public:
    std::map<std::string, std::string> files;
    mutable int reads = 0;

    std::expected<std::string, ReadError> read_to_string(const FilePath& path) const override {
        ++reads;
        auto it = files.find(path.path());
        if (it == files.end()) return std::unexpected(ReadError{"No such file or directory (os error 2)"});
        return it->second;
    }
};

inline File add_file(Db& db, MapSystem& system, const std::string& path, std::string text) {
    system.files[path] = std::move(text);
    return File::create(db, FileData{FilePath::system(path), 0644, FileRevision::from_time(1, 0), FileStatus::Exists, {}});
}

}  // namespace yarl::db::testing
