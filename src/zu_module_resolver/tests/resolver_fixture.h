// A source database over an in-memory tree and the stub archive, with an environment built from
// search-path settings, for the resolver's tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>
#include <memory>
#include <string>
#include <utility>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/db.h"
#include "yarl_db/files/files.h"
#include "yarl_db/system/test_system.h"
#include "zu_module_resolver/environment/resolver_file.h"
#include "zu_module_resolver/module/module.h"
#include "zu_module_resolver/resolve/resolve_module.h"

namespace zu::resolver::testing {

inline const yarl::db::VendoredFileSystem& stubs() {
    static const yarl::db::VendoredFileSystem fs = *yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    return fs;
}

struct TreeFile {
    std::string path;
    std::string text;
};

class ResolverDb {
public:
    // Writes the files, then builds the environment: first-party root "/" unless `settings`
    // names others.
    explicit ResolverDb(const std::vector<TreeFile>& files, PythonVersion version = {3, 14},
                        std::optional<SearchPathSettings> settings = std::nullopt)
        : db_(std::make_unique<yarl::db::TestSystem>(), stubs()) {
        for (const TreeFile& f : files) write(f.path, f.text);
        SearchPathSettings s = settings ? *settings : SearchPathSettings{{SystemPath("/")}};
        for (const SystemPath& root : s.src_roots) db_.files().try_add_root(db_, root, yarl::db::FileRootKind::Project);
        auto paths = SearchPaths::build(s, db_.system(), stubs());
        if (!paths) {
            ADD_FAILURE() << paths.error().debug();
            paths = SearchPaths::stdlib_only(stubs());
        }
        paths->register_roots(db_);
        environment_ = ResolverEnvironment::intern(db_, ResolverEnvironmentData{version, std::move(*paths)});
    }

    yarl::db::Db& db() { return db_; }
    ResolverEnvironment environment() const { return *environment_; }

    // Writes (or rewrites) a file, creating its directories, and refreshes the records.
    void write(const std::string& path, const std::string& text) {
        auto& system = static_cast<yarl::db::TestSystem&>(db_.system());
        const SystemPath target(path);
        if (std::optional<SystemPath> parent = target.parent()) {
            ASSERT_TRUE(system.create_directory_all(*parent));
            for (std::optional<SystemPath> dir = parent; dir; dir = dir->parent()) yarl::db::refresh_path(db_, *dir);
        }
        ASSERT_TRUE(system.write_file(target, text));
        yarl::db::refresh_path(db_, target);
    }
    void mkdir(const std::string& path) {
        auto& system = static_cast<yarl::db::TestSystem&>(db_.system());
        ASSERT_TRUE(system.create_directory_all(SystemPath(path)));
        for (std::optional<SystemPath> dir = SystemPath(path); dir; dir = dir->parent()) yarl::db::refresh_path(db_, *dir);
    }

    File file(const std::string& path) { return db_.files().file_for_path(db_, SystemPath(path)); }
    ResolverFile resolver_file(const std::string& path) { return make_resolver_file(db_, file(path), *environment_); }
    // The origin of imports written in `path` (by default a file at the root).
    ImportOrigin origin(const std::string& path = "/__main__.py") { return ImportOrigin(file(path), *environment_); }

    std::optional<Module> resolve(const std::string& name, ModuleResolveMode mode = ModuleResolveMode::Typing,
                                  const std::string& from = "/__main__.py") {
        const std::optional<ModuleName> parsed = ModuleName::parse(name);
        EXPECT_TRUE(parsed) << name;
        return resolve_module_in_mode(db_, origin(from), *parsed, mode);
    }

    // "none", "namespace ns", or "<file> <Module|Package>[ <KnownModule>]".
    std::string describe(const std::optional<Module>& module) {
        if (!module) return "none";
        if (!module->file(db_)) return "namespace " + module->name(db_).as_str();
        std::string out = module->file(db_)->path(db_).display() + " " + std::string(module_kind_name(module->kind(db_)));
        if (std::optional<KnownModule> known = module->known(db_)) out += " " + std::string(known_module_debug_name(*known));
        return out;
    }

private:
    yarl::db::Db db_;
    std::optional<ResolverEnvironment> environment_;
};

}  // namespace zu::resolver::testing
