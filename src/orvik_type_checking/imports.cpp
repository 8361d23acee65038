#include "orvik_type_checking/imports.h"

#include <algorithm>

#include "yarl_python_parser/parse.h"

namespace orvik::type_checking {

namespace {

namespace ast = yarl::ast;

struct Collector {
    ImportScan out;

    void add_module(std::string_view dotted, yarl::TextRange range) {
        const std::string top(dotted.substr(0, dotted.find('.')));
        const bool known = std::any_of(out.modules.begin(), out.modules.end(), [&](const auto& m) { return m.first == top; });
        if (!known) out.modules.emplace_back(top, range);
    }

    void aliases(ast::Span<ast::Alias> names) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) out.text += ", ";
            out.text += names[i].name.id.as_str();
            if (names[i].asname) {
                out.text += " as ";
                out.text += names[i].asname->id.as_str();
            }
        }
    }

    void body(ast::Span<ast::Stmt> statements) {
        for (const ast::Stmt& stmt : statements) statement(stmt);
    }

    void statement(const ast::Stmt& stmt) {
        if (auto* i = stmt.dyn<ast::StmtImport>()) {
            out.text += "import ";
            aliases(i->names);
            out.text += "\n";
            for (const ast::Alias& a : i->names) add_module(a.name.id.as_str(), i->range());
        } else if (auto* i = stmt.dyn<ast::StmtImportFrom>()) {
            if (i->level != 0 || !i->module || i->module->id.as_str() == "__future__") return;
            out.text += "from ";
            out.text += i->module->id.as_str();
            out.text += " import ";
            aliases(i->names);
            out.text += "\n";
            add_module(i->module->id.as_str(), i->range());
        } else if (auto* s = stmt.dyn<ast::StmtFor>()) {
            body(s->body);
            body(s->orelse);
        } else if (auto* s = stmt.dyn<ast::StmtWhile>()) {
            body(s->body);
            body(s->orelse);
        } else if (auto* s = stmt.dyn<ast::StmtIf>()) {
            body(s->body);
            for (const ast::ElifElseClause& clause : s->elif_else_clauses) body(clause.body);
        } else if (auto* s = stmt.dyn<ast::StmtWith>()) {
            body(s->body);
        } else if (auto* s = stmt.dyn<ast::StmtMatch>()) {
            for (const ast::MatchCase& c : s->cases) body(c.body);
        } else if (auto* s = stmt.dyn<ast::StmtTry>()) {
            body(s->body);
            for (const ast::ExceptHandler& h : s->handlers) {
                if (auto* handler = h.dyn<ast::ExceptHandlerExceptHandler>()) body(handler->body);
            }
            body(s->orelse);
            body(s->finalbody);
        }
    }
};

}  // namespace

ImportScan collect_imports(std::string_view source) {
    auto parsed = yarl::parser::parse_module(source);
    if (!parsed) return {};
    Collector c;
    c.body(parsed->syntax().body);
    return std::move(c.out);
}

}  // namespace orvik::type_checking
