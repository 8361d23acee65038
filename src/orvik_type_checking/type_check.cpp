#include "orvik_type_checking/type_check.h"

#include <algorithm>
#include <limits>

#include "yarl_diagnostics/render.h"
#include "yarl_python_parser/identifier.h"

namespace orvik::type_checking {

namespace dx = yarl::diagnostics;

namespace {

constexpr std::string_view kTooLarge = "number too large to fit in target type";

std::vector<std::string_view> components_of(std::string_view name) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t dot = name.find('.', start);
        out.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

std::string joined(const std::vector<std::string_view>& parts, size_t count, char sep) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

struct PlannedFile {
    std::string path;  // below "/"
    std::string_view content;
};

std::expected<std::vector<PlannedFile>, std::string> plan_stub_files(std::span<const ModuleStub> stubs) {
    const auto is_stub = [&](std::string_view name) {
        return std::any_of(stubs.begin(), stubs.end(), [&](const ModuleStub& s) { return s.name == name; });
    };
    std::vector<PlannedFile> plan;
    for (const ModuleStub& stub : stubs) {
        const std::vector<std::string_view> parts = components_of(stub.name);
        for (std::string_view part : parts)
            if (!yarl::parser::is_identifier(part)) return std::unexpected("invalid module name " + stub.name);
        for (size_t n = 1; n < parts.size(); ++n) {
            if (is_stub(joined(parts, n, '.'))) continue;
            std::string path = joined(parts, n, '/') + "/__init__.pyi";
            const bool planned = std::any_of(plan.begin(), plan.end(), [&](const PlannedFile& p) { return p.path == path; });
            if (!planned) plan.push_back(PlannedFile{std::move(path), std::string_view()});
        }
        const std::string prefix = stub.name + ".";
        const bool has_submodule = std::any_of(stubs.begin(), stubs.end(), [&](const ModuleStub& s) {
            return std::string_view(s.name).starts_with(prefix);
        });
        plan.push_back(PlannedFile{joined(parts, parts.size(), '/') + (has_submodule ? "/__init__.pyi" : ".pyi"), stub.source});
    }
    return plan;
}

bool is_top_level_await_report(const dx::Diagnostic& d) {
    return d.id().kind() == dx::DiagnosticId::Kind::InvalidSyntax &&
           (d.message() == "`await` outside of an asynchronous function" || d.message() == "`await` statement outside of a function");
}

bool in_file(const dx::Span& span, dx::FileHandle file) {
    const auto* handle = std::get_if<dx::FileHandle>(&span.file);
    return handle && *handle == file;
}

uint32_t shifted(uint32_t offset, uint32_t n, uint32_t len) { return std::min(offset >= n ? offset - n : 0u, len); }

void shift_annotations(std::vector<dx::Annotation>& annotations, dx::FileHandle file, uint32_t n, uint32_t len) {
    for (dx::Annotation& a : annotations) {
        if (!in_file(a.span, file) || !a.span.range) continue;
        a.span.range = yarl::TextRange(yarl::TextSize(shifted(a.span.range->start().raw, n, len)),
                                       yarl::TextSize(shifted(a.span.range->end().raw, n, len)));
    }
}

}  // namespace

void drop_unreported(std::vector<dx::Diagnostic>& diagnostics, dx::FileHandle script, uint32_t prelude_size) {
    std::erase_if(diagnostics, [&](const dx::Diagnostic& d) {
        if (is_top_level_await_report(d)) return true;
        const std::optional<dx::Span> primary = d.primary_span();
        return primary && in_file(*primary, script) && primary->range && primary->range->start().raw < prelude_size;
    });
}

void map_onto_code(std::vector<dx::Diagnostic>& diagnostics, dx::FileHandle script, uint32_t prelude_size,
                   uint32_t code_size) {
    if (prelude_size == 0) return;
    for (dx::Diagnostic& d : diagnostics) {
        dx::DiagnosticRecord& record = d.inner_mut();
        shift_annotations(record.annotations, script, prelude_size, code_size);
        for (dx::SubDiagnostic& sub : record.subs) shift_annotations(sub.annotations_mut(), script, prelude_size, code_size);
    }
}

TypeCheckOutcome type_check_source(const TypeCheckRequest& request, MemoryDb& db, unsigned __int128& write_counter) {
    const yarl::db::SystemPath root("/");
    // 1 and 2: the script's path and the stub files.
    const std::string script_path = root.join(request.script_name).as_str();
    auto plan = plan_stub_files(request.module_stubs);
    if (!plan) return FailedRun{std::move(plan.error())};
    // 3.
    for (const PlannedFile& file : *plan) {
        auto written = db.write_file(root.join(file.path).as_str(), file.content, write_counter);
        if (!written) return FailedRun{std::move(written.error())};
    }
    // 4: the prelude. A notebook's text is its JSON, so nothing goes before it.
    const bool notebook =
        yarl::db::source_type_of(yarl::db::FilePath::system(script_path)) == yarl::db::PySourceType::Ipynb;
    std::string prelude(notebook ? std::string_view() : request.committed_imports);
    if (!prelude.empty() && prelude.back() != '\n' && prelude.back() != '\r') prelude += '\n';
    // 5: the interactive stubs.
    if (request.interactive_stubs) {
        auto stubs = db.write_file(root.join(request.interactive_stubs->file_name).as_str(), request.interactive_stubs->text,
                                   write_counter);
        if (!stubs) return FailedRun{std::move(stubs.error())};
        const File script = db.files().file_for_path(db, yarl::db::SystemPath(script_path));
        if (script.status(db) == yarl::db::FileStatus::Exists && script == *stubs)
            return FailedRun{"script `" + std::string(request.script_name) + "` collides with the type stubs file `" +
                             std::string(request.interactive_stubs->file_name) + "`"};
        const std::string_view name = request.interactive_stubs->file_name;
        if (!notebook) prelude += "from " + std::string(name.substr(0, name.find('.'))) + " import *\n";
    }
    // 6: the script. The prelude and the code together must fit 32-bit offsets.
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (prelude.size() > kMax || uint64_t(prelude.size()) + request.code.size() > kMax) return FailedRun{std::string(kTooLarge)};
    const auto n = static_cast<uint32_t>(prelude.size());
    std::expected<File, std::string> script = prelude.empty()
                                                  ? db.write_file(script_path, request.code, write_counter)
                                                  : db.write_file(script_path, prelude + std::string(request.code), write_counter);
    if (!script) return FailedRun{std::move(script.error())};
    const dx::FileHandle script_handle = zu::semantic::file_handle(*script);
    // 7: the check.
    std::vector<dx::Diagnostic> diagnostics = db.check_file(*script);
    // 8 and 9: top-level `await`, and what lies in the prelude.
    drop_unreported(diagnostics, script_handle, n);
    if (diagnostics.empty()) return CleanRun{};
    // 10: the code alone, so that rendering shows the user's own lines.
    if (auto rewritten = db.write_file(script_path, request.code, write_counter); !rewritten)
        return FailedRun{std::move(rewritten.error())};
    // 11: ranges back onto the code.
    map_onto_code(diagnostics, script_handle, n, static_cast<uint32_t>(request.code.size()));
    // 12.
    std::stable_sort(diagnostics.begin(), diagnostics.end(), [&](const dx::Diagnostic& a, const dx::Diagnostic& b) {
        return dx::output_order(a, b, db.file_lookup()) < 0;
    });
    return TypeCheckReport{std::move(diagnostics), &db, request.color, request.format};
}

bool render_diagnostics(const TypeCheckReport& report, std::string& out) {
    dx::DisplayConfig config;
    config.color = report.color;
    const dx::Renderer renderer{report.database->file_lookup(), config};
    dx::StringOutput sink(out);
    const std::span<const dx::Diagnostic> list(report.diagnostics);
    switch (report.format) {
        case DiagnosticFormat::Full: return dx::render_full(renderer, list, sink);
        case DiagnosticFormat::Concise: return dx::render_concise(renderer, list, sink);
        case DiagnosticFormat::Azure: return dx::render_azure(renderer, list, sink);
        case DiagnosticFormat::Json: return dx::render_json(renderer, list, sink);
        case DiagnosticFormat::JsonLines: return dx::render_json_lines(renderer, list, sink);
        case DiagnosticFormat::Rdjson: return dx::render_rdjson(renderer, list, sink);
        case DiagnosticFormat::Pylint: return dx::render_pylint(renderer, list, sink);
        case DiagnosticFormat::Gitlab: return dx::render_gitlab(renderer, list, sink);
        case DiagnosticFormat::Github: return dx::render_github(renderer, list, sink);
    }
    return false;
}

}  // namespace orvik::type_checking
