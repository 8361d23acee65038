// The concise format: one line per diagnostic, "path:row:col: severity[id] message".
#include <fmt/format.h>

#include "yarl_diagnostics/render.h"
#include "yarl_diagnostics/style.h"
#include "yarl_diagnostics/text.h"

namespace yarl::diagnostics {

namespace {

Style severity_style(Severity severity) {
    switch (severity) {
        case Severity::Hint:
        case Severity::Info: return Style{}.fg(AnsiColor::BrightBlue).bold();
        case Severity::Warning: return Style{}.fg(AnsiColor::Yellow).bold();
        case Severity::Error:
        case Severity::Fatal: break;
    }
    return Style{}.fg(AnsiColor::BrightRed).bold();
}

// A styled item with the hyperlink inside the styling.
void append_styled_linked(std::string& out, const Style& style,
                          const std::optional<std::string_view>& url, std::string_view text) {
    style.append_start(out);
    append_linked(out, url, text);
    style.append_reset(out);
}

}  // namespace

bool render_concise(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                    OutputSink& out) {
    const DisplayConfig& config = renderer.config;
    const bool color = config.color;
    const bool links = use_hyperlinks(renderer);
    const Style colon = when_colored(Style{}.fg(AnsiColor::Cyan), color);
    const Style bold = when_colored(Style{}.bold(), color);
    std::string line;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (cancelled(config)) return true;
        line.clear();
        if (const Annotation* primary = diagnostic.primary_annotation()) {
            append_styled(line, bold,
                          relative_to_cwd(span_path(primary->span.file, renderer.files),
                                          renderer.files));
            if (primary->span.range) {
                SourceView source = span_source(primary->span.file, renderer.files);
                RowColumn position = line_column(source, primary->span.range->start());
                if (auto cells = span_row_index(primary->span.file, renderer.files)) {
                    CellRow in_cell = cell_row(*cells, position.row);
                    append_styled(line, colon, ":");
                    line += fmt::format("cell {}", in_cell.cell);
                    position.row = in_cell.row;
                }
                append_styled(line, colon, ":");
                line += fmt::format("{}", position.row);
                append_styled(line, colon, ":");
                line += fmt::format("{}", position.column);
            }
            append_styled(line, colon, ":");
            line += ' ';
        }

        std::string_view code = display_code(diagnostic, config);
        std::optional<std::string_view> url;
        if (links && diagnostic.documentation_url()) url = *diagnostic.documentation_url();
        if (!config.hide_severity) {
            append_styled(line, when_colored(severity_style(diagnostic.severity()), color),
                          severity_name(diagnostic.severity()));
            line += '[';
            append_styled_linked(line, bold, url, code);
            line += "] ";
        } else {
            append_styled_linked(line, when_colored(Style{}.fg(AnsiColor::Red).bold(), color), url,
                                 code);
            line += shows_secondary_code(diagnostic, config) ? " " : ": ";
        }
        if (config.show_fix_status && diagnostic.fix() &&
            diagnostic.fix()->applicability >= config.fix_applicability) {
            line += '[';
            append_styled(line, colon, "*");
            line += "] ";
        }
        append_printable(line, diagnostic.concise_message().to_string());
        line += '\n';
        if (!out.write(line)) return false;
    }
    return true;
}

}  // namespace yarl::diagnostics
