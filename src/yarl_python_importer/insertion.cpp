#include "yarl_python_importer/insertion.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "yarl_source_file/line_text.h"

namespace yarl::importer {

using namespace ast;
using source_file::full_line_end_at;

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\f'; }

size_t skip_blanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank_char(text[i])) ++i;
    return i;
}

std::string_view from(std::string_view source, TextSize at) { return source.substr(at.raw); }

// A point that starts a line of its own. At the end of a text whose last line has no line
// break, the break goes before the content (else the content would join that line).
InsertionPoint own_line(std::string_view source, TextSize location, const codegen::Stylist& stylist) {
    std::string_view ending = codegen::line_ending_text(stylist.line_ending());
    uint32_t at = location.raw;
    bool line_start = at == 0 || (at == 3 && source.starts_with("\xEF\xBB\xBF")) || source[at - 1] == '\n' ||
                      source[at - 1] == '\r';
    if (at == source.size() && !line_start) return InsertionPoint{ending, location, ""};
    return InsertionPoint{"", location, ending};
}

bool is_docstring(Stmt statement) {
    const auto* expr = statement.dyn<StmtExpr>();
    return expr != nullptr && expr->value.is<ExprStringLiteral>();
}

bool is_future_import(Stmt statement) {
    const auto* import = statement.dyn<StmtImportFrom>();
    return import != nullptr && import->level == 0 && import->module && import->module->id == "__future__";
}

}  // namespace

std::optional<uint32_t> find_semicolon(std::string_view text) {
    size_t i = skip_blanks(text);
    if (i < text.size() && text[i] == ';') return static_cast<uint32_t>(i);
    return std::nullopt;
}

bool find_continuation(std::string_view text) {
    size_t i = skip_blanks(text);
    return i < text.size() && text[i] == '\\';
}

InsertionPoint InsertionPoint::at_start_of_file(Span<Stmt> body, std::string_view source,
                                                const codegen::Stylist& stylist, std::optional<TextRange> range) {
    std::span<const Stmt> statements(body.data(), body.size());
    if (range) {
        auto starts_before = [&](const Stmt& s) { return s.range().start() < range->start(); };
        auto ends_inside = [&](const Stmt& s) { return s.range().end() <= range->end(); };
        auto l = static_cast<size_t>(std::partition_point(statements.begin(), statements.end(), starts_before) -
                                     statements.begin());
        auto u = static_cast<size_t>(std::partition_point(statements.begin(), statements.end(), ends_inside) -
                                     statements.begin());
        ORVIK_ASSERT_MSG(u >= l, "a statement straddles the range {}..{}", range->start().raw, range->end().raw);
        statements = statements.subspan(l, u - l);
    }

    // After the docstring, the `from __future__` imports must still come first: the new import
    // goes after the last of them.
    size_t first_other = !statements.empty() && is_docstring(statements[0]) ? 1 : 0;
    size_t after_futures = first_other;
    while (after_futures < statements.size() && is_future_import(statements[after_futures])) ++after_futures;
    if (after_futures > first_other) return after_statement(statements[after_futures - 1], source, stylist);

    TextSize location;
    if (!statements.empty() && is_docstring(statements[0])) {
        TextSize end = statements[0].range().end();
        if (auto k = find_semicolon(from(source, end))) {
            return InsertionPoint{" ", TextSize(end.raw + *k + 1), ";"};
        }
        location = end;
        bool continued;
        do {
            continued = find_continuation(from(source, location));
            location = full_line_end_at(source, location);
        } while (continued);
    } else if (range && range->start().raw != 0) {
        location = range->start();
    } else {
        location = TextSize(source.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    }

    // Comment lines are passed, and the blank lines after a comment with them; blank lines
    // before the first comment are walked over but stay below the insertion.
    bool seen_comment = false;
    TextSize line_start = location;
    while (line_start.raw < source.size()) {
        std::string_view rest = from(source, line_start);
        std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
        size_t first = skip_blanks(line);
        TextSize next = full_line_end_at(source, line_start);
        if (first == line.size()) {
            if (seen_comment) location = next;
        } else if (line[first] == '#') {
            location = next;
            seen_comment = true;
        } else {
            break;
        }
        line_start = next;
    }
    return own_line(source, location, stylist);
}

InsertionPoint InsertionPoint::after_statement(Stmt statement, std::string_view source,
                                               const codegen::Stylist& stylist) {
    TextSize end = statement.range().end();
    if (auto k = find_semicolon(from(source, end))) return InsertionPoint{" ", TextSize(end.raw + *k + 1), ";"};
    if (find_continuation(from(source, end))) return InsertionPoint{"; ", end, ""};
    return own_line(source, full_line_end_at(source, end), stylist);
}

edits::TextEdit InsertionPoint::to_edit(std::string_view content) const {
    std::string text;
    text.reserve(prefix.size() + content.size() + suffix.size());
    text.append(prefix).append(content).append(suffix);
    return edits::TextEdit::insertion(std::move(text), location);
}

}  // namespace yarl::importer
