// Function and class definitions and match statements. Refused until their conversion lands
// (the statement parser that produces them is landing at the same time).
#include "orvik/parse/convert.h"

namespace orvik {

Converted<Node> convert_function_def(ConvertContext& cx, const ast::StmtFunctionDef& def) {
    return std::unexpected(ParseError::not_implemented(cx.range(def.range()), "function definitions"));
}

Converted<Node> convert_class_def(ConvertContext& cx, const ast::StmtClassDef& def) {
    return std::unexpected(ParseError::not_implemented(cx.range(def.range()), "class definitions"));
}

Converted<MatchCaseNode> convert_match_case(ConvertContext& cx, const ast::MatchCase& match_case) {
    return std::unexpected(ParseError::not_implemented(cx.range(match_case.range()), "match statements"));
}

}  // namespace orvik
