#include "parse_fixture.h"

#include <fmt/format.h>

#include "cpython_dump/cpython_dump.h"

namespace yarl::parser::testing {

std::string error_text(const ParseError& error) {
    return fmt::format("{} @{}..{}", error.message(), error.range.start().raw, error.range.end().raw);
}

ParseOutcome parse_text(std::string_view source, Mode mode, ast::PythonVersion target) {
    Parser parser(source, ParseOptions{mode, target});
    Parsed<ast::Root> parsed = std::move(parser).parse();
    ParseOutcome outcome;
    ast::Root root = parsed.syntax();
    if (const auto* expression = root.dyn<ast::RootExpression>()) {
        outcome.dump = cpython_dump::dump_expr(expression->body, {.source = source});
    } else {
        for (ast::Stmt statement : root.as<ast::RootModule>()->body) {
            if (!outcome.dump.empty()) outcome.dump += "\n";
            if (const auto* e = statement.dyn<ast::StmtExpr>()) {
                outcome.dump += cpython_dump::dump_expr(e->value, {.source = source});
            } else {
                outcome.dump += cpython_dump::dump_stmt(statement, {.source = source});
            }
        }
    }
    for (const ParseError& e : parsed.errors()) outcome.errors.push_back(error_text(e));
    for (const UnsupportedSyntaxError& e : parsed.unsupported_syntax_errors()) {
        outcome.unsupported.push_back(fmt::format("{} @{}..{}", e.message(), e.range.start().raw, e.range.end().raw));
    }
    return outcome;
}

}  // namespace yarl::parser::testing
