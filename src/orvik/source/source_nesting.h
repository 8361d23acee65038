// The nesting limits of source text, checked before and after parsing.
//
//   check_source_nesting  estimates from the tokens alone how deeply the parser would recurse,
//                         string contents included, and reports the token at which the estimate
//                         passes 200;
//   check_tree_depth      measures a parsed tree without recursion and reports the first node
//                         deeper than a limit;
//   walk_stmt_body        hands every expression of a statement and its nested blocks to a
//                         nesting budget (`DepthBudgetVisitor`).
//
// Each reports a range; the parse entries turn it into "Source is too deeply nested". A parsed
// tree lives in its arena, so a tree found too deep is released by dropping the arena, which
// never recurses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "yarl_python_ast/tree.h"
#include "yarl_python_parser/mode.h"
#include "yarl_text_size/text_size.h"

namespace orvik {

using yarl::TextRange;

inline constexpr uint32_t kNestingScanLimit = 200;
inline constexpr uint32_t kNestingScanMinLength = 201;
inline constexpr uint8_t kMaxStringLevel = 8;

// Within the limit, or the range of the token at which the estimate passed it (for string
// contents too deep: the outermost string token). Texts of at most 200 bytes are not scanned;
// string contents are scanned as expressions one level deeper, up to level 8.
std::optional<TextRange> check_source_nesting(std::string_view text, yarl::parser::Mode mode,
                                              uint8_t level);

// Nothing when every statement, expression and pattern of the tree lies within `limit` (a
// top-level statement, or the expression of an expression tree, has depth 1), else the range
// of the first node found deeper. Holders (parameters, arguments, clauses, f-string fields, ...)
// add no depth.
std::optional<TextRange> check_tree_depth(yarl::ast::Root root, uint64_t limit);

// The state of the nesting-budget walk.
struct DepthBudgetVisitor {
    std::string_view source;  // the text the visited ranges index
    bool found = false;
    TextRange found_range;
    uint16_t budget = 200;  // expression nesting still allowed
    uint8_t string_level = 0;
};

// Visits the statement's expressions (through the expression, string-literal and pattern visits)
// and then its nested blocks, until `found` is set. Statements spend no budget.
void walk_stmt_body(DepthBudgetVisitor& visitor, yarl::ast::Stmt stmt);

// The expression visit: at budget 0 it reports the expression; otherwise it spends one unit
// around its sub-expressions. A string literal longer than the remaining budget has its contents
// parsed and visited one string level deeper.
void visit_expression_budget(DepthBudgetVisitor& visitor, yarl::ast::Expr expr);

}  // namespace orvik
