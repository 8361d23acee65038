// The JSON format (one pretty array) and the JSON-lines format (one compact object a line).
#include "yarl_diagnostics/json_record.h"
#include "yarl_diagnostics/render.h"

namespace yarl::diagnostics {

bool render_json_lines(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                       OutputSink& out) {
    std::string line;
    for (const Diagnostic& diagnostic : diagnostics) {
        line.clear();
        JsonWriter json(line, JsonWriter::Layout::Compact);
        DiagnosticJsonRecord::from_diagnostic(diagnostic, renderer.files, renderer.config.preview)
            .write(json);
        line += '\n';
        if (!out.write(line)) return false;
    }
    return true;
}

bool render_json(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                 OutputSink& out) {
    std::vector<DiagnosticJsonRecord> records;
    records.reserve(diagnostics.size());
    for (const Diagnostic& diagnostic : diagnostics) {
        records.push_back(DiagnosticJsonRecord::from_diagnostic(diagnostic, renderer.files,
                                                                renderer.config.preview));
    }
    std::string text;
    JsonWriter json(text, JsonWriter::Layout::Pretty);
    json.begin_array();
    for (const DiagnosticJsonRecord& record : records) record.write(json);
    json.end_array();
    return out.write(text);
}

}  // namespace yarl::diagnostics
