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
    size_t count = 0;
    for (char b : text) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    if (cells.size() < column + count) cells.resize(column + count);
    StyledChar* at = cells.data() + column;
    for (size_t i = 0; i < text.size();) *at++ = StyledChar{next_char(text, i), style};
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

    // Each role's terminal style and its sequences, written once; roles whose styles are equal
    // share one run.
    constexpr size_t kRoles = 18;
    struct Rendered {
        const Style* style;
        std::string start;
        std::string reset;
    };
    Rendered roles[kRoles];
    for (size_t role = 0; role < kRoles; ++role) {
        const Style& style = terminal_style(static_cast<CellStyle>(role), level, sheet);
        roles[role].style = &style;
        style.append_start(roles[role].start);
        style.append_reset(roles[role].reset);
    }
    std::string none_reset;
    sheet.none.append_reset(none_reset);

    for (size_t n = 0; n < lines_.size(); ++n) {
        const Style* current = &sheet.none;
        const std::string* current_reset = &none_reset;
        for (const StyledChar& c : lines_[n]) {
            const Rendered& r = roles[static_cast<size_t>(c.style) % kRoles];
            if (r.style != current && !(*r.style == *current)) {
                out.append(*current_reset);
                current = r.style;
                current_reset = &r.reset;
                out.append(r.start);
            }
            if (c.ch < 0x80) {
                out.push_back(static_cast<char>(c.ch));
            } else {
                ucd::append_utf8(out, c.ch);
            }
        }
        out.append(*current_reset);
        if (n + 1 < lines_.size()) out.push_back('\n');
    }
}

}  // namespace yarl::annotate_snippets
