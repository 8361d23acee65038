// A semantic database over an in-memory tree and the stub archive, with one program whose
// first-party root is "/", for the index's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/files/files.h"
#include "yarl_db/system/test_system.h"
#include "zu_python_core/db/semantic_db.h"
#include "zu_python_core/program/program.h"
#include "zu_python_core/program_file/program_file.h"

namespace zu::core::testing {

inline const yarl::db::VendoredFileSystem& stubs() {
    static const yarl::db::VendoredFileSystem fs = *yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    return fs;
}

class IndexDb {
public:
    explicit IndexDb(PythonVersion version = {3, 14}) : db_(std::make_unique<yarl::db::TestSystem>(), stubs()), version_(version) {}

    SemanticDb& db() { return db_; }

    // Writes (or rewrites) a file, creating its directories, and refreshes the records.
    void write(const std::string& path, const std::string& text) {
        auto& system = static_cast<yarl::db::TestSystem&>(db_.system());
        const zu::resolver::SystemPath target(path);
        if (std::optional<zu::resolver::SystemPath> parent = target.parent()) {
            ASSERT_TRUE(system.create_directory_all(*parent));
            for (std::optional<zu::resolver::SystemPath> dir = parent; dir; dir = dir->parent()) yarl::db::refresh_path(db_, *dir);
        }
        ASSERT_TRUE(system.write_file(target, text));
        yarl::db::refresh_path(db_, target);
    }

    // The program (made on first use, after the files of the test are written).
    Program program() {
        if (!program_) {
            zu::resolver::SearchPathSettings settings{{zu::resolver::SystemPath("/")}};
            db_.files().try_add_root(db_, zu::resolver::SystemPath("/"), yarl::db::FileRootKind::Project);
            auto paths = SearchPaths::build(settings, db_.system(), stubs());
            if (!paths) {
                ADD_FAILURE() << paths.error().debug();
                paths = SearchPaths::stdlib_only(stubs());
            }
            paths->register_roots(db_);
            program_ = program_from_settings(db_, CheckerSettings{version_, PythonPlatform{}, std::move(*paths)});
        }
        return *program_;
    }

    File file(const std::string& path) { return db_.files().file_for_path(db_, zu::resolver::SystemPath(path)); }
    ProgramFile program_file(const std::string& path) { return program_file_of(db_, file(path), program()); }
    ProgramFile program_file(File file) { return program_file_of(db_, file, program()); }

private:
    SemanticDb db_;
    PythonVersion version_;
    std::optional<Program> program_;
};

}  // namespace zu::core::testing
