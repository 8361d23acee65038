// The GitLab Code Quality format: one pretty JSON array, one issue per diagnostic with a
// fingerprint that stays stable between runs.
#include "yarl_diagnostics/gitlab.h"

#include <unordered_set>

#include <fmt/format.h>

#include "orvik_hash/siphash.h"
#include "yarl_diagnostics/json_record.h"
#include "yarl_diagnostics/json_writer.h"
#include "yarl_diagnostics/paths.h"
#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics {

namespace {

std::string_view gitlab_severity(Severity severity) {
    switch (severity) {
        case Severity::Hint:
        case Severity::Info: return "info";
        case Severity::Warning: return "minor";
        case Severity::Error: return "major";
        case Severity::Fatal: break;
    }
    return "critical";
}

}  // namespace

uint64_t gitlab_fingerprint(const Diagnostic& diagnostic, std::string_view path, uint64_t salt) {
    orvik::hash::SipHasher13 hasher;
    hasher.write_u64(salt);
    hasher.write_str(diagnostic.id().as_str());
    hasher.write_str(path);
    return hasher.finish();
}

std::string gitlab_path(std::string_view path, const std::optional<std::string>& project_dir,
                        const FileLookup& files) {
    if (!project_dir) return std::string(relative_to_cwd(path, files));
    // A path with no relative form (a ".." in the project folder where the two first differ) is
    // written as it is: the report is still produced.
    return relative_path_from(path, *project_dir).value_or(std::string(path));
}

bool render_gitlab(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                   OutputSink& out) {
    const std::optional<std::string> project_dir = renderer.environment.var("CI_PROJECT_DIR");
    std::unordered_set<uint64_t> issued;
    issued.reserve(diagnostics.size());
    std::string text;
    JsonWriter json(text, JsonWriter::Layout::Pretty);
    json.begin_array();
    for (const Diagnostic& diagnostic : diagnostics) {
        std::string path;
        RowColumn begin;
        RowColumn end;
        if (const Annotation* primary = diagnostic.primary_annotation()) {
            const auto* handle = std::get_if<FileHandle>(&primary->span.file);
            bool notebook = handle != nullptr && renderer.files.is_notebook_file(*handle);
            if (primary->span.range && !notebook) {
                SourceView source = span_source(primary->span.file, renderer.files);
                begin = line_column(source, primary->span.range->start());
                end = line_column(source, primary->span.range->end());
            }
            path = gitlab_path(span_path(primary->span.file, renderer.files), project_dir,
                               renderer.files);
        }
        uint64_t fingerprint = gitlab_fingerprint(diagnostic, path, 0);
        while (issued.contains(fingerprint)) {
            fingerprint = gitlab_fingerprint(diagnostic, path, fingerprint);
        }
        issued.insert(fingerprint);

        std::string_view code = display_code(diagnostic, renderer.config);
        json.begin_object();
        json.key("check_name");
        json.string(code);
        json.key("description");
        json.string(fmt::format("{}: {}", code, diagnostic.concise_message().to_string()));
        json.key("severity");
        json.string(gitlab_severity(diagnostic.severity()));
        json.key("fingerprint");
        json.string(fmt::format("{:x}", fingerprint));
        json.key("location");
        json.begin_object();
        json.key("path");
        json.string(path);
        json.key("positions");
        json.begin_object();
        json.key("begin");
        write_line_position(json, begin);
        json.key("end");
        write_line_position(json, end);
        json.end_object();
        json.end_object();
        json.end_object();
    }
    json.end_array();
    return out.write(text);
}

}  // namespace yarl::diagnostics
