// A system that wraps a writable system and adds an environment of its own: file-system work
// goes to the inner system; environment lookups, and the environment of commands, come from
// the overlay first. The checker's database reads everything through one of these over an
// in-memory system. Copies share the inner system and the environment.
#pragma once

#include <memory>

#include "yarl_db/system/memory_fs.h"

namespace yarl::db {

class TestSystem final : public WritableSystem, public CommandRunner {
public:
    // Over a new in-memory system, with an empty environment.
    TestSystem();
    explicit TestSystem(std::shared_ptr<WritableSystem> inner);

    WritableSystem& inner() const { return *inner_; }
    CommandEnv& environment() const { return *environment_; }
    // The inner system when it is an in-memory one.
    const InMemorySystem* in_memory() const { return dynamic_cast<const InMemorySystem*>(inner_.get()); }

    void debug(ast::DebugWriter& w) const override;
    std::expected<Metadata, IoError> metadata(const SystemPath& path) const override { return inner_->metadata(path); }
    std::expected<SystemPath, IoError> canonicalize(const SystemPath& path) const override {
        return inner_->canonicalize(path);
    }
    std::expected<bool, IoError> same_file(const SystemPath& a, const SystemPath& b) const override {
        return inner_->same_file(a, b);
    }
    std::expected<CommandOutput, IoError> run_command(Command command) const override;
    const CommandRunner* command_runner() const override { return inner_->command_runner() ? this : nullptr; }
    std::expected<std::string, IoError> read_to_string(const SystemPath& path) const override {
        return inner_->read_to_string(path);
    }
    std::expected<std::string, IoError> read_virtual_path_to_string(const SystemVirtualPath& path) const override {
        return inner_->read_virtual_path_to_string(path);
    }
    std::expected<notebook::NotebookDocument, notebook::NotebookReadError> read_to_notebook(
        const SystemPath& path) const override {
        return inner_->read_to_notebook(path);
    }
    std::expected<notebook::NotebookDocument, notebook::NotebookReadError> read_virtual_path_to_notebook(
        const SystemVirtualPath& path) const override {
        return inner_->read_virtual_path_to_notebook(path);
    }
    const SystemPath& current_directory() const override { return inner_->current_directory(); }
    std::optional<SystemPath> user_config_directory() const override { return inner_->user_config_directory(); }
    std::optional<SystemPath> cache_directory() const override { return inner_->cache_directory(); }
    std::expected<DirectoryItems, IoError> read_directory(const SystemPath& path) const override {
        return inner_->read_directory(path);
    }
    WalkDirectoryBuilder walk_directory(const SystemPath& path) const override { return inner_->walk_directory(path); }
    std::optional<std::string> env_var(std::string_view name) const override;
    std::unique_ptr<System> dyn_clone() const override { return std::make_unique<TestSystem>(*this); }

    std::expected<void, IoError> create_new_file(const SystemPath& path) override { return inner_->create_new_file(path); }
    std::expected<void, IoError> write_file_bytes(const SystemPath& path, std::string_view bytes) override {
        return inner_->write_file(path, bytes);
    }
    std::expected<void, IoError> write_file(const SystemPath& path, std::string_view text) override {
        return inner_->write_file(path, text);
    }
    std::expected<void, IoError> remove_file(const SystemPath& path) override { return inner_->remove_file(path); }
    std::expected<void, IoError> create_directory_all(const SystemPath& path) override {
        return inner_->create_directory_all(path);
    }
    // The shared form over the inner system: none over an in-memory system, which has no cache
    // directory.
    std::expected<std::optional<SystemPath>, IoError> get_or_cache(const SystemPath& path, const Producer& produce) override {
        return default_get_or_cache(*inner_, path, produce);
    }
    std::unique_ptr<WritableSystem> dyn_clone_writable() const override { return std::make_unique<TestSystem>(*this); }

    // As a command runner.
    std::expected<CommandOutput, IoError> run(Command command) const override { return run_command(std::move(command)); }
    std::unique_ptr<CommandRunner> clone_runner() const override { return std::make_unique<TestSystem>(*this); }

private:
    std::shared_ptr<WritableSystem> inner_;
    std::shared_ptr<CommandEnv> environment_;
};

}  // namespace yarl::db
