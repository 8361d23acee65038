#include "yarl_db/system/test_system.h"

namespace yarl::db {

TestSystem::TestSystem() : TestSystem(std::make_shared<InMemorySystem>()) {}

TestSystem::TestSystem(std::shared_ptr<WritableSystem> inner)
    : inner_(std::move(inner)), environment_(std::make_shared<CommandEnv>()) {}

void TestSystem::debug(ast::DebugWriter& w) const {
    w.begin_struct("TestSystem");
    w.field("inner");
    inner_->debug(w);
    w.field("environment");
    w.begin_struct("Mutex");
    w.field("data");
    db::debug(w, *environment_);
    w.field("poisoned");
    w.boolean(false);
    w.end_struct();
    w.end_struct();
}

std::expected<CommandOutput, IoError> TestSystem::run_command(Command command) const {
    const CommandRunner* runner = inner_->command_runner();
    if (!runner) return inner_->run_command(std::move(command));
    if (!command.env.clear) {
        command.env.clear = environment_->clear;
        // The command's own settings and removals win over the overlay's.
        for (const auto& [name, value] : environment_->vars) command.env.vars.try_emplace(name, value);
    }
    return runner->run(std::move(command));
}

std::optional<std::string> TestSystem::env_var(std::string_view name) const {
    auto it = environment_->vars.find(std::string(name));
    if (it != environment_->vars.end()) return it->second;
    if (environment_->clear) return std::nullopt;
    return inner_->env_var(name);
}

}  // namespace yarl::db
