// The table from statement kind to arm. One slot per statement kind, in the order of the
// syntax tree's statement kinds; a slot holds the default arm until its kind has an arm file.
#include <array>

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

namespace detail_stmt_arm_table {

using yarl::ast::NodeKind;

constexpr size_t kFirst = static_cast<size_t>(NodeKind::StmtFunctionDef);
constexpr size_t kCount = static_cast<size_t>(NodeKind::StmtIpyEscapeCommand) - kFirst + 1;

struct Slot {
    NodeKind kind;
    StmtArm arm;
};

// Every statement kind, in order; the constructor below checks the order.
constexpr std::array<Slot, kCount> kSlots{{
    {NodeKind::StmtFunctionDef, walk_function_def},
    {NodeKind::StmtClassDef, walk_class_def},
    {NodeKind::StmtReturn, walk_return},
    {NodeKind::StmtDelete, walk_delete},
    {NodeKind::StmtTypeAlias, walk_type_alias},
    {NodeKind::StmtAssign, walk_assign},
    {NodeKind::StmtAugAssign, walk_aug_assign},
    {NodeKind::StmtAnnAssign, walk_ann_assign},
    {NodeKind::StmtFor, walk_for},
    {NodeKind::StmtWhile, walk_while},
    {NodeKind::StmtIf, walk_if},
    {NodeKind::StmtWith, walk_with},
    {NodeKind::StmtMatch, walk_match},
    {NodeKind::StmtRaise, walk_raise},
    {NodeKind::StmtTry, walk_try},
    {NodeKind::StmtAssert, walk_assert},
    {NodeKind::StmtImport, walk_import},
    {NodeKind::StmtImportFrom, walk_import_from},
    {NodeKind::StmtGlobal, walk_global},
    {NodeKind::StmtNonlocal, walk_nonlocal},
    {NodeKind::StmtExpr, walk_expr_stmt},
    {NodeKind::StmtPass, walk_statement_children_arm},
    {NodeKind::StmtBreak, walk_break},
    {NodeKind::StmtContinue, walk_continue},
    {NodeKind::StmtIpyEscapeCommand, walk_statement_children_arm},
}};

constexpr bool slots_in_kind_order() {
    for (size_t i = 0; i < kCount; ++i)
        if (static_cast<size_t>(kSlots[i].kind) != kFirst + i) return false;
    return true;
}
static_assert(slots_in_kind_order(), "one slot per statement kind, in kind order");

}  // namespace detail_stmt_arm_table

StmtArm stmt_arm_for(yarl::ast::NodeKind kind) {
    using namespace detail_stmt_arm_table;
    const size_t k = static_cast<size_t>(kind);
    ORVIK_ASSERT(k >= kFirst && k < kFirst + kCount);
    return kSlots[k - kFirst].arm;
}

void walk_statement_children_arm(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    builder.walk_statement_children(stmt);
}

}  // namespace zu::core
