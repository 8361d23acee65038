#include "zu_python_core/builder/assignment_targets.h"

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/condition_aliases.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/symbol/symbol.h"

namespace zu::core {

namespace detail_assignment_targets {

namespace ast = yarl::ast;

UnpackSlot unpack_slot(const AssignmentContext& context) {
    if (!context.unpack) return std::nullopt;
    return std::make_pair(context.unpack_position, *context.unpack);
}

bool is_comprehension_scope(NodeScopeKind kind) {
    return kind == NodeScopeKind::ListComp || kind == NodeScopeKind::SetComp || kind == NodeScopeKind::DictComp ||
           kind == NodeScopeKind::Generator;
}

// An assignment expression in a comprehension binds in the nearest enclosing function or
// module scope: the comprehension's symbol is marked global (module, or a function that
// declares the name global) or nonlocal (the function's symbol is bound), and closing the
// comprehension turns the mark into a pending nested declaration.
void apply_comprehension_rule(SemanticIndexBuilder& b, ScopedPlaceId place, const ast::ExprNamed& named) {
    if (!place.is_symbol()) return;
    if (!is_comprehension_scope(b.scope(b.current_scope()).node_kind())) return;
    for (const yarl::parser::SemanticSyntaxError& error : b.semantic_syntax_errors) {
        auto tag = error.kind.tag();
        if ((tag == yarl::parser::SemanticSyntaxErrorTag::WalrusInComprehensionIterable ||
             tag == yarl::parser::SemanticSyntaxErrorTag::WalrusRebindsComprehensionVariable) &&
            error.range.contains_range(named.range())) {
            return;
        }
    }
    const ScopeInfo* enclosing = nullptr;
    for (auto it = b.scope_stack.rbegin(); it != b.scope_stack.rend(); ++it) {
        if (!is_comprehension_scope(b.scope(it->file_scope_id).node_kind())) {
            enclosing = &*it;
            break;
        }
    }
    if (enclosing == nullptr) return;
    NodeScopeKind kind = b.scope(enclosing->file_scope_id).node_kind();
    if (kind == NodeScopeKind::Class || is_annotation_scope(kind)) return;
    std::string_view name = b.current_place_table().symbol(place.as_symbol()).name.as_str();
    PlaceTableBuilder& outer_table = b.place_table_of(enclosing->file_scope_id);
    std::optional<ScopedSymbolId> outer = outer_table.symbol_id_by_name(name);
    bool global = kind == NodeScopeKind::Module || (outer && outer_table.symbol(*outer).is_marked_global());
    Symbol& target = b.current_place_table().symbol_mut(place.as_symbol());
    if (global) {
        target.flags |= SymbolFlags::MARKED_GLOBAL;
    } else {
        auto [id, added] = outer_table.add_symbol(Symbol{CompactName(name), 0});
        if (added) b.use_def_map_of(enclosing->file_scope_id).add_place(PlaceKind::Symbol);
        Symbol& symbol = outer_table.symbol_mut(id);
        if (!symbol.is_bound() && !symbol.is_marked_nonlocal()) {
            if (symbol.is_used()) symbol.flags |= SymbolFlags::REASSIGNED;
            symbol.flags |= SymbolFlags::BOUND;
        }
        b.current_place_table().symbol_mut(place.as_symbol()).flags |= SymbolFlags::MARKED_NONLOCAL;
    }
    b.current_scope_info().declared_names[std::string(name)] = named.range();
}

bool is_place_target(ast::Expr target) {
    return target.is<ast::ExprAttribute>() || target.is<ast::ExprSubscript>() || target.is<ast::ExprStarred>() ||
           target.is<ast::ExprName>();
}

void visit_under(SemanticIndexBuilder& b, AssignmentContext context, ast::Expr target) {
    b.current_assignments.push_back(std::move(context));
    b.visit_expr(target);
    if (!b.current_assignments.empty()) b.current_assignments.pop_back();
}

}  // namespace detail_assignment_targets

void add_current_assignment_definition(SemanticIndexBuilder& builder, ScopedPlaceId place, yarl::ast::Expr target) {
    namespace ast = yarl::ast;
    if (builder.current_assignments.empty()) return;
    const AssignmentContext context = builder.current_assignments.back();
    switch (context.kind) {
        case AssignmentContextKind::Assign: {
            const auto* assign = static_cast<const ast::StmtAssign*>(context.node);
            // Least form: the member places named by the keys of an assigned dict display get no
            // definitions of their own.
            builder.add_definition(place, DefinitionNodeRef{AssignmentSite{context.unpack, assign->value, target, context.owner}});
            return;
        }
        case AssignmentContextKind::AnnAssign: {
            const auto* assign = static_cast<const ast::StmtAnnAssign*>(context.node);
            builder.add_standalone_expression(assign->annotation, ExpressionKind::type_expression());
            if (context.pending) {
                builder.record_pending_binding(place, *context.pending);
            } else {
                // This kind is created unrecorded; it is recorded here by its category.
                builder.record_definition(place, builder.add_definition(place, DefinitionNodeRef{AnnotatedAssignmentSite{assign}}));
            }
            return;
        }
        case AssignmentContextKind::AugAssign:
            builder.add_definition(place, DefinitionNodeRef{AugmentedAssignmentSite{static_cast<const ast::StmtAugAssign*>(context.node)}});
            return;
        case AssignmentContextKind::For:
            builder.add_definition(place, DefinitionNodeRef{ForSite{static_cast<const ast::StmtFor*>(context.node), target,
                                                                    detail_assignment_targets::unpack_slot(context)}});
            return;
        case AssignmentContextKind::Named: {
            const auto* named = static_cast<const ast::ExprNamed*>(context.node);
            detail_assignment_targets::apply_comprehension_rule(builder, place, *named);
            builder.add_definition(place, DefinitionNodeRef{NamedExpressionSite{named}});
            return;
        }
        case AssignmentContextKind::Comprehension:
            builder.add_definition(place, DefinitionNodeRef{ComprehensionSite{static_cast<const ast::Comprehension*>(context.node),
                                                                              target, context.first,
                                                                              detail_assignment_targets::unpack_slot(context)}});
            return;
        case AssignmentContextKind::WithItem:
            builder.add_definition(place, DefinitionNodeRef{WithItemSite{static_cast<const ast::WithItem*>(context.node), target,
                                                                         context.is_async,
                                                                         detail_assignment_targets::unpack_slot(context)}});
            return;
    }
}

void add_unpackable_assignment(SemanticIndexBuilder& builder, const Unpackable& unpackable, yarl::ast::Expr target,
                               Expression value) {
    namespace ast = yarl::ast;
    bool destructuring = target.is<ast::ExprList>() || target.is<ast::ExprTuple>();
    if (!destructuring && !detail_assignment_targets::is_place_target(target)) {
        builder.visit_expr(target);
        return;
    }
    if (destructuring) record_possible_exception(builder);
    AssignmentContext context;
    switch (unpackable.kind) {
        case UnpackableKind::Assign:
            context.kind = AssignmentContextKind::Assign;
            context.owner = AssignmentOwner::Statement;
            break;
        case UnpackableKind::For: context.kind = AssignmentContextKind::For; break;
        case UnpackableKind::WithItem:
            context.kind = AssignmentContextKind::WithItem;
            context.is_async = unpackable.flag;
            break;
        case UnpackableKind::Comprehension:
            context.kind = AssignmentContextKind::Comprehension;
            context.first = unpackable.flag;
            break;
    }
    context.node = unpackable.node;
    if (destructuring) {
        FileScopeId target_scope = builder.current_scope();
        FileScopeId value_scope = target_scope;
        UnpackKind kind = UnpackKind::assign();
        switch (unpackable.kind) {
            case UnpackableKind::Assign: break;
            case UnpackableKind::For:
                kind = UnpackKind::iterable(static_cast<const ast::StmtFor*>(unpackable.node)->is_async ? UnpackMode::Async
                                                                                                          : UnpackMode::Sync);
                break;
            case UnpackableKind::WithItem:
                kind = UnpackKind::context_manager(unpackable.flag ? UnpackMode::Async : UnpackMode::Sync);
                break;
            case UnpackableKind::Comprehension:
                if (unpackable.flag) {
                    if (builder.scope_stack.size() < 2) orvik::platform::panic("The comprehension scope must have a parent scope");
                    value_scope = builder.scope_stack[builder.scope_stack.size() - 2].file_scope_id;
                }
                kind = UnpackKind::iterable(static_cast<const ast::Comprehension*>(unpackable.node)->is_async ? UnpackMode::Async
                                                                                                               : UnpackMode::Sync);
                break;
        }
        AstNodeRef target_ref = AstNodeRef::of(target.node());
        Unpack unpack = Unpack::create(builder.db(), UnpackData{builder.file(), value_scope, target_scope, target_ref,
                                                                UnpackValue{kind, value}});
        builder.unpacks.insert_or_assign(target_ref.node_index(), unpack);
        context.unpack = unpack;
    }
    detail_assignment_targets::visit_under(builder, std::move(context), target);
}

void collect_target_places(std::vector<PlaceExpr>& places, yarl::ast::Expr target) {
    namespace ast = yarl::ast;
    while (const auto* starred = target.dyn<ast::ExprStarred>()) target = starred->value;
    switch (target.kind()) {
        case ast::NodeKind::ExprName: {
            PlaceExpr place;
            place.text = CompactName(target.as<ast::ExprName>()->id.as_str());
            places.push_back(std::move(place));
            return;
        }
        case ast::NodeKind::ExprList:
            for (ast::Expr e : target.as<ast::ExprList>()->elts) collect_target_places(places, e);
            return;
        case ast::NodeKind::ExprTuple:
            for (ast::Expr e : target.as<ast::ExprTuple>()->elts) collect_target_places(places, e);
            return;
        case ast::NodeKind::ExprAttribute:
        case ast::NodeKind::ExprSubscript:
            if (std::optional<PlaceExpr> place = PlaceExpr::try_from_expr(target)) places.push_back(std::move(*place));
            return;
        default: return;
    }
}

}  // namespace zu::core
