// The report: margin width, groups drawn element by element, the short form, title lines and
// origin lines.
#include <algorithm>

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "yarl_annotate_snippets/draw.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::annotate_snippets {
namespace {

std::string_view default_word(LevelKind kind) {
    switch (kind) {
        case LevelKind::Error: return "error";
        case LevelKind::Warning: return "warning";
        case LevelKind::Info: return "info";
        case LevelKind::Note: return "note";
        case LevelKind::Help: return "help";
    }
    return "";
}

void append_id(const SnippetRenderer& r, StyledBuffer& buffer, size_t row, const Id& id,
               CellStyle style) {
    bool link = r.hyperlinks && id.url.has_value();
    if (link) {
        buffer.append(row, "\x1b]8;;", style);
        buffer.append(row, *id.url, style);
        buffer.append(row, "\x1b\\", style);
    }
    buffer.append(row, *id.id, style);
    if (link) buffer.append(row, "\x1b]8;;\x1b\\", style);
}

TitleView view_of(const Title& t) {
    return TitleView{t.level, t.id && t.id->id ? &*t.id : nullptr, t.text, t.prestyled, t.fixable};
}

TitleView view_of(const Message& m) { return TitleView{m.level, nullptr, m.text, true, false}; }

std::string render_short(const SnippetRenderer& r, std::span<const Group> groups) {
    if (groups.empty()) orvik::platform::panic("Expected at least one group");
    const Group& group = groups.front();
    if (!group.title) orvik::platform::panic("Expected a Title");
    StyledBuffer buffer;

    const Snippet* snippet = nullptr;
    for (const Element& e : group.elements) {
        if ((snippet = std::get_if<Snippet>(&e))) break;
    }
    std::string labels;
    if (snippet) {
        bool any = false;
        for (const Annotation& a : snippet->annotations) {
            if (a.kind != AnnotationKind::Primary || !a.label) continue;
            bool blank = true;
            for (size_t i = 0; i < a.label->size() && blank;) blank = is_white_space(next_char(*a.label, i));
            if (blank) continue;
            if (any) labels += ", ";
            labels += *a.label;
            any = true;
        }
        if (snippet->path) {
            Origin origin{snippet->path, snippet->cell, std::nullopt, std::nullopt};
            SourceMap map(snippet->source, snippet->line_start);
            auto lines = map.annotated_lines(snippet->annotations, snippet->fold).second;
            locate_primary(lines, origin);
            draw_origin_line(r, buffer, 0, origin, true, true, true, 0);
            buffer.append(0, ": ", CellStyle::Location);
        }
    }
    draw_title_line(r, buffer, view_of(*group.title), 0, TitleStyle::Main, false, 0);
    if (!labels.empty()) {
        buffer.append(0, ": ", CellStyle::Plain);
        buffer.append(0, labels, CellStyle::Plain);
    }
    std::string out;
    buffer.render_into(group.title->level.kind, r.stylesheet, out);
    return out;
}

}  // namespace

std::string_view glyph::cut_indicator(const SnippetRenderer& r) {
    if (r.cut_indicator) return *r.cut_indicator;
    return unicode(r) ? "…" : "...";
}

void draw_margin_bar(const SnippetRenderer& r, StyledBuffer& buffer, size_t row, uint64_t w) {
    buffer.put_char(row, w + 1, glyph::margin_bar(r), CellStyle::LineNumber);
}

void draw_end_of_window(const SnippetRenderer& r, StyledBuffer& buffer, size_t row, uint64_t w) {
    if (glyph::unicode(r)) {
        buffer.put_char(row, w + 1, U'╰', CellStyle::LineNumber);
        buffer.put_char(row, w + 2, U'╴', CellStyle::LineNumber);
    } else {
        buffer.put_char(row, w + 1, U'|', CellStyle::LineNumber);
    }
}

