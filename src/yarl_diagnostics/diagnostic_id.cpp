#include "yarl_diagnostics/diagnostic_id.h"

#include <array>

#include "orvik_platform/panic.h"

namespace yarl::diagnostics {

namespace {

constexpr std::array<std::string_view, DiagnosticId::kKindCount> kNames = {
    "panic",
    "io",
    "invalid-syntax",
    "",  // Lint: the rule's own name
    "revealed-type",
    "unknown-rule",
    "renamed-rule",
    "invalid-glob",
    "invalid-script-metadata",
    "velk-metadata",
    "empty-include",
    "unnecessary-overrides-section",
    "useless-overrides-section",
    "deprecated-setting",
    "unsupported-python-version",
    "unformatted",
    "invalid-cli-option",
    "invalid-baseline",
    "preview-feature",
    "internal-error",
};

}  // namespace

std::string_view kind_name(DiagnosticId::Kind kind) {
    ORVIK_ASSERT(kind != DiagnosticId::Kind::Lint);
    return kNames[static_cast<size_t>(kind)];
}

std::string_view DiagnosticId::as_str() const {
    return kind_ == Kind::Lint ? rule_name_ : kNames[static_cast<size_t>(kind_)];
}

}  // namespace yarl::diagnostics
