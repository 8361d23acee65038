// The line formats of CI systems: Azure Pipelines logging commands, GitHub Actions workflow
// commands and Pylint report lines. They escape nothing but GitHub's "%0A" line joints; messages
// of checked code get control pictures so that fed code cannot drive the CI log's terminal.
#include <fmt/format.h>

#include "yarl_diagnostics/located_message.h"
#include "yarl_diagnostics/render.h"
#include "yarl_diagnostics/text.h"

namespace yarl::diagnostics {

namespace {

std::string_view azure_word(Severity severity) {
    return severity >= Severity::Error ? "error" : "warning";
}

std::string_view github_word(Severity severity) {
    switch (severity) {
        case Severity::Hint:
        case Severity::Info: return "notice";
        case Severity::Warning: return "warning";
        case Severity::Error:
        case Severity::Fatal: break;
    }
    return "error";
}

// The start and end of an annotation as the CI formats show them; a notebook file, or an
// annotation without a range, is at line 1, column 1.
std::pair<RowColumn, RowColumn> main_positions(const Annotation& primary,
                                               const FileLookup& files) {
    if (!primary.span.range) return {RowColumn{}, RowColumn{}};
    if (const auto* handle = std::get_if<FileHandle>(&primary.span.file);
        handle != nullptr && files.is_notebook_file(*handle)) {
        return {RowColumn{}, RowColumn{}};
    }
    SourceView source = span_source(primary.span.file, files);
    return {line_column(source, primary.span.range->start()),
            line_column(source, primary.span.range->end())};
}

// Every annotation other than `skip` that has a label and a range, as "%0A" lines.
void append_annotation_lines(std::string& out, std::span<const Annotation> annotations,
                             const Annotation* skip, std::string_view indent,
                             const FileLookup& files) {
    for (const Annotation& annotation : annotations) {
        if (&annotation == skip || !annotation.message || !annotation.span.range) continue;
        out += "%0A";
        out += indent;
        std::string message;
        append_printable(message, *annotation.message);
        append_located_message(out, message, annotation.span.file,
                               annotation.span.range->start(), files);
    }
}

}  // namespace

bool render_azure(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                  OutputSink& out) {
    std::string line;
    for (const Diagnostic& diagnostic : diagnostics) {
        line.clear();
        line += "##vso[task.logissue type=";
        line += azure_word(diagnostic.severity());
        line += ';';
        if (const Annotation* primary = diagnostic.primary_annotation()) {
            line += "sourcepath=";
            line += span_path(primary->span.file, renderer.files);
            line += ';';
            if (primary->span.range) {
                RowColumn start = main_positions(*primary, renderer.files).first;
                fmt::format_to(std::back_inserter(line), "linenumber={};columnnumber={};",
                               start.row, start.column);
            }
        }
        line += "code=";
        line += display_code(diagnostic, renderer.config);
        line += ";]";
        append_printable(line, diagnostic.concise_message().to_string());
        line += '\n';
        if (!out.write(line)) return false;
    }
    return true;
}

bool render_github(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                   OutputSink& out) {
    const FileLookup& files = renderer.files;
    const DisplayConfig& config = renderer.config;
    std::string line;
    for (const Diagnostic& diagnostic : diagnostics) {
        line.clear();
        fmt::format_to(std::back_inserter(line), "::{} title={} ({})",
                       github_word(diagnostic.severity()), config.program_name,
                       display_code(diagnostic, config));
        const Annotation* primary = diagnostic.primary_annotation();
        if (primary == nullptr) {
            line += "::";
        } else {
            std::string_view path = span_path(primary->span.file, files);
            auto [start, end] = main_positions(*primary, files);
            line += ",file=";
            line += path;
            if (start.row == end.row) {
                fmt::format_to(std::back_inserter(line), ",line={},col={},endLine={},endColumn={}::",
                               start.row, start.column, end.row, end.column);
            } else {
                fmt::format_to(std::back_inserter(line), ",line={},endLine={}::", start.row,
                               end.row);
            }
            fmt::format_to(std::back_inserter(line), "{}:{}:{}: ", relative_to_cwd(path, files),
                           start.row, start.column);
        }
        if (shows_secondary_code(diagnostic, config)) {
            line += *diagnostic.secondary_code();
        } else {
            line += diagnostic.id().as_str();
            line += ':';
        }
        line += ' ';
        append_printable(line, diagnostic.concise_message().to_string());
        append_annotation_lines(line, diagnostic.annotations(), primary, "", files);
        for (const SubDiagnostic& sub : diagnostic.subs()) {
            const Annotation* sub_primary = sub.primary_annotation();
            line += "%0A  ";
            if (sub_primary != nullptr && sub_primary->span.range) {
                RowColumn position = line_column(span_source(sub_primary->span.file, files),
                                                 sub_primary->span.range->start());
                fmt::format_to(std::back_inserter(line), "{}:{}:{}: ",
                               relative_to_cwd(span_path(sub_primary->span.file, files), files),
                               position.row, position.column);
            }
            line += sub.severity() == SubDiagnosticSeverity::Fatal ? "error"
                                                                   : severity_name(sub.severity());
            line += ": ";
            append_printable(line, sub.concise_message().to_string());
            append_annotation_lines(line, sub.annotations(), sub_primary, "  ", files);
        }
        line += '\n';
        if (!out.write(line)) return false;
    }
    return true;
}

bool render_pylint(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                   OutputSink& out) {
    std::string line;
    for (const Diagnostic& diagnostic : diagnostics) {
        line.clear();
        std::string_view path;
        uint64_t row = 1;
        if (const Annotation* primary = diagnostic.primary_annotation()) {
            path = relative_to_cwd(span_path(primary->span.file, renderer.files), renderer.files);
            row = main_positions(*primary, renderer.files).first.row;
        }
        fmt::format_to(std::back_inserter(line), "{}:{}: [{}] ", path, row,
                       display_code(diagnostic, renderer.config));
        append_printable(line, diagnostic.concise_message().to_string());
        line += '\n';
        if (!out.write(line)) return false;
    }
    return true;
}

}  // namespace yarl::diagnostics
