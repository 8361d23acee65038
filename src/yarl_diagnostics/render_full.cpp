// The full format: per diagnostic, its title and annotated snippets, one block for each
// sub-diagnostic, the diff of its fix with a note on how safe the fix is, and an empty line.
#include <deque>

#include "yarl_annotate_snippets/renderer.h"
#include "yarl_diagnostics/fix_diff.h"
#include "yarl_diagnostics/render.h"
#include "yarl_diagnostics/snippets.h"

namespace yarl::diagnostics {

namespace {

namespace snippets = yarl::annotate_snippets;

snippets::Level level_of(Severity severity) {
    switch (severity) {
        case Severity::Hint:
        case Severity::Info: return snippets::Level::info();
        case Severity::Warning: return snippets::Level::warning();
        case Severity::Error:
        case Severity::Fatal: break;
    }
    return snippets::Level::error();
}

snippets::Level level_of(SubDiagnosticSeverity severity) {
    switch (severity) {
        case SubDiagnosticSeverity::Help: return snippets::Level::help();
        case SubDiagnosticSeverity::Info: return snippets::Level::info();
        case SubDiagnosticSeverity::Warning: return snippets::Level::warning();
        case SubDiagnosticSeverity::Error:
        case SubDiagnosticSeverity::Fatal: break;
    }
    return snippets::Level::error();
}

// The renderer's eleven styles: error, warning, info, note, help, line numbers, emphasis, plain,
// context, addition, removal; all plain without colour.
snippets::Stylesheet stylesheet(bool color) {
    using C = snippets::AnsiColor;
    if (!color) return snippets::Stylesheet{};
    snippets::Style none;
    return snippets::Stylesheet{
        none.fg(C::BrightRed).bold(),  none.fg(C::BrightYellow).bold(),
        none.fg(C::BrightCyan).bold(), none.fg(C::BrightGreen).bold(),
        none.fg(C::BrightCyan).bold(), none.fg(C::BrightCyan).bold(),
        none.fg(C::BrightWhite).bold(), none,
        none.fg(C::BrightCyan).bold(), none.fg(C::BrightGreen),
        none.fg(C::BrightRed),
    };
}

// One block: a title and the snippets of its annotations.
struct Message {
    std::string_view title;
    std::vector<PlacedAnnotation> annotations;
    std::optional<std::string_view> id;
    std::optional<std::string_view> url;
    snippets::Level level;
    uint64_t extra_number_width = 0;
    bool fixable = false;
};

std::vector<PlacedAnnotation> placed(std::span<const Annotation> annotations,
                                     const FileLookup& files) {
    std::vector<PlacedAnnotation> out;
    out.reserve(annotations.size());
    for (const Annotation& annotation : annotations) {
        out.push_back(place_annotation(annotation, files));
    }
    return out;
}

// The block as the renderer draws it: each snippet with its file's path, line numbers and cell;
// primary annotations underlined with "^", the others with "-", labelled with their messages.
std::string render_message(const snippets::SnippetRenderer& settings, const Message& message,
                           const DisplayConfig& config) {
    std::vector<SnippetSet> sets =
        prepare_snippets(message.annotations, config.context_lines, config.fix_context_lines);
    snippets::Group group;
    group.title = snippets::Title{message.title, message.level,
                                  snippets::Id{message.id, message.url}, false, message.fixable};
    group.primary_level = message.level;
    group.extra_number_width = message.extra_number_width;
    for (const SnippetSet& set : sets) {
        for (const SourceSnippet& snippet : set.snippets) {
            snippets::Snippet drawn;
            drawn.source = snippet.text();
            drawn.line_start = snippet.line_start;
            drawn.path = set.path;
            drawn.cell = snippet.cell;
            drawn.fold = false;
            for (const SnippetAnnotation& annotation : snippet.annotations) {
                drawn.annotations.push_back(snippets::Annotation{
                    {annotation.range.start().raw, annotation.range.end().raw},
                    annotation.message,
                    annotation.is_primary ? snippets::AnnotationKind::Primary
                                          : snippets::AnnotationKind::Context,
                    false,
                    annotation.hide_snippet});
            }
            group.elements.push_back(std::move(drawn));
        }
    }
    return snippets::render_report(settings, std::span(&group, 1));
}

std::optional<std::string_view> fix_note(Applicability applicability) {
    switch (applicability) {
        case Applicability::DisplayOnly:
            return "This suggestion may be incorrect or produce invalid syntax. It requires "
                   "manual review and cannot be applied automatically";
        case Applicability::Unsafe: return "This is an unsafe fix and may change runtime behavior";
        case Applicability::Safe: break;
    }
    return std::nullopt;
}

}  // namespace

bool render_full(const Renderer& renderer, std::span<const Diagnostic> diagnostics,
                 OutputSink& out) {
    const DisplayConfig& config = renderer.config;
    snippets::SnippetRenderer settings;
    settings.cut_indicator = "\xE2\x80\xA6";
    settings.terminal_width = 140;
    settings.stylesheet = stylesheet(config.color);
    settings.anonymize_line_numbers = config.anonymize_line_numbers;
    settings.glyphs = snippets::GlyphSet::Ascii;
    settings.hyperlinks = use_hyperlinks(renderer);
    settings.short_form = false;
    const FixDiffStyles diff_styles = FixDiffStyles::for_color(config.color);

    std::string block;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (cancelled(config)) return true;

        std::string id_text(display_code(diagnostic, config));
        if (config.hide_severity && !shows_secondary_code(diagnostic, config)) id_text += ':';
        snippets::Level level = level_of(diagnostic.severity());
        if (config.hide_severity) level = level.without_word();
        std::optional<std::string_view> url;
        if (diagnostic.documentation_url()) url = *diagnostic.documentation_url();

        std::vector<Message> messages;
        messages.reserve(1 + diagnostic.subs().size());
        messages.push_back(Message{
            diagnostic.message(), placed(diagnostic.annotations(), renderer.files), id_text, url,
            level, diagnostic.record().extra_number_width,
            config.show_fix_status && diagnostic.fix() &&
                diagnostic.fix()->applicability >= config.fix_applicability});
        for (const SubDiagnostic& sub : diagnostic.subs()) {
            messages.push_back(Message{sub.message(), placed(sub.annotations(), renderer.files),
                                       std::nullopt, std::nullopt, level_of(sub.severity()), 0,
                                       false});
        }
        // Each block alone, with its own margin width.
        for (const Message& message : messages) {
            block = render_message(settings, message, config);
            block += '\n';
            if (!out.write(block)) return false;
        }

        const Annotation* primary = diagnostic.primary_annotation();
        if (primary != nullptr && diagnostic.fix() != nullptr) {
            block.clear();
            append_fix_diff(block, span_source(primary->span.file, renderer.files),
                            span_row_index(primary->span.file, renderer.files), *diagnostic.fix(),
                            diff_styles, config.fix_context_lines);
            if (!out.write(block)) return false;
            if (auto note = fix_note(diagnostic.fix()->applicability)) {
                snippets::Group group = snippets::Group::of_title(
                    snippets::Title{*note, snippets::Level::warning().with_word("note"),
                                    std::nullopt, false, false});
                block = snippets::render_report(settings, std::span(&group, 1));
                block += '\n';
                if (!out.write(block)) return false;
            }
        }
        if (!out.write("\n")) return false;
    }
    return true;
}

}  // namespace yarl::diagnostics
