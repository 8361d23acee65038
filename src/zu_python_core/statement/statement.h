// `StatementInner`: the tracked record of one visited statement, and the 12-byte value the
// index keeps per statement (a word and the record).
#pragma once

#include <cstdint>

#include "yarl_query/yarl_query.h"
#include "zu_python_core/lib/ast_node_ref.h"
#include "zu_python_core/scope/scope.h"

namespace zu::core {

struct StatementInnerData {
    ProgramFile program_file;
    FileScopeId file_scope;
    AstNodeRef node_ref;
    bool operator==(const StatementInnerData&) const = default;
    auto identity() const { return std::tuple(program_file, file_scope, node_ref); }
};
YARL_TRACKED(StatementInner, StatementInnerData, "StatementInner", program_file, file_scope, node_ref);

// What the index keeps per recorded statement.
struct StatementRecord {
    uint32_t word = 0;
    StatementInner inner;
    bool operator==(const StatementRecord&) const = default;
};

}  // namespace zu::core

#include "zu_python_core/definition/definition.h"
#include "zu_python_core/expression/expression.h"

namespace zu::core {

// The record through which inference reaches a statement as a whole: its standalone
// expression, its definition, or a statement record made for the purpose.
struct StatementAnchor {
    enum class Tag : uint8_t { Expression = 0, Definition = 1, Statement = 2 };
    Tag tag = Tag::Statement;
    yarl::query::Id id;

    static StatementAnchor expression(Expression e) { return {Tag::Expression, e.id()}; }
    static StatementAnchor definition(Definition d) { return {Tag::Definition, d.id()}; }
    static StatementAnchor statement(StatementInner s) { return {Tag::Statement, s.id()}; }
    std::optional<Expression> as_expression() const {
        return tag == Tag::Expression ? std::optional(Expression::from_id(id)) : std::nullopt;
    }
    std::optional<Definition> as_definition() const {
        return tag == Tag::Definition ? std::optional(Definition::from_id(id)) : std::nullopt;
    }
    std::optional<StatementInner> as_statement() const {
        return tag == Tag::Statement ? std::optional(StatementInner::from_id(id)) : std::nullopt;
    }
    bool operator==(const StatementAnchor&) const = default;
};
void debug(yarl::ast::DebugWriter& w, const StatementAnchor& anchor);

// A use of a fresh container in a statement.
struct ContainerUse {
    StatementAnchor anchor;
    uint32_t use_node = 0;  // the raw `NodeIndex` of the use
    bool operator==(const ContainerUse&) const = default;
};

}  // namespace zu::core
