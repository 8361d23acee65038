// Statements. For now only expression statements and `pass`, each ended by a newline, `;` or
// the end of the file: enough for module parses of expressions; the statement grammar
// replaces this file.
#include "yarl_python_parser/parser.h"

namespace yarl::parser {

using K = TokenKind;

ast::Stmt Parser::parse_statement() {
    const TextSize start = current_token_start();
    ast::Stmt statement;
    if (at(K::Pass)) {
        bump(K::Pass);
        statement = make<ast::StmtPass>(node_range(start));
    } else {
        Expr value = parse_expression_list(ExprParseFlags::STAR_OK | ExprParseFlags::YIELD_OK).expr;
        statement = make<ast::StmtExpr>(node_range(start), value);
    }
    if (!eat(K::Newline) && !eat(K::Semi) && !at(K::EndOfFile)) {
        add_error(ParseErrorTag::SimpleStatementsOnSameLine, current_token_range());
    }
    return statement;
}

void Parser::parse_block_statements() {
    parse_list(RecoveryContextKind::BlockStatements, [&] { pending_stmts.push_back(parse_statement()); });
}

}  // namespace yarl::parser
