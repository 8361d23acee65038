#include "orvik_type_checking/memory_db.h"

#include <mutex>

#include "orvik_alloc/alloc.h"
#include "orvik_platform/panic.h"
#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/log.h"

namespace orvik::type_checking {

namespace {

// Runs `build` and adds what the allocator's count grew by meanwhile to the baseline: memory
// kept for the life of the process counts against no session's limit.
template <class F>
void outside_every_session(F&& build) {
    const uint64_t before = alloc::allocated_bytes();
    build();
    const uint64_t after = alloc::allocated_bytes();
    if (after > before) alloc::raise_memory_baseline(after - before);
}

const zu::semantic::LintRegistry& process_lint_registry() {
    static std::once_flag once;
    std::call_once(once, [] { outside_every_session([] { zu::semantic::shared_lint_registry(); }); });
    return zu::semantic::shared_lint_registry();
}

}  // namespace

ProgramQuery::Value ProgramQuery::execute(yarl::query::Database& db, yarl::query::NoKey) {
    return zu::core::program_from_settings(db, static_cast<MemoryDb&>(db).program_settings());
}

const yarl::db::VendoredFileSystem& open_stub_archive() {
    static std::optional<yarl::db::VendoredFileSystem> archive;
    static std::once_flag once;
    std::call_once(once, [] {
        outside_every_session([] {
            auto fs = yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
            if (!fs) orvik::platform::panic("called `Result::unwrap()` on an `Err` value");
            archive = std::move(*fs);
        });
    });
    return *archive;
}

MemoryDb::MemoryDb(const yarl::db::VendoredFileSystem& stubs, std::shared_ptr<const EnabledRules> rules,
                   std::shared_ptr<const CheckOptions> options)
    : zu::core::SemanticDb(std::make_unique<yarl::db::TestSystem>(), stubs),
      settings_{PythonVersion{3, 15}, zu::core::PythonPlatform{"win32"}, zu::resolver::SearchPaths::stdlib_only(stubs)},
      rules_(std::move(rules)),
      options_(std::move(options)),
      lookup_(*this) {}

std::unique_ptr<MemoryDb> new_memory_db() {
    const yarl::db::VendoredFileSystem& stubs = open_stub_archive();
    const zu::semantic::LintRegistry& registry = process_lint_registry();
    auto rules = std::make_shared<EnabledRules>();
    for (zu::semantic::LintId id : registry.lints()) {
        if (auto severity = zu::semantic::default_severity(id->default_level))
            rules->rules.emplace(id, std::make_pair(*severity, EnabledRules::Origin::Default));
    }
    auto options = std::make_shared<CheckOptions>();
    std::unique_ptr<MemoryDb> db(new MemoryDb(stubs, std::move(rules), std::move(options)));
    const yarl::db::SystemPath root("/");
    db->files().try_add_root(*db, root, yarl::db::FileRootKind::Project);
    auto paths = zu::resolver::SearchPaths::build(zu::resolver::SearchPathSettings{{root}}, db->system(), stubs);
    if (!paths) orvik::platform::panic("vendored typeshed search paths always resolve: " + paths.error().debug());
    paths->register_roots(*db);
    db->settings_ = CheckerSettings{PythonVersion{3, 14}, zu::core::PythonPlatform{"win32"}, std::move(*paths)};
    return db;
}

Program MemoryDb::program() { return yarl::query::fetch<ProgramQuery>(*this, yarl::query::NoKey{}); }

ProgramFile MemoryDb::program_file(File file) { return zu::core::program_file_of(*this, file, program()); }

bool MemoryDb::should_check_file(File file) { return !file.path(*this).is_vendored(); }

std::vector<yarl::diagnostics::Diagnostic> MemoryDb::check_file(File file) {
    if (!should_check_file(file)) return {};
    return zu::semantic::check_program_file(*this, program_file(file));
}

std::expected<File, std::string> MemoryDb::write_file(std::string_view path, std::string_view text,
                                                      unsigned __int128& write_counter) {
    const yarl::db::SystemPath target(path);
    yarl::db::WritableSystem& system = test_system();
    auto written = system.write_file(target, text);
    if (!written) {
        if (written.error().kind() != yarl::db::IoErrorKind::NotFound) return std::unexpected(written.error().display());
        const std::optional<yarl::db::SystemPath> parent = target.parent();
        if (!parent) return std::unexpected(written.error().display());
        if (auto made = system.create_directory_all(*parent); !made) return std::unexpected(made.error().display());
        for (std::optional<yarl::db::SystemPath> dir = parent; dir; dir = dir->parent()) yarl::db::refresh_path(*this, *dir);
        if (auto again = system.write_file(target, text); !again) return std::unexpected(again.error().display());
    }
    yarl::db::refresh_path(*this, target);
    std::vector<yarl::db::FileRoot> roots;
    for (std::optional<yarl::db::SystemPath> at = target; at; at = at->parent()) {
        if (std::optional<yarl::db::FileRoot> root = files().root(*this, *at)) roots.push_back(*root);
    }
    write_counter += 1;
    for (yarl::db::FileRoot root : roots) root.set_revision(*this, yarl::db::FileRevision{write_counter});
    const File file = files().file_for_path(*this, target);
    switch (file.status(*this)) {
        case yarl::db::FileStatus::Exists: return file;
        case yarl::db::FileStatus::IsADirectory: return std::unexpected(std::string("Is a directory"));
        case yarl::db::FileStatus::NotFound: return std::unexpected(std::string("Not found"));
    }
    return std::unexpected(std::string("Not found"));
}

void MemoryDb::dyn_clone() const {
    orvik::platform::panic(
        "MemoryDb::dyn_clone called — orvik never drives zu's autofix pipeline, so this hook should be unreachable. "
        "If a new zu code path now calls dyn_clone, MemoryDb's single-owner invariant must be re-evaluated before "
        "implementing it.");
}

}  // namespace orvik::type_checking
