// Small services of the builder: scope questions, the error sink, standalone expressions, the
// annotation and keyword visitors, conditions, and the function and class body steps.
#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace detail_services {

using namespace yarl::ast;

bool is_function_like(NodeScopeKind k) { return k == NodeScopeKind::Function; }

bool ends_method_search(NodeScopeKind k) { return k == NodeScopeKind::Lambda || k == NodeScopeKind::TypeAlias; }

}  // namespace detail_services

std::optional<FileScopeId> SemanticIndexBuilder::current_method_scope() const {
    using namespace detail_services;
    for (size_t i = scope_stack.size(); i > 0; --i) {
        const FileScopeId s = scope_stack[i - 1].file_scope_id;
        const Scope& sc = scopes_[s.index()];
        if (ends_method_search(sc.node_kind())) return std::nullopt;
        if (!is_function_like(sc.node_kind())) continue;
        // A method: its parent is a class, directly or through its type-parameter scope.
        FileScopeId parent = sc.parent;
        if (parent && scopes_[parent.index()].node_kind() == NodeScopeKind::FunctionTypeParams)
            parent = scopes_[parent.index()].parent;
        if (parent && scopes_[parent.index()].node_kind() == NodeScopeKind::Class) return s;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<Definition> SemanticIndexBuilder::definitions_at_use(ScopedUseId use) {
    std::vector<Definition> definitions;
    const UseDefMapBuilder& map = current_use_def_map();
    for (const LiveBinding& binding : map.bindings_by_use.at(use.index()).live_bindings) {
        if (binding.position() == ScopedDefinitionId::UNBOUND) continue;
        const DefinitionSlot& slot = map.all_definitions.at(binding.position());
        if (slot.definition) definitions.push_back(*slot.definition);
    }
    return definitions;
}

std::optional<Definition> SemanticIndexBuilder::single_reaching_binding(yarl::ast::NodeIndex use) {
    const auto& uses = use_maps_.at(current_scope().index());
    auto found = uses.find(use);
    if (found == uses.end()) return std::nullopt;
    const std::vector<Definition> definitions = definitions_at_use(found->second);
    if (definitions.size() != 1) return std::nullopt;
    return definitions.front();
}

std::optional<Definition> SemanticIndexBuilder::collection_literal_binding(yarl::ast::NodeIndex use) {
    std::optional<Definition> d = single_reaching_binding(use);
    if (!d) return std::nullopt;
    const auto* assignment = d->kind(db_).get_if<DefinitionKindTag::Assignment>();
    if (assignment == nullptr) return std::nullopt;
    const yarl::ast::AnyNodeRef value = assignment->value.any(module_);
    if (!yarl::ast::is_expr_kind(value.kind()))
        orvik::platform::panic("AST indices should never change within the same revision");
    const auto k = value.kind();
    if (k == yarl::ast::NodeKind::ExprDict || k == yarl::ast::NodeKind::ExprSet || k == yarl::ast::NodeKind::ExprList) return d;
    return std::nullopt;
}

bool SemanticIndexBuilder::is_current_function_parameter(std::string_view name) {
    const Scope& sc = scopes_[current_scope().index()];
    if (sc.node_kind() != NodeScopeKind::Function) return false;
    const yarl::ast::AnyNodeRef node = module_.node_by_index(yarl::ast::NodeIndex::from_ordinal(sc.node.node_index - 1)).node();
    const auto* function = node.dyn<yarl::ast::StmtFunctionDef>();
    if (function == nullptr) orvik::platform::panic("AST indices should never change within the same revision");
    const yarl::ast::Parameters& p = *function->parameters.get();
    for (const auto& q : p.posonlyargs)
        if (q.parameter.name.id == name) return true;
    for (const auto& q : p.args)
        if (q.parameter.name.id == name) return true;
    if (p.vararg && p.vararg->name.id == name) return true;
    for (const auto& q : p.kwonlyargs)
        if (q.parameter.name.id == name) return true;
    return p.kwarg && p.kwarg->name.id == name;
}

bool SemanticIndexBuilder::in_sync_comprehension() {
    for (size_t i = scope_stack.size(); i > 0; --i) {
        const Scope& sc = scopes_[scope_stack[i - 1].file_scope_id.index()];
        const NodeScopeKind k = sc.node_kind();
        if (k != NodeScopeKind::ListComp && k != NodeScopeKind::SetComp && k != NodeScopeKind::DictComp) continue;
        const yarl::ast::AnyNodeRef node = module_.node_by_index(yarl::ast::NodeIndex::from_ordinal(sc.node.node_index - 1)).node();
        yarl::ast::Span<yarl::ast::Comprehension> generators;
        if (auto* l = node.dyn<yarl::ast::ExprListComp>()) {
            generators = l->generators;
        } else if (auto* s = node.dyn<yarl::ast::ExprSetComp>()) {
            generators = s->generators;
        } else if (auto* d = node.dyn<yarl::ast::ExprDictComp>()) {
            generators = d->generators;
        } else {
            orvik::platform::panic("AST indices should never change within the same revision");
        }
        bool any_async = false;
        for (const auto& g : generators) any_async |= g.is_async;
        if (!any_async) return true;
    }
    return false;
}

void SemanticIndexBuilder::report_error(yarl::parser::SemanticSyntaxError error) {
    using yarl::parser::SemanticSyntaxErrorTag;
    using yarl::parser::YieldKeyword;
    // A top-level `await` is the notebook form: never an error of the index.
    if (error.kind.tag() == SemanticSyntaxErrorTag::YieldOutsideFunction &&
        error.kind.detail() == static_cast<uint8_t>(YieldKeyword::Await))
        return;
    if (!db_.is_file_reported(program_file_file(db_, file_))) return;
    semantic_syntax_errors.push_back(std::move(error));
}

Expression SemanticIndexBuilder::add_standalone_expression(yarl::ast::Expr expr, ExpressionKind kind,
                                                           const yarl::ast::Stmt* assigned_to) {
    std::optional<AstNodeRef> target;
    if (assigned_to != nullptr) target = AstNodeRef::of(yarl::ast::AnyNodeRef(*assigned_to));
    const Expression e = Expression::create(db_, ExpressionData{current_scope_id(), AstNodeRef::of(yarl::ast::AnyNodeRef(expr)),
                                                                 target, kind});
    standalone_expressions.insert_or_assign(expr.node_index().raw(), e);
    return e;
}

void SemanticIndexBuilder::visit_condition(yarl::ast::Expr test, PredicateContext context) {
    const FileScopeId remembered = condition_scope_;
    const FileScopeId c = current_scope();
    condition_scope_ = c;
    if (c != remembered) current_use_def_map().condition_roots.push_back(test.node_index().raw());
    visit_expr(test, context);
    condition_scope_ = remembered;
}

void SemanticIndexBuilder::visit_annotation(yarl::ast::Expr annotation) {
    annotation_nodes.push_back(annotation.node_index());
    visit_expr(annotation);
}

void SemanticIndexBuilder::visit_parameters(const yarl::ast::Parameters& parameters) {
    for (const auto& p : parameters.posonlyargs)
        if (p.parameter.annotation) visit_annotation(*p.parameter.annotation);
    for (const auto& p : parameters.args)
        if (p.parameter.annotation) visit_annotation(*p.parameter.annotation);
    if (parameters.vararg && parameters.vararg->annotation) visit_annotation(*parameters.vararg->annotation);
    for (const auto& p : parameters.kwonlyargs)
        if (p.parameter.annotation) visit_annotation(*p.parameter.annotation);
    if (parameters.kwarg && parameters.kwarg->annotation) visit_annotation(*parameters.kwarg->annotation);
}

void SemanticIndexBuilder::visit_keyword(const yarl::ast::Keyword& keyword) {
    using namespace yarl::ast;
    visit_expr(keyword.value);
    if (keyword.arg) return;
    // `**mapping`: a use of the mapping's place and of every member place below it, with a
    // copy of their live bindings here.
    std::optional<ScopedPlaceId> place;
    Expr value = keyword.value;
    if (auto* named = value.dyn<ExprNamed>(); named != nullptr && named->target.is<ExprName>()) value = named->target;
    if (std::optional<PlaceExpr> p = PlaceExpr::try_from_expr(value)) {
        if (p->is_name() || p->to_member()) place = current_place_table().place_id(*p);
    }
    const ScopedUseId use = allocate_use_id(keyword.node_index().load());
    UseDefMapBuilder& map = current_use_def_map();
    if (place) {
        PlaceSet places{*place};
        for (ScopedMemberId member : current_place_table().members_below(*place)) places.push_back(ScopedPlaceId::member(member));
        map.retain_bindings(use.raw(), places);
        // Their definitions count as used where the mapping is unpacked.
        for (ScopedPlaceId p : places)
            for (const LiveBinding& live : map.live_bindings(p).live_bindings) {
                DefinitionSlot& slot = map.all_definitions.at(live.position());
                if (slot.state == DefinitionState::Defined) slot.state = DefinitionState::DefinedAndUsed;
            }
    }
    map.record_bindings_for_use(PlaceBindings{});
}

std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> SemanticIndexBuilder::visit_function_signature_and_body(
    const yarl::ast::StmtFunctionDef& function) {
    using namespace yarl::ast;
    const Parameters& parameters = *function.parameters.get();
    visit_parameters(parameters);
    if (function.returns) visit_annotation(*function.returns);
    push_scope(NodeScopeRef{NodeScopeKind::Function, &function});
    auto add = [&](const Parameter& parameter, ParameterSite site) {
        const ScopedSymbolId symbol = add_symbol(parameter.name.id.as_str());
        current_place_table().symbol_mut(symbol).flags |= SymbolFlags::PARAMETER;
        add_definition(ScopedPlaceId::symbol(symbol), DefinitionNodeRef{site});
    };
    for (const auto& p : parameters.posonlyargs) add(p.parameter, ParameterSite{ParameterNodeKind::Tag::Parameter, &p, nullptr});
    for (const auto& p : parameters.args) add(p.parameter, ParameterSite{ParameterNodeKind::Tag::Parameter, &p, nullptr});
    for (const auto& p : parameters.kwonlyargs) add(p.parameter, ParameterSite{ParameterNodeKind::Tag::Parameter, &p, nullptr});
    if (parameters.vararg)
        add(*parameters.vararg.get(),
            ParameterSite{ParameterNodeKind::Tag::VariadicPositionalParameter, nullptr, parameters.vararg.get()});
    if (parameters.kwarg)
        add(*parameters.kwarg.get(), ParameterSite{ParameterNodeKind::Tag::VariadicKeywordParameter, nullptr, parameters.kwarg.get()});

    const std::optional<std::string_view> saved = current_first_parameter_name;
    current_first_parameter_name.reset();
    for (Span<ParameterWithDefault> list : {parameters.posonlyargs, parameters.args, parameters.kwonlyargs})
        if (!list.empty()) {
            current_first_parameter_name = list[0].parameter.name.id.as_str();
            break;
        }
    visit_body(function.body);
    current_first_parameter_name = saved;
    return pop_scope();
}

std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> SemanticIndexBuilder::visit_class_arguments_and_body(
    const yarl::ast::StmtClassDef& class_def) {
    if (const yarl::ast::Arguments* arguments = class_def.arguments.get()) {
        for (yarl::ast::Expr arg : arguments->args) visit_expr(arg);
        for (const yarl::ast::Keyword& keyword : arguments->keywords) visit_keyword(keyword);
    }
    push_scope(NodeScopeRef{NodeScopeKind::Class, &class_def});
    visit_body(class_def.body);
    return pop_scope();
}

}  // namespace zu::core
