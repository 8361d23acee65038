// What kind of problem a diagnostic reports: a violated checker rule (carrying the rule's name),
// a syntax error, an input/output failure, a configuration problem or an internal error.
//
// The kebab-case name is what users see next to every message and what the machine-readable
// formats write as the diagnostic's name or code.
#pragma once

#include <cstdint>
#include <string_view>

namespace yarl::diagnostics {

class DiagnosticId {
  public:
    // The declared order numbers the kinds; `output_order` compares non-lint ids by it.
    enum class Kind : uint8_t {
        Panic,
        Io,
        InvalidSyntax,
        Lint,
        RevealedType,
        UnknownRule,
        RenamedRule,
        InvalidGlob,
        InvalidScriptMetadata,
        VelkMetadata,
        EmptyInclude,
        UnnecessaryOverridesSection,
        UselessOverridesSection,
        DeprecatedSetting,
        UnsupportedPythonVersion,
        Unformatted,
        InvalidCliOption,
        InvalidBaseline,
        PreviewFeature,
        InternalError,
    };
    static constexpr int kKindCount = 20;

    // Any kind but `Lint`.
    constexpr DiagnosticId(Kind kind) : kind_(kind) {}  // NOLINT: ids convert from their kind
    // A checker rule; the name lives as long as the program (the rule registry owns it).
    static constexpr DiagnosticId lint(std::string_view rule_name) {
        DiagnosticId id(Kind::Lint);
        id.rule_name_ = rule_name;
        return id;
    }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_lint() const { return kind_ == Kind::Lint; }

    // The name: the rule's name for a lint, the fixed name of the kind otherwise.
    std::string_view as_str() const;

    bool operator==(const DiagnosticId& other) const {
        return kind_ == other.kind_ && (kind_ != Kind::Lint || rule_name_ == other.rule_name_);
    }

  private:
    Kind kind_;
    std::string_view rule_name_;
};

// The fixed name of a kind other than `Lint`.
std::string_view kind_name(DiagnosticId::Kind kind);

}  // namespace yarl::diagnostics
