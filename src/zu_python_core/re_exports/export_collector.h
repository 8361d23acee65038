// The walk behind `exported_names`: every name a module binds at module level, with whether a
// stub re-exports it. Nested scopes are never entered (function and class bodies, lambdas);
// comprehensions are searched only for assignment-expression targets, which bind in the
// enclosing scope.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yarl_python_ast/tree.h"

namespace zu::core {

enum class ExportKind : uint8_t {
    Plain,
    // An import alias of a stub file not written in the re-exporting form (`import a as a`,
    // `from m import a as a`).
    StubImportNotReexported,
};

// What a star import of another module brings in. Given the statement, answers the names that
// module exports (none when it cannot be resolved); the collector records them as plain names.
class StarImportSource {
public:
    virtual std::vector<std::string> star_import_names(const yarl::ast::StmtImportFrom& stmt) = 0;

protected:
    ~StarImportSource() = default;
};

class ExportCollector {
public:
    ExportCollector(StarImportSource& star_imports, bool in_stub_file)
        : star_imports_(&star_imports), in_stub_file_(in_stub_file) {}

    void visit_stmt(yarl::ast::Stmt stmt);
    void visit_body(yarl::ast::Span<yarl::ast::Stmt> body);
    void visit_expr(yarl::ast::Expr expr);
    void visit_pattern(yarl::ast::Pattern pattern);

    // Records `name`; the last record of a name decides its kind.
    void record_export(std::string_view name, ExportKind kind);
    bool dunder_all_seen() const { return dunder_all_seen_; }

    // The exported names, sorted by bytes: every recorded name when `__all__` was bound, else
    // the plain ones that do not start with an underscore.
    std::vector<std::string> finish() const;

    // The scan entry of the shared expression walk.
    void visit_expression(yarl::ast::Expr expr) { visit_expr(expr); }

private:
    void visit_alias(const yarl::ast::Alias& alias, bool is_import);
    void visit_optional(const yarl::ast::Option<yarl::ast::Expr>& expr) {
        if (expr) visit_expr(*expr);
    }

    StarImportSource* star_imports_;
    bool in_stub_file_;
    bool dunder_all_seen_ = false;
    std::unordered_map<std::string, ExportKind> exports_;
};

// The targets of assignment expressions anywhere in a comprehension (lambdas are not entered,
// nor the value of an assignment expression), recorded as plain exports.
class WalrusFinder {
public:
    explicit WalrusFinder(ExportCollector& collector) : collector_(&collector) {}
    void walk_expr(yarl::ast::Expr expr);
    void visit_expression(yarl::ast::Expr expr) { walk_expr(expr); }

private:
    ExportCollector* collector_;
};

// Whether a name is exactly `__all__`.
inline bool is_dunder_all(std::string_view name) { return name == "__all__"; }

}  // namespace zu::core
