// The checker's rules: one static record per rule, and the registry that lists the current
// rules and knows every rule name (removed rules and old names included). Built once per
// process on first use and read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yarl_diagnostics/diagnostic.h"

namespace zu::semantic {

enum class RuleLevel : uint8_t { Ignore = 0, Warn = 1, Error = 2 };

struct RuleStatus {
    enum class Kind : uint8_t { Preview = 0, Stable = 1, Deprecated = 2, Removed = 3 };
    Kind kind = Kind::Stable;
    std::string_view since;
    std::string_view reason;  // Deprecated and Removed
};

struct LintMetadata {
    std::string_view name;
    std::string_view summary;
    std::string_view raw_documentation;
    RuleLevel default_level = RuleLevel::Error;
    RuleStatus status;
    std::string_view file;
    uint32_t line = 0;
};

// A rule, by its one record.
using LintId = const LintMetadata*;

struct LintEntry {
    enum class Kind : uint8_t { Lint, Removed, Alias };
    Kind kind;
    LintId id;
};

class LintRegistry {
public:
    // Stops the worker on a name registered twice ("duplicate lint registration for '{}'").
    void add_rule(LintId id);
    void add_removed_rule(LintId id);
    // `alias` names the rule `target` names; the target must be registered and not an alias.
    void add_alias(std::string_view alias, LintId target);

    const LintEntry* find(std::string_view name) const;
    // The current rules in registration order (no removed rules, no aliases).
    const std::vector<LintId>& lints() const { return lints_; }
    size_t name_count() const { return by_name_.size(); }

private:
    void insert(std::string_view name, LintEntry entry);
    std::vector<LintId> lints_;
    std::unordered_map<std::string_view, LintEntry> by_name_;
};

// Every rule of the checker: the type checker's rules (with `invalid-type-guard-call` removed
// and `unresolved-import` an old name of `import-not-found`), then the suppression rules.
LintRegistry build_lint_registry();
// The process-wide registry, built on the first call.
const LintRegistry& shared_lint_registry();

// The severity a rule reports with at its default level; none for `Ignore`.
std::optional<yarl::diagnostics::Severity> default_severity(RuleLevel level);

}  // namespace zu::semantic
