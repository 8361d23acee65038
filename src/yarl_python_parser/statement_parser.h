// The statement half of the grammar: statement dispatch and bodies, every simple and compound
// statement, parameter and type parameter lists, and match patterns. A `StatementParser` is a
// view of the parser for the duration of one rule; it owns no state of its own.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "yarl_python_parser/parser.h"

namespace yarl::parser {

enum class SequenceBrackets : uint8_t { None, List, Tuple };
enum class ImportStyle : uint8_t { Plain, From };

class StatementParser {
public:
    explicit StatementParser(Parser& parser) : p(parser) {}

    // ---- Statements (statement.cpp) ----

    ast::Stmt statement();
    void block_statements();
    // The body after a compound statement's colon: the statements on the header's line, or an
    // indented block.
    ast::Span<ast::Stmt> suite(Clause clause);
    ast::Stmt simple_statement();

    // ---- Type parameters (type_params.cpp) ----

    ast::Option<ast::Box<ast::TypeParams>> type_params();

    // ---- Patterns (pattern.cpp) ----

    // A closed pattern: no top-level `|` or `as`.
    ast::Pattern closed_pattern(bool allow_star);
    // A closed pattern with `|` alternatives and an `as` name.
    ast::Pattern or_as_pattern(bool allow_star);
    // The rest of a sequence pattern after its first element.
    ast::PatternMatchSequence* sequence_pattern_tail(ast::Pattern first, TextSize start, SequenceBrackets brackets);
    // The name after `as` or `**`; "_" is reported and kept.
    ast::Identifier capture_name();
    // The expression a pattern stands for, for recovery.
    ast::Expr pattern_to_expression(ast::Pattern pattern);

private:
    // statement.cpp
    ast::Stmt decorated(TextSize start);
    ast::Stmt async_prefixed(TextSize start);
    ast::StmtFunctionDef* function_def(ast::Span<ast::Decorator> decorators, TextSize start);
    ast::StmtClassDef* class_def(ast::Span<ast::Decorator> decorators, TextSize start);
    ast::StmtIf* if_statement(TextSize start);
    ast::ElifElseClause elif_else_clause(bool is_else);
    ast::StmtWhile* while_statement(TextSize start);
    ast::StmtFor* for_statement(TextSize start);
    ast::StmtTry* try_statement(TextSize start);
    std::pair<ast::ExceptHandlerExceptHandler*, bool> except_clause();
    std::optional<ast::Stmt> match_statement(TextSize start);
    void bump_match_keyword();
    ast::Expr match_subject();
    ast::Span<ast::MatchCase> match_body();
    ast::StmtWith* with_statement(TextSize start);
    ast::Span<ast::WithItem> with_items();
    std::pair<ast::WithItem, bool> with_item(bool in_parentheses);
    ast::Span<ast::WithItem> with_item_list(RecoveryContextKind kind, bool in_parentheses);

    ast::Stmt expression_statement();
    ast::Stmt return_statement();
    ast::Stmt raise_statement();
    ast::Stmt assert_statement();
    ast::Stmt delete_statement();
    ast::Stmt global_statement(bool global);
    ast::Stmt type_alias_statement();
    ast::Stmt escape_command_statement();
    ast::StmtImport* import_statement(TextSize start, bool is_lazy);
    ast::StmtImportFrom* from_import_statement(TextSize start, bool is_lazy);
    ast::Alias import_alias(ImportStyle style);
    ast::Identifier dotted_name();
    void validate_delete_target(ast::Expr expr);
    void help_end_escape_value(ast::Expr expr, std::string& text);
    // One unsupported-syntax record per starred element of an unparenthesized tuple, when the
    // target version is below `since`.
    void check_tuple_unpacking(ast::Expr expr, UnsupportedSyntaxKind kind, ast::PythonVersion since,
                               uint8_t sub_kind = 0);
    void expect_colon() { p.expect(TokenKind::Colon); }

    // type_params.cpp
    ast::TypeParam type_param();
    ast::Option<ast::Expr> type_param_default(bool starred);

    // pattern.cpp
    ast::Pattern closed_pattern_base(bool allow_star);
    ast::Pattern mapping_pattern();
    ast::Pattern class_pattern(ast::Pattern cls);
    ast::Pattern complex_literal_pattern(ast::Pattern left);
    ast::ExprNumberLiteral* number_literal();

    Parser& p;
};

}  // namespace yarl::parser
