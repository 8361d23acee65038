// Where an import statement is inserted: at the top of a module (after its docstring, a
// byte-order mark, leading comments and its `from __future__` imports) or right after a
// statement (on the same line after a semicolon, before a backslash continuation, or on the
// next line).
#pragma once

#include <optional>
#include <string_view>

#include "yarl_python_ast/generated/nodes.h"
#include "yarl_python_codegen/stylist.h"
#include "yarl_python_edits/text_edit.h"

namespace yarl::importer {

// What goes before the inserted text, where, and what after it: a point either joins a line
// (a prefix, no line ending) or starts a line of its own (the file's line ending as suffix).
struct InsertionPoint {
    std::string_view prefix;
    TextSize location;
    std::string_view suffix;

    // At the top of the module. With `range` (a notebook cell), only the statements inside it
    // count and the search starts at its start; no statement may straddle it.
    static InsertionPoint at_start_of_file(ast::Span<ast::Stmt> body, std::string_view source,
                                           const codegen::Stylist& stylist,
                                           std::optional<TextRange> range = std::nullopt);
    static InsertionPoint after_statement(ast::Stmt statement, std::string_view source,
                                          const codegen::Stylist& stylist);

    // Inserts prefix, content and suffix at the location; the content is not re-indented.
    edits::TextEdit to_edit(std::string_view content) const;

    bool operator==(const InsertionPoint&) const = default;
};

// The offset of a ";" that follows only spaces, tabs and form feeds at the start of the text.
std::optional<uint32_t> find_semicolon(std::string_view text);
// A backslash follows only spaces, tabs and form feeds at the start of the text.
bool find_continuation(std::string_view text);

}  // namespace yarl::importer
