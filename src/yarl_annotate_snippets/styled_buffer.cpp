#include "yarl_annotate_snippets/styled_buffer.h"

#include "ucd/ucd.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::annotate_snippets {
namespace {

const Style& level_style(LevelKind kind, const Stylesheet& sheet) {
    switch (kind) {
        case LevelKind::Error: return sheet.error;
        case LevelKind::Warning: return sheet.warning;
        case LevelKind::Info: return sheet.info;
        case LevelKind::Note: return sheet.note;
        case LevelKind::Help: return sheet.help;
    }
    return sheet.none;
}

const Style& terminal_style(CellStyle role, LevelKind level, const Stylesheet& sheet) {
    switch (role) {
        case CellStyle::FixedError:
        case CellStyle::FixedWarning:
        case CellStyle::FixedInfo:
        case CellStyle::FixedNote:
        case CellStyle::FixedHelp: return level_style(static_cast<LevelKind>(role), sheet);
        case CellStyle::MainTitle: return sheet.emphasis;
        case CellStyle::PlainTitle: return sheet.none;
        case CellStyle::Location: return sheet.none;
        case CellStyle::LineNumber: return sheet.line_no;
        case CellStyle::Quote: return sheet.none;
        case CellStyle::PrimaryUnderline:
        case CellStyle::PrimaryLabel: return level_style(level, sheet);
        case CellStyle::SecondaryUnderline:
        case CellStyle::SecondaryLabel: return sheet.context;
        case CellStyle::Plain: return sheet.none;
        case CellStyle::Addition: return sheet.addition;
        case CellStyle::Removal: return sheet.removal;
    }
    return sheet.none;
}

}  // namespace

void StyledBuffer::ensure_line(size_t line) {
    if (lines_.size() <= line) lines_.resize(line + 1);
}

void StyledBuffer::put_char(size_t line, size_t column, char32_t ch, CellStyle style) {
    ensure_line(line);
    Line& cells = lines_[line];
    if (cells.size() <= column) cells.resize(column + 1);
    cells[column] = StyledChar{ch, style};
}

void StyledBuffer::put_str(size_t line, size_t column, std::string_view text, CellStyle style) {
    if (text.empty()) return;
    ensure_line(line);
    Line& cells = lines_[line];
    size_t i = 0;
    size_t at = column;
    while (i < text.size()) {
        char32_t c = next_char(text, i);
        if (cells.size() <= at) cells.resize(at + 1);
        cells[at++] = StyledChar{c, style};
    }
}

void StyledBuffer::append(size_t line, std::string_view text, CellStyle style) {
    size_t column = line < lines_.size() ? lines_[line].size() : 0;
    put_str(line, column, text, style);
}

void StyledBuffer::replace(size_t line, size_t start, size_t end, std::string_view text) {
    Line& cells = lines_[line];
    if (start == end || start > cells.size() || end > cells.size()) return;
    Line fresh;
    size_t i = 0;
    while (i < text.size()) fresh.push_back(StyledChar{next_char(text, i), CellStyle::LineNumber});
    cells.erase(cells.begin() + static_cast<ptrdiff_t>(start),
                cells.begin() + static_cast<ptrdiff_t>(end));
    cells.insert(cells.begin() + static_cast<ptrdiff_t>(start), fresh.begin(), fresh.end());
}

void StyledBuffer::render_into(LevelKind level, const Stylesheet& sheet, std::string& out) const {
    size_t cells = 0;
    for (const Line& l : lines_) cells += l.size();
    out.reserve(out.size() + cells);
    for (size_t n = 0; n < lines_.size(); ++n) {
        const Style* current = &sheet.none;
        for (const StyledChar& c : lines_[n]) {
            const Style& style = terminal_style(c.style, level, sheet);
            if (&style != current && !(style == *current)) {
                current->append_reset(out);
                current = &style;
                current->append_start(out);
            }
            if (c.ch < 0x80) {
                out.push_back(static_cast<char>(c.ch));
            } else {
                ucd::append_utf8(out, c.ch);
            }
        }
        current->append_reset(out);
        if (n + 1 < lines_.size()) out.push_back('\n');
    }
}

}  // namespace yarl::annotate_snippets
