// Test helper: the expression of a one-line module (`x.y[0]`), kept alive with its tree.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "yarl_python_parser/parse.h"

namespace zu::core::testing {

struct ParsedExpr {
    yarl::parser::Parsed<yarl::ast::RootModule> parsed;
    yarl::ast::Expr expr;
};

// Parses `source` as a module whose first statement is an expression statement.
inline std::optional<ParsedExpr> parse_expr(std::string_view source) {
    auto parsed = yarl::parser::parse_module(source);
    if (!parsed) {
        ADD_FAILURE() << "does not parse: " << source;
        return std::nullopt;
    }
    const auto& body = parsed->syntax().body;
    if (body.size() == 0) {
        ADD_FAILURE() << "no statement: " << source;
        return std::nullopt;
    }
    const auto* stmt = body[0].dyn<yarl::ast::StmtExpr>();
    if (stmt == nullptr) {
        ADD_FAILURE() << "not an expression statement: " << source;
        return std::nullopt;
    }
    yarl::ast::Expr expr = stmt->value;
    return ParsedExpr{std::move(*parsed), expr};
}

// The module itself, for tests that walk statements.
inline std::optional<yarl::parser::Parsed<yarl::ast::RootModule>> parse_source(std::string_view source) {
    auto parsed = yarl::parser::parse_module(source);
    if (!parsed) {
        ADD_FAILURE() << "does not parse: " << source;
        return std::nullopt;
    }
    return std::move(*parsed);
}

}  // namespace zu::core::testing