void draw_title_line(const SnippetRenderer& r, StyledBuffer& buffer, const TitleView& title,
                     uint64_t w, TitleStyle style, bool continued, size_t row) {
    CellStyle level_style = fixed_level(title.level.kind);
    CellStyle text_style = CellStyle::MainTitle;
    switch (style) {
        case TitleStyle::Main:
            text_style = r.short_form ? CellStyle::Plain : CellStyle::MainTitle;
            break;
        case TitleStyle::Plain:
            text_style = CellStyle::PlainTitle;
            break;
        case TitleStyle::Secondary:
            buffer.append(row, std::string(w, ' '), CellStyle::Plain);
            buffer.put_str(row, w + 1,
                           !glyph::unicode(r) ? "= " : continued ? "├ " : "╰ ",
                           CellStyle::LineNumber);
            level_style = CellStyle::MainTitle;
            text_style = CellStyle::Plain;
            break;
    }

    uint64_t label_width = 0;
    if (title.level.word != Level::Word::None) {
        std::string_view word = title.level.word == Level::Word::Custom
                                    ? title.level.custom_word
                                    : default_word(title.level.kind);
        buffer.append(row, word, level_style);
        label_width = word.size();
        if (title.id) {
            buffer.append(row, "[", level_style);
            append_id(r, buffer, row, *title.id, level_style);
            buffer.append(row, "]", level_style);
            label_width += title.id->id->size() + 2;
        }
        if (title.fixable) {
            buffer.append(row, "[", CellStyle::Plain);
            buffer.append(row, "*", CellStyle::FixedHelp);
            buffer.append(row, "]", CellStyle::Plain);
            label_width += 3;
        }
        buffer.append(row, ": ", text_style);
        label_width += 2;
    } else if (title.id) {
        append_id(r, buffer, row, *title.id, level_style);
        label_width = title.id->id->size();
        if (title.fixable) {
            buffer.append(row, " [", CellStyle::Plain);
            buffer.append(row, "*", CellStyle::FixedHelp);
            buffer.append(row, "]", CellStyle::Plain);
            label_width += 4;
        }
        buffer.append(row, " ", text_style);
        label_width += 1;
    }

    ReplacedText text = title.prestyled ? ReplacedText(title.text) : replace_controls(title.text);
    CellStyle piece_style = title.prestyled ? CellStyle::Plain : text_style;
    std::string_view rest = text.view();
    uint64_t padding = label_width + (style == TitleStyle::Secondary ? w + 3 : 0);
    for (size_t k = 0;; ++k) {
        size_t feed = rest.find('\n');
        std::string_view piece = rest.substr(0, feed);
        if (k > 0) {
            buffer.append(row + k, std::string(padding, ' '), CellStyle::Plain);
            if (style == TitleStyle::Secondary && glyph::unicode(r) && continued) {
                buffer.put_char(row + k, w + 1, U'│', CellStyle::LineNumber);
            }
        }
        buffer.append(row + k, piece, piece_style);
        if (feed == std::string_view::npos) break;
        rest = rest.substr(feed + 1);
    }
}

std::string origin_text(const Origin& origin, bool anonymize) {
    std::string text;
    if (origin.path) text += *origin.path;
    if (origin.cell) {
        if (!text.empty()) text += ':';
        fmt::format_to(std::back_inserter(text), "cell {}", *origin.cell);
    }
    if (origin.line) {
        text += ':';
        if (anonymize) {
            text += "LL";
        } else {
            fmt::format_to(std::back_inserter(text), "{}", *origin.line);
        }
        if (origin.char_column) fmt::format_to(std::back_inserter(text), ":{}", *origin.char_column);
    }
    return text;
}

void draw_origin_line(const SnippetRenderer& r, StyledBuffer& buffer, uint64_t w,
                      const Origin& origin, bool primary, bool first, bool alone, size_t row) {
    if (!r.short_form) {
        buffer.append(row, std::string(w, ' '), CellStyle::Plain);
        std::string_view arrow;
        if (primary) {
            arrow = !glyph::unicode(r) ? "--> " : first && alone ? " ─▸ " : first ? " ╭▸ " : " ├▸ ";
        } else {
            arrow = glyph::unicode(r) ? " ⸬  " : "::: ";
        }
        buffer.append(row, arrow, CellStyle::LineNumber);
    }
    buffer.append(row, origin_text(origin, r.anonymize_line_numbers), CellStyle::Location);
}

