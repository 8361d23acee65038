// Test helper: a semantic database over an in-memory system with the built-in stubs, one
// program (Python 3.14, search path "/"), and files written into it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/system/test_system.h"
#include "zu_python_core/db/semantic_db.h"
#include "zu_python_core/program_file/program_file.h"

namespace zu::core::testing {

struct DbFixture {
    std::unique_ptr<SemanticDb> db;
    Program program;

    static DbFixture make() {
        auto stubs = yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
        auto db = std::make_unique<SemanticDb>(std::make_unique<yarl::db::TestSystem>(), *stubs);
        auto paths = zu::resolver::SearchPaths::build({{yarl::db::SystemPath("/")}}, db->system(), *stubs);
        const Program program = program_from_settings(*db, CheckerSettings{{3, 14}, PythonPlatform{"linux"}, *paths});
        return DbFixture{std::move(db), program};
    }

    File write(const std::string& path, std::string_view text) {
        EXPECT_TRUE(db->system().as_writable()->write_file(yarl::db::SystemPath(path), text));
        yarl::db::refresh_path(*db, yarl::db::SystemPath(path));
        return db->files().file_for_path(*db, yarl::db::SystemPath(path));
    }

    ProgramFile program_file(File file) { return program_file_of(*db, file, program); }

    yarl::db::ParsedModuleRef parse(File file) {
        return yarl::db::parsed_module(*db, program_file(file).python_file(*db)).load(*db);
    }
};

}  // namespace zu::core::testing
