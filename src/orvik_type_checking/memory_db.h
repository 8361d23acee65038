// `MemoryDb`: the checker's database for the worker. Every database is set up alike: Python
// 3.14, the platform "win32", one project root at "/", first-party code under "/", the stub
// archive as the standard library, every rule at its default level. Files live in an in-memory
// system; nothing is read from the host's disk.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "yarl_db/db.h"
#include "yarl_db/system/test_system.h"
#include "zu_python_semantic/check.h"
#include "zu_python_semantic/lint.h"
#include "zu_python_core/db/semantic_db.h"
#include "zu_python_core/program_file/program_file.h"

namespace orvik::type_checking {

using yarl::ast::PythonVersion;
using yarl::db::File;
using zu::core::CheckerSettings;
using zu::core::Program;
using zu::core::ProgramFile;

// The rules a file is checked with: every rule whose default level is not Ignore, with the
// severity of its level.
struct EnabledRules {
    enum class Origin : uint8_t { Default };
    std::unordered_map<zu::semantic::LintId, std::pair<yarl::diagnostics::Severity, Origin>> rules;
};

// The checker's per-file options: two empty module-name pattern sets, three flags off, and
// `type: ignore` comments honoured.
struct CheckOptions {
    std::vector<std::string> first_module_patterns;
    std::vector<std::string> second_module_patterns;
    bool first_flag = false;
    bool second_flag = false;
    bool third_flag = false;
    bool honour_type_ignore = true;
};

// The process-wide stub archive, opened on first use (a failure stops the worker); the memory
// of that first opening is added to the allocator's baseline.
const yarl::db::VendoredFileSystem& open_stub_archive();

class MemoryDb final : public zu::core::SemanticDb {
public:
    MemoryDb(const MemoryDb&) = delete;
    MemoryDb& operator=(const MemoryDb&) = delete;

    const CheckerSettings& program_settings() const { return settings_; }
    const EnabledRules& enabled_rules() const { return *rules_; }
    const CheckOptions& check_options() const { return *options_; }
    yarl::db::TestSystem& test_system() { return static_cast<yarl::db::TestSystem&>(system()); }
    // The renderers' way to the database's files.
    const yarl::diagnostics::FileLookup& file_lookup() const { return lookup_; }

    // The program of this database's settings (the `program` query: computed once).
    Program program();
    ProgramFile program_file(File file);
    // Whether the checker checks a file: yes unless it lies in the stub archive.
    bool should_check_file(File file);
    bool is_file_reported(File file) override { return should_check_file(file); }
    // The diagnostics of a file: none for an archive file.
    std::vector<yarl::diagnostics::Diagnostic> check_file(File file);

    // Writes `text` at the absolute `path` (creating missing directories), refreshes the file's
    // record, raises `write_counter` and gives the enclosing roots its value as their revision.
    // The answer is the path's `File`, or the failure's text ("Is a directory", "Not found",
    // or the system's error).
    std::expected<File, std::string> write_file(std::string_view path, std::string_view text,
                                                unsigned __int128& write_counter);

    [[noreturn]] void dyn_clone() const;

private:
    friend std::unique_ptr<MemoryDb> new_memory_db();
    MemoryDb(const yarl::db::VendoredFileSystem& stubs, std::shared_ptr<const EnabledRules> rules,
             std::shared_ptr<const CheckOptions> options);

    CheckerSettings settings_;
    std::shared_ptr<const EnabledRules> rules_;
    std::shared_ptr<const CheckOptions> options_;
    zu::semantic::DbFileLookup lookup_;
};

// The `program` query: one memo per database, reading nothing that can change, so it is
// computed once in a database's life.
struct ProgramQuery {
    using Key = yarl::query::NoKey;
    using Value = Program;
    static constexpr std::string_view kDebugName = "orvik_type_checking::db::program";
    static Value execute(yarl::query::Database& db, yarl::query::NoKey);
    static bool eq(const Value& a, const Value& b) { return a == b; }
};

// A new database, set up as above. A refused search path or an unreadable VERSIONS stops the
// worker.
std::unique_ptr<MemoryDb> new_memory_db();

}  // namespace orvik::type_checking