void locate_primary(const std::vector<AnnotatedLine>& lines, Origin& origin) {
    const AnnotatedLine* chosen = nullptr;
    for (const AnnotatedLine& l : lines) {
        bool primary = std::any_of(l.annotations.begin(), l.annotations.end(), [](const LineAnnotation& a) {
            return a.kind == AnnotationKind::Primary;
        });
        if (primary) {
            chosen = &l;
            break;
        }
    }
    if (!chosen) {
        for (const AnnotatedLine& l : lines) {
            if (!l.annotations.empty()) {
                chosen = &l;
                break;
            }
        }
    }
    if (!chosen) return;
    const LineAnnotation* best = nullptr;
    for (const LineAnnotation& a : chosen->annotations) {
        if (!best) {
            best = &a;
            continue;
        }
        bool a_primary = a.kind == AnnotationKind::Primary;
        bool best_primary = best->kind == AnnotationKind::Primary;
        if (a_primary != best_primary) {
            if (a_primary) best = &a;
        } else if (a.start.char_col < best->start.char_col) {
            best = &a;
        }
    }
    origin.line = chosen->line_index;
    origin.char_column = best->start.char_col + 1;
}

std::string render_report(const SnippetRenderer& r, std::span<const Group> groups) {
    if (r.short_form) return render_short(r, groups);

    PreparedReport report = layout_source_map(groups);
    uint64_t w = 0;
    if (r.anonymize_line_numbers) {
        w = 2;
    } else if (report.max_line_number) {
        w = number_width(*report.max_line_number);
    }
    uint64_t extra = 0;
    for (const Group& g : groups) extra = std::max(extra, g.extra_number_width);
    w += extra;

    std::string out;
    const size_t group_count = report.groups.size();
    for (size_t g = 0; g < group_count; ++g) {
        const PreparedGroup& prepared = report.groups[g];
        const Group& group = *prepared.group;
        StyledBuffer buffer;
        const auto& elements = prepared.elements;
        auto is_message = [&](size_t i) {
            return i < elements.size() && std::holds_alternative<const Message*>(elements[i]);
        };
        if (group.title) {
            draw_title_line(r, buffer, view_of(*group.title), w,
                            group.title->prestyled ? TitleStyle::Plain : TitleStyle::Main,
                            is_message(0), buffer.line_count());
            if (elements.empty() && !group.title->prestyled && g == 0 && group_count > 1) {
                draw_end_of_window(r, buffer, buffer.line_count(), w);
            } else if (is_message(0)) {
                draw_margin_bar(r, buffer, buffer.line_count(), w);
            }
        }
        bool seen_primary = false;
        for (size_t i = 0; i < elements.size(); ++i) {
            const bool has_next = i + 1 < elements.size();
            const PreparedElement& element = elements[i];
            if (const Message* const* m = std::get_if<const Message*>(&element)) {
                draw_title_line(r, buffer, view_of(**m), w, TitleStyle::Secondary, has_next,
                                buffer.line_count());
            } else if (const PreparedSnippet* s = std::get_if<PreparedSnippet>(&element)) {
                bool primary = !seen_primary && s->snippet->path == prepared.primary_path;
                seen_primary |= primary;
                render_snippet_lines(r, buffer, w, prepared.max_depth, *s, primary,
                                     has_next || (g == 0 && group_count > 1), i == 0);
                if (g == 0) {
                    if (is_message(i + 1)) {
                        draw_margin_bar(r, buffer, buffer.line_count(), w);
                    } else if (!has_next && group_count > 1) {
                        draw_end_of_window(r, buffer, buffer.line_count(), w);
                    }
                }
            } else if (const Origin* const* o = std::get_if<const Origin*>(&element)) {
                bool primary = !seen_primary && (*o)->path == prepared.primary_path;
                seen_primary |= primary;
                draw_origin_line(r, buffer, w, **o, primary, i == 0, !has_next, buffer.line_count());
                if (g == 0 && group_count > 1 && !has_next) {
                    draw_end_of_window(r, buffer, buffer.line_count(), w);
                }
            } else {
                if (has_next) {
                    draw_margin_bar(r, buffer, buffer.line_count(), w);
                } else {
                    draw_end_of_window(r, buffer, buffer.line_count(), w);
                }
            }
        }
        buffer.render_into(group.primary_level.kind, r.stylesheet, out);
        if (g + 1 < group_count) out.push_back('\n');
    }
    return out;
}

}  // namespace yarl::annotate_snippets
