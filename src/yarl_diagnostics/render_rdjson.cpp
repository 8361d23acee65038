// The RDJSON format: one pretty document with the diagnostics, a fixed severity and the source.
#include "yarl_diagnostics/json_record.h"
#include "yarl_diagnostics/rdjson.h"
#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics {

RdjsonRecord RdjsonRecord::from_diagnostic(const Diagnostic& diagnostic, const FileLookup& files,
                                           const DisplayConfig& config) {
    RdjsonRecord record;
    record.message = diagnostic.concise_message().to_string();
    record.code = display_code(diagnostic, config);
    if (diagnostic.documentation_url()) record.url = *diagnostic.documentation_url();
    const Annotation* primary = diagnostic.primary_annotation();
    if (primary == nullptr) return record;
    record.path = span_path(primary->span.file, files);
    SourceView source = span_source(primary->span.file, files);
    if (primary->span.range) {
        record.range = Range{line_column(source, primary->span.range->start()),
                             line_column(source, primary->span.range->end())};
    }
    if (const Fix* fix = diagnostic.fix()) {
        record.suggestions.reserve(fix->edits.size());
        for (const Edit& edit : fix->edits) {
            record.suggestions.push_back(Suggestion{
                Range{line_column(source, edit.range.start()), line_column(source, edit.range.end())},
                edit.content ? std::string_view(*edit.content) : std::string_view()});
        }
    }
    return record;
}

void RdjsonRecord::write(JsonWriter& json) const {
    json.begin_object();
    json.key("code");
    json.begin_object();
    if (url) {
        json.key("url");
        json.string(*url);
    }
    json.key("value");
    json.string(code);
    json.end_object();
    if (path) {
        json.key("location");
        json.begin_object();
        json.key("path");
        json.string(*path);
        if (range) {
            json.key("range");
            write_position_range(json, range->start, range->end);
        }
        json.end_object();
    }
    json.key("message");
    json.string(message);
    if (!suggestions.empty()) {
        json.key("suggestions");
        json.begin_array();
        for (const Suggestion& suggestion : suggestions) {
            json.begin_object();
            json.key("range");
            write_position_range(json, suggestion.range.start, suggestion.range.end);
            json.key("text");
            json.string(suggestion.text);
            json.end_object();
        }
        json.end_array();
    }
    json.end_object();
}

bool render_rdjson(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                   OutputSink& out) {
    std::string text;
    JsonWriter json(text, JsonWriter::Layout::Pretty);
    json.begin_object();
    json.key("diagnostics");
    json.begin_array();
    for (const Diagnostic& diagnostic : diagnostics) {
        RdjsonRecord::from_diagnostic(diagnostic, renderer.files, renderer.config).write(json);
    }
    json.end_array();
    json.key("severity");
    json.string("WARNING");
    json.key("source");
    json.begin_object();
    json.key("name");
    json.string("yarl");
    json.key("url");
    json.string(kRuleDocumentationUrl);
    json.end_object();
    json.end_object();
    return out.write(text);
}

}  // namespace yarl::diagnostics
