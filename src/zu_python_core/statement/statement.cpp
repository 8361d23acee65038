#include "zu_python_core/statement/statement.h"

namespace zu::core {

void debug(yarl::ast::DebugWriter& w, const StatementAnchor& anchor) {
    switch (anchor.tag) {
        case StatementAnchor::Tag::Expression:
            w.begin_tuple("Expression");
            w.item();
            yarl::query::debug_value(w, *anchor.as_expression());
            break;
        case StatementAnchor::Tag::Definition:
            w.begin_tuple("Definition");
            w.item();
            debug(w, *anchor.as_definition());
            break;
        case StatementAnchor::Tag::Statement:
            w.begin_tuple("Statement");
            w.item();
            yarl::query::debug_value(w, *anchor.as_statement());
            break;
    }
    w.end_tuple();
}

}  // namespace zu::core
