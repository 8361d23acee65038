// The nine output formats. Each renderer writes the diagnostics, in the order given, into the
// sink and answers false at the first write the sink refuses (what was written stays written).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/environment.h"
#include "yarl_diagnostics/file_lookup.h"
#include "yarl_diagnostics/output.h"

namespace yarl::diagnostics {

enum class HyperlinkMode : uint8_t { Auto, Always, Never };

// The settings every renderer reads; the defaults are the worker's, except `color`, which the
// session configures.
struct DisplayConfig {
    std::string program_name = "orvik";
    uint64_t context_lines = 2;      // lines of context around annotated lines
    uint64_t fix_context_lines = 2;  // unchanged lines that still join two changes of a fix diff
    std::shared_ptr<const std::atomic<bool>> cancel_flag;  // set: stop before the next diagnostic
    HyperlinkMode hyperlinks = HyperlinkMode::Auto;
    Applicability fix_applicability = Applicability::Safe;  // the least that counts as fixable
    bool color = false;
    bool anonymize_line_numbers = false;
    // Selects which code the formats show and what the JSON formats put into "code" and
    // "severity".
    bool preview = false;
    bool keep_secondary_code = false;  // with `preview`, the secondary code is still preferred
    bool hide_severity = false;
    bool show_fix_status = false;
};

// What a renderer reads through: the files, the settings and the environment.
struct Renderer {
    const FileLookup& files;
    const DisplayConfig& config;
    const Environment& environment = process_environment();
};

// The address of the checker's rule documentation (RDJSON's source "url").
inline constexpr std::string_view kRuleDocumentationUrl = "https://orvik.dev/checker/rules";

[[nodiscard]] bool render_full(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                               OutputSink& out);
[[nodiscard]] bool render_concise(const Renderer& renderer,
                                  std::span<const Diagnostic> diagnostics, OutputSink& out);
[[nodiscard]] bool render_json(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                               OutputSink& out);
[[nodiscard]] bool render_json_lines(const Renderer& renderer,
                                     std::span<const Diagnostic> diagnostics, OutputSink& out);
[[nodiscard]] bool render_rdjson(const Renderer& renderer,
                                 std::span<const Diagnostic> diagnostics, OutputSink& out);
[[nodiscard]] bool render_gitlab(const Renderer& renderer,
                                 std::span<const Diagnostic> diagnostics, OutputSink& out);
[[nodiscard]] bool render_github(const Renderer& renderer,
                                 std::span<const Diagnostic> diagnostics, OutputSink& out);
[[nodiscard]] bool render_azure(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                                OutputSink& out);
[[nodiscard]] bool render_pylint(const Renderer& renderer,
                                 std::span<const Diagnostic> diagnostics, OutputSink& out);

// The code the formats show for a diagnostic: its id's name when `preview` is on and
// `keep_secondary_code` off; otherwise the secondary code when it has one, else the id's name.
std::string_view display_code(const Diagnostic& diagnostic, const DisplayConfig& config);
// Whether `display_code` is the secondary code.
bool shows_secondary_code(const Diagnostic& diagnostic, const DisplayConfig& config);

// A path as the text formats show it: relative to the lookup's working directory when it lies
// below it, else unchanged.
std::string_view relative_to_cwd(std::string_view path, const FileLookup& files);

// Whether ids become terminal hyperlinks: never with colours off; otherwise by the mode, `Auto`
// asking the terminal detection.
bool use_hyperlinks(const Renderer& renderer);

bool cancelled(const DisplayConfig& config);

}  // namespace yarl::diagnostics
