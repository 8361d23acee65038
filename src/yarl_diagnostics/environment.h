// The process environment as the renderers read it (terminal hyperlink detection, the GitLab
// project folder). A value that is not valid UTF-8 counts as unset.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace yarl::diagnostics {

class Environment {
  public:
    virtual std::optional<std::string> var(std::string_view name) const = 0;

  protected:
    ~Environment() = default;
};

// The worker's own environment.
const Environment& process_environment();

// A fixed table (tests, and hosts that hand the worker its variables).
class MapEnvironment final : public Environment {
  public:
    MapEnvironment() = default;
    using Vars = std::map<std::string, std::string, std::less<>>;
    explicit MapEnvironment(Vars vars) : vars_(std::move(vars)) {}
    MapEnvironment(std::initializer_list<Vars::value_type> vars) : vars_(vars) {}
    std::optional<std::string> var(std::string_view name) const override;

  private:
    Vars vars_;
};

// Whether the terminal that receives the output understands OSC 8 hyperlinks, by the variables
// FORCE_HYPERLINK, DOMTERM, VTE_VERSION, TERM_PROGRAM, TERM, COLORTERM, WT_SESSION and
// KONSOLE_VERSION, tested in that order.
bool terminal_supports_links(const Environment& environment);

}  // namespace yarl::diagnostics
