// Assignment targets: the assignment under way while a target expression is visited, so that
// every stored place the expression visitor meets gets the definition that assignment calls
// for, and the walk of one target (a place, or a list or tuple display that destructures its
// value through one `Unpack`).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "yarl_python_ast/generated/nodes.h"
#include "zu_python_core/definition/definition.h"
#include "zu_python_core/expression/expression.h"
#include "zu_python_core/lib/ids.h"
#include "zu_python_core/place/place_expr.h"
#include "zu_python_core/unpack/unpack.h"

namespace zu::core {

class SemanticIndexBuilder;

enum class AssignmentContextKind : uint8_t {
    Assign = 0,
    AnnAssign = 1,
    AugAssign = 2,
    For = 3,
    Named = 4,
    Comprehension = 5,
    WithItem = 6,
};

// One entry of the builder's `current_assignments`.
struct AssignmentContext {
    AssignmentContextKind kind = AssignmentContextKind::Assign;
    // The node of the assignment: the `StmtAssign`, `StmtAnnAssign`, `StmtAugAssign` or `StmtFor`,
    // the `ExprNamed`, the `Comprehension` clause or the `WithItem`.
    const yarl::ast::Node* node = nullptr;
    // Who owns the assigned value of a plain assignment: the statement, or the one definition
    // of a single plain-name target.
    AssignmentOwner owner = AssignmentOwner::Statement;
    bool is_async = false;  // a `with` item of an `async with`
    bool first = false;     // the first clause of its comprehension
    std::optional<Unpack> unpack;
    UnpackPosition unpack_position = UnpackPosition::First;
    // An annotated assignment's definition made before its target is visited.
    std::optional<Definition> pending;

    static AssignmentContext named(const yarl::ast::ExprNamed& named) {
        AssignmentContext context;
        context.kind = AssignmentContextKind::Named;
        context.node = &named;
        return context;
    }
    bool is_aug_assign() const { return kind == AssignmentContextKind::AugAssign; }
    // After the first place of a destructuring target is recorded, the later ones are `Other`.
    void mark_unpack_position_other() { unpack_position = UnpackPosition::Other; }
};

// The construct that binds through a target.
enum class UnpackableKind : uint8_t { Assign = 0, For = 1, WithItem = 2, Comprehension = 3 };
struct Unpackable {
    UnpackableKind kind = UnpackableKind::Assign;
    // The `StmtAssign`, the `StmtFor`, the `WithItem` or the `Comprehension`.
    const yarl::ast::Node* node = nullptr;
    // `is_async` of the `with` statement, or whether this is the comprehension's first clause.
    bool flag = false;

    static Unpackable comprehension(const yarl::ast::Comprehension& clause, bool first) {
        return Unpackable{UnpackableKind::Comprehension, &clause, first};
    }
};

// Creates the definition of a stored `place` met at `target` that the innermost entry of
// `current_assignments` calls for; nothing without one. Called by the expression visitor.
void add_current_assignment_definition(SemanticIndexBuilder& builder, ScopedPlaceId place, yarl::ast::Expr target);

// Visits one target of an assignment-like construct whose value has the standalone expression
// `value`: a place under an assignment context, a list or tuple display through a new `Unpack`,
// anything else without a context (it then defines nothing).
void add_unpackable_assignment(SemanticIndexBuilder& builder, const Unpackable& unpackable, yarl::ast::Expr target,
                               Expression value);

// Appends the places an assignment target binds, in source order: names, and attribute and
// subscript places (starred targets unwrapped, list and tuple displays entered).
void collect_target_places(std::vector<PlaceExpr>& places, yarl::ast::Expr target);

}  // namespace zu::core
