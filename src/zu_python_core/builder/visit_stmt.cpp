// The per-statement steps: the statement frame and its anchors, the walker's dispatch with
// the statement range, and the generic walk of a statement's children.
#include <unordered_set>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "yarl_python_ast/source_order.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/stmt_arms.h"
#include "zu_python_core/builder/syntax_checks.h"

namespace zu::core {

namespace detail_visit_stmt {

using namespace yarl::ast;

// Whether a container use found in the statement is one that tells the container's element
// type: every use of a `return` or annotated assignment; the object of a single subscript
// target (`x[k] = v`); the object of a called method (`x.m(...)`).
bool statement_keeps_container_use(Stmt stmt, NodeIndex use) {
    switch (stmt.kind()) {
        case NodeKind::StmtReturn:
        case NodeKind::StmtAnnAssign:
            return true;
        case NodeKind::StmtAssign: {
            auto* assign = stmt.as<StmtAssign>();
            if (assign->targets.size() != 1) return false;
            auto* subscript = assign->targets[0].dyn<ExprSubscript>();
            return subscript != nullptr && subscript->value.node_index() == use;
        }
        case NodeKind::StmtExpr: {
            auto* call = stmt.as<StmtExpr>()->value.dyn<ExprCall>();
            if (call == nullptr) return false;
            auto* attribute = call->func.dyn<ExprAttribute>();
            return attribute != nullptr && attribute->value.node_index() == use;
        }
        default:
            return false;
    }
}

// The first definition filed under a node ("no entry found for key" when there is none).
Definition first_definition_of(SemanticIndexBuilder& b, NodeIndex node) {
    auto found = b.definitions_by_node.find(node);
    if (found == b.definitions_by_node.end()) orvik::platform::panic("no entry found for key");
    ORVIK_ASSERT(!found->second.empty());
    return found->second.front();
}

StatementAnchor anchor_of(SemanticIndexBuilder& b, Stmt stmt) {
    switch (stmt.kind()) {
        case NodeKind::StmtFunctionDef:
        case NodeKind::StmtClassDef:
        case NodeKind::StmtTypeAlias:
            return StatementAnchor::definition(first_definition_of(b, stmt.node_index()));
        case NodeKind::StmtAssign: {
            auto* assign = stmt.as<StmtAssign>();
            if (assign->targets.size() == 1 && assign->targets[0].is<ExprName>())
                return StatementAnchor::definition(first_definition_of(b, assign->targets[0].node_index()));
            break;
        }
        case NodeKind::StmtAugAssign:
            if (stmt.as<StmtAugAssign>()->target.is<ExprName>())
                return StatementAnchor::definition(first_definition_of(b, stmt.node_index()));
            break;
        case NodeKind::StmtAnnAssign:
            if (stmt.as<StmtAnnAssign>()->target.is<ExprName>())
                return StatementAnchor::definition(first_definition_of(b, stmt.node_index()));
            break;
        case NodeKind::StmtExpr:
            return StatementAnchor::expression(
                b.add_standalone_expression(stmt.as<StmtExpr>()->value, ExpressionKind::normal()));
        default:
            break;
    }
    StatementInner inner = StatementInner::create(
        b.db(), StatementInnerData{b.file(), b.current_scope(), AstNodeRef::of(AnyNodeRef(stmt))});
    return StatementAnchor::statement(inner);
}

// Hands each child of a node to the builder's visitor of its kind; clauses and other
// non-visited nodes are walked through.
class ChildDispatch {
public:
    explicit ChildDispatch(SemanticIndexBuilder& b) : b_(b) {}

    void child(AnyNodeRef node) {
        const NodeKind k = node.kind();
        if (is_expr_kind(k)) {
            b_.visit_expr(Expr::from_node(const_cast<Node*>(node.node())));
        } else if (is_stmt_kind(k)) {
            b_.visit_stmt(Stmt::from_node(const_cast<Node*>(node.node())));
        } else if (k == NodeKind::Keyword) {
            b_.visit_keyword(*node.as<Keyword>());
        } else if (k == NodeKind::Parameters) {
            // The parameter lists that a generic walk meets (defaults stay with the arms).
            b_.visit_parameters(*node.as<Parameters>());
        } else {
            children_of(node);
        }
    }

    void children_of(AnyNodeRef node) {
        orvik::platform::grow_stack_if_needed([&] {
            for_each_source_child(node, [&](AnyNodeRef c) { child(c); });
        });
    }

private:
    SemanticIndexBuilder& b_;
};

}  // namespace detail_visit_stmt

void SemanticIndexBuilder::visit_stmt(yarl::ast::Stmt stmt) {
    using namespace detail_visit_stmt;
    statement_frames.emplace_back();
    orvik::platform::grow_stack_if_needed([&] { walk_stmt(stmt); });
    ORVIK_ASSERT(!statement_frames.empty());
    StatementFrame frame = std::move(statement_frames.back());
    statement_frames.pop_back();

    std::erase_if(frame.container_uses,
                  [&](const auto& use) { return !statement_keeps_container_use(stmt, use.second); });
    if (frame.lambdas.empty() && frame.container_uses.empty()) return;

    const StatementAnchor anchor = anchor_of(*this, stmt);
    statement_anchors.insert_or_assign(stmt.node_index(), anchor);
    for (const yarl::ast::ExprLambda* lambda : frame.lambdas)
        lambda_anchors.insert_or_assign(lambda->node_index().load(), anchor);

    std::vector<Definition> handled;
    for (const auto& [definition, use] : frame.container_uses) {
        if (std::find(handled.begin(), handled.end(), definition) != handled.end()) continue;
        handled.push_back(definition);
        auto entry = std::find_if(container_uses.begin(), container_uses.end(),
                                  [&](const auto& e) { return e.first == definition; });
        if (entry == container_uses.end()) {
            container_uses.emplace_back(definition, std::vector<ContainerUse>{});
            entry = container_uses.end() - 1;
        }
        entry->second.push_back(ContainerUse{anchor, use.raw()});
        container_use_definitions.insert_or_assign(use, definition);
    }
}

void SemanticIndexBuilder::visit_body(yarl::ast::Span<yarl::ast::Stmt> body) {
    for (yarl::ast::Stmt stmt : body) visit_stmt(stmt);
}

void SemanticIndexBuilder::walk_stmt(yarl::ast::Stmt stmt) {
    run_statement_syntax_checks(*this, stmt);
    record_statement_range(stmt.range());
    stmt_arm_for(stmt.kind())(*this, stmt);
}

void SemanticIndexBuilder::record_statement_range(yarl::TextRange range) {
    current_use_def_map().record_statement_range(range.start().raw, range.end().raw, in_type_checking_block);
}

void SemanticIndexBuilder::walk_statement_children(yarl::ast::Stmt stmt) {
    detail_visit_stmt::ChildDispatch(*this).children_of(yarl::ast::AnyNodeRef(stmt));
}

void SemanticIndexBuilder::walk_children_of(yarl::ast::AnyNodeRef node) {
    detail_visit_stmt::ChildDispatch(*this).children_of(node);
}

}  // namespace zu::core
