// 10,000 diagnostics over one 10,000-line file, each rendered as its own report the way the
// full output draws a diagnostic: a title with an id, a snippet of the annotated lines with two
// lines of context around them, a primary label, on every fourth a context annotation, on
// every tenth a multi-line annotation, on every third a note.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "yarl_annotate_snippets/renderer.h"

namespace {

using namespace yarl::annotate_snippets;

constexpr int kLines = 10000;
constexpr int kDiagnostics = 10000;

struct File {
    std::string text;
    std::vector<size_t> starts;  // of each line, plus the end
};

const File& file() {
    static const File f = [] {
        File out;
        const char* bodies[] = {
            "result = compute(alpha, beta, gamma)  # the main step",
            "if value is None:",
            "return {\"key\": value, \"other\": [1, 2, 3]}",
            "for item in items:",
            "x: int = \"not an int\"",
            "def method(self, argument: str, *, flag: bool = False) -> list[str]:",
        };
        for (int i = 0; i < kLines; ++i) {
            out.starts.push_back(out.text.size());
            out.text.append(static_cast<size_t>(4 * (i % 4)), ' ');
            out.text += bodies[i % 6];
            if (i % 50 == 7) out.text += "\t# 注释 with wide characters";
            out.text += '\n';
        }
        out.starts.push_back(out.text.size());
        return out;
    }();
    return f;
}

// The reports, built once: the snippet texts borrow from the file.
struct Reports {
    std::vector<std::vector<Group>> diagnostics;
};

const Reports& reports(bool whole_file) {
    static Reports snippets_of_context, folded_files;
    Reports& out = whole_file ? folded_files : snippets_of_context;
    if (!out.diagnostics.empty()) return out;
    const File& f = file();
    for (int d = 0; d < kDiagnostics; ++d) {
        int line = (d * 7919) % kLines;  // 0-based
        int last = d % 10 == 0 ? std::min(line + 3, kLines - 1) : line;
        int first_shown = std::max(line - 2, 0);
        int last_shown = std::min(last + 2, kLines - 1);
        size_t base = whole_file ? 0 : f.starts[first_shown];
        size_t end = whole_file ? f.text.size() : f.starts[last_shown + 1];

        Snippet s;
        s.source = std::string_view(f.text).substr(base, end - base);
        s.line_start = whole_file ? 1 : first_shown + 1;
        s.path = "src/package/module.py";
        s.fold = whole_file;
        size_t at = f.starts[line] + 4 * (line % 4);
        if (d % 10 == 0) {
            size_t stop = f.starts[last] + 4 * (last % 4) + 5;
            s.annotations.push_back(Annotation::primary(at - base, stop - base, "this block"));
        } else {
            s.annotations.push_back(Annotation::primary(at + 2 - base, at + 9 - base,
                                                        "expected `int`, found `str`"));
        }
        if (d % 4 == 0 && line + 1 < kLines) {
            size_t next = f.starts[line + 1] + 4 * ((line + 1) % 4);
            if (next < end) s.annotations.push_back(Annotation::context(next - base, next + 3 - base, "declared here"));
        }
        Group g;
        Title t;
        t.text = "Object of type `Literal[\"not an int\"]` is not assignable to `int`";
        t.level = Level::error();
        t.id = Id{"invalid-assignment", "https://example.invalid/rules#invalid-assignment"};
        g.title = t;
        g.primary_level = Level::error();
        g.elements.push_back(std::move(s));
        if (d % 3 == 0) g.elements.push_back(Message{"rule `invalid-assignment` is enabled by default", Level::info()});
        out.diagnostics.push_back({std::move(g)});
    }
    return out;
}

SnippetRenderer full_output_settings() {
    SnippetRenderer r;
    r.cut_indicator = "…";
    r.terminal_width = 140;
    r.glyphs = GlyphSet::Ascii;
    r.stylesheet.error = Style{}.fg(AnsiColor::BrightRed).bold();
    r.stylesheet.info = Style{}.fg(AnsiColor::BrightBlue).bold();
    r.stylesheet.line_no = Style{}.fg(AnsiColor::BrightBlue).bold();
    r.stylesheet.emphasis = Style{}.bold();
    r.stylesheet.context = Style{}.fg(AnsiColor::Cyan);
    return r;
}

void render_all(benchmark::State& state, bool whole_file) {
    const Reports& all = reports(whole_file);
    const SnippetRenderer r = full_output_settings();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::vector<Group>& groups : all.diagnostics) {
            std::string text = render_report(r, groups);
            bytes += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

// The snippets the full output passes: the annotated lines with their context.
void BM_RenderDiagnostics(benchmark::State& state) { render_all(state, false); }
BENCHMARK(BM_RenderDiagnostics)->Unit(benchmark::kMillisecond);

// Each snippet the whole 10,000-line file, folded to its annotated lines: every report cuts the
// file into lines again.
void BM_RenderDiagnosticsFoldedWholeFile(benchmark::State& state) { render_all(state, true); }
BENCHMARK(BM_RenderDiagnosticsFoldedWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace
