// Opening and closing scopes: the per-scope tables, the snapshots through which a closed
// scope's free names are later resolved, the deferred reads of nested scopes, and the
// `global`/`nonlocal` declarations that travel outward.
#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/syntax_checks.h"

namespace zu::core {

namespace detail_scopes {

// One pending free name of a closed scope, handed to its parent.
struct PendingRead {
    std::string name;
    FileScopeId nested_scope;
    bool eager;
};

// The class-visibility walk: the names of a class body are visible from a nested scope only
// through annotation scopes. `visible` starts true and turns false after the first scope that
// is not an annotation scope.
struct ClassVisibility {
    bool visible = true;
    void pass(NodeScopeKind kind) {
        if (!is_annotation_scope(kind)) visible = false;
    }
};

void report_nonlocal_without_binding(SemanticIndexBuilder& b, const std::string& name, yarl::TextRange range) {
    using yarl::parser::SemanticSyntaxErrorKind;
    using yarl::parser::SemanticSyntaxErrorTag;
    b.report_error(yarl::parser::SemanticSyntaxError{
        SemanticSyntaxErrorKind::with_name(SemanticSyntaxErrorTag::NonlocalWithoutBinding, name), range, b.python_version()});
}

}  // namespace detail_scopes

void SemanticIndexBuilder::push_scope(NodeScopeRef ref) {
    const size_t n = scopes_.size();
    const FileScopeId id = FileScopeId::from_index(n);
    const FileScopeId first_descendant = FileScopeId::from_index(n + 1);
    uint32_t node_index = 0;
    if (ref.kind != NodeScopeKind::Module) node_index = ref.node->node_index().load().raw();
    const std::optional<FileScopeId> parent =
        scope_stack.empty() ? std::nullopt : std::optional<FileScopeId>(scope_stack.back().file_scope_id);

    exception_context_stacks.emplace_back();
    scopes_.push_back(Scope{parent.value_or(FileScopeId()), NodeScopeKey{ref.kind, node_index},
                            FileScopeRange{first_descendant, first_descendant}});
    place_tables_.emplace_back();
    use_def_maps_.push_back(std::make_unique<UseDefMapBuilder>(scope_kind_of(ref.kind)));
    use_maps_.emplace_back();
    scope_ids_by_scope_.push_back(ScopeId::create(db_, ScopeIdData{file_, id}));
    scopes_by_node_.insert_or_assign(NodeScopeKey{ref.kind, node_index}, id);

    ScopeInfo info;
    info.file_scope_id = id;
    info.outer_condition_aliases = std::move(condition_aliases);
    condition_aliases = ConditionAliasMap{};
    scope_stack.push_back(std::move(info));
}

std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> SemanticIndexBuilder::pop_scope() {
    using namespace detail_scopes;
    if (!exception_context_stacks.empty()) exception_context_stacks.pop_back();
    if (scope_stack.empty()) orvik::platform::panic("Root scope should be present");
    ScopeInfo info = std::move(scope_stack.back());
    scope_stack.pop_back();
    condition_aliases = std::move(info.outer_condition_aliases);

    const FileScopeId closed = info.file_scope_id;
    Scope& closed_scope = scopes_[closed.index()];
    closed_scope.descendants.end = FileScopeId::from_index(scopes_.size());

    snapshot_enclosing_scopes(closed);

    const bool p_eager = closed_scope.is_eager();
    PlaceTableBuilder& table = place_tables_[closed.index()];
    std::vector<PendingRead> pending;

    // Reads in nested scopes that were deferred to this scope: resolved here, or handed on.
    for (auto& [name, uses] : info.deferred_uses) {
        for (const DeferredUse& use : uses) {
            ClassVisibility visibility;
            visibility.visible = is_annotation_scope(scopes_[use.nested_scope.index()].node_kind());
            std::optional<FileScopeId> resolving;
            for (FileScopeId s = scopes_[use.nested_scope.index()].parent; s; s = scopes_[s.index()].parent) {
                const Scope& candidate = scopes_[s.index()];
                const bool skip = candidate.node_kind() == NodeScopeKind::Class && !visibility.visible;
                visibility.pass(candidate.node_kind());
                if (skip) continue;
                if (std::optional<ScopedSymbolId> symbol = place_tables_[s.index()].symbol_id_by_name(name)) {
                    const Symbol& sym = place_tables_[s.index()].symbol(*symbol);
                    if (!sym.is_marked_global() && !sym.is_marked_nonlocal() && (sym.is_bound() || sym.is_declared())) {
                        resolving = s;
                        break;
                    }
                }
            }
            if (resolving == closed) {
                for (ScopedDefinitionId binding : use.bindings) {
                    DefinitionSlot& slot = use_def_maps_[closed.index()]->all_definitions.at(binding.raw);
                    if (slot.state == DefinitionState::Defined) slot.state = DefinitionState::DefinedAndUsed;
                }
            } else {
                pending.push_back(PendingRead{name, use.nested_scope, use.eager && p_eager});
            }
        }
    }
    // This scope's own free names.
    for (const Symbol& s : table.symbols()) {
        if (!s.is_used()) continue;
        const bool nonlocal_read = s.is_marked_nonlocal() && !s.is_marked_global();
        const bool free_read = !s.is_marked_nonlocal() && !s.is_marked_global() && !s.is_bound() && !s.is_declared();
        if (nonlocal_read || free_read) pending.push_back(PendingRead{std::string(s.name.as_str()), closed, p_eager});
    }
    if (!scope_stack.empty()) {
        ScopeInfo& parent = scope_stack.back();
        PlaceTableBuilder& parent_table = place_tables_[parent.file_scope_id.index()];
        UseDefMapBuilder& parent_map = *use_def_maps_[parent.file_scope_id.index()];
        for (PendingRead& read : pending) {
            std::vector<ScopedDefinitionId> ids;
            if (std::optional<ScopedSymbolId> symbol = parent_table.symbol_id_by_name(read.name))
                for (const LiveBinding& live : parent_map.live_bindings(ScopedPlaceId::symbol(*symbol)).live_bindings)
                    ids.push_back(live.definition());
            std::vector<DeferredUse>& list = parent.deferred_uses[read.name];
            auto existing = std::find_if(list.begin(), list.end(),
                                         [&](const DeferredUse& u) { return u.nested_scope == read.nested_scope; });
            if (existing != list.end()) {
                existing->bindings.insert(existing->bindings.end(), ids.begin(), ids.end());
                if (!read.eager) existing->eager = false;
            } else {
                list.push_back(DeferredUse{std::move(ids), read.nested_scope, read.eager});
            }
        }
    }

    // `global` and `nonlocal` declarations.
    std::unordered_map<std::string, std::vector<PendingNestedDeclaration>> result;
    const bool is_module = closed_scope.node_kind() == NodeScopeKind::Module;
    if (is_module || (info.nested_declarations.empty() && info.declared_names.empty())) return result;
    const bool is_class = closed_scope.node_kind() == NodeScopeKind::Class;
    for (const Symbol& s : table.symbols()) {
        const std::string name(s.name.as_str());
        const bool unmarked = !s.is_marked_global() && !s.is_marked_nonlocal();
        if (!is_class && (s.is_marked_global() || (unmarked && (s.is_bound() || s.is_declared())))) {
            auto found = info.nested_declarations.find(name);
            if (found != info.nested_declarations.end()) {
                std::vector<PendingNestedDeclaration>& list = found->second;
                for (const PendingNestedDeclaration& d : list)
                    if (d.kind == NestedDeclarationKind::Nonlocal && s.is_marked_global())
                        report_nonlocal_without_binding(*this, name, d.range);
                std::erase_if(list, [](const PendingNestedDeclaration& d) { return d.kind == NestedDeclarationKind::Nonlocal; });
                if (list.empty()) info.nested_declarations.erase(found);
            }
        }
        if (s.is_marked_global() || s.is_marked_nonlocal()) {
            auto range = info.declared_names.find(name);
            if (range == info.declared_names.end()) orvik::platform::panic("should have recorded a TextRange");
            info.nested_declarations[name].push_back(PendingNestedDeclaration{
                s.is_marked_global() ? NestedDeclarationKind::Global : NestedDeclarationKind::Nonlocal, closed,
                range->second, s.is_bound()});
        }
    }
    if (scope_stack.empty()) orvik::platform::panic("SemanticIndexBuilder should have created a root scope");
    if (scope_stack.size() == 1) {
        // The enclosing scope is the module: no function scope is left to satisfy a `nonlocal`.
        for (const auto& [name, list] : info.nested_declarations)
            for (const PendingNestedDeclaration& d : list)
                if (d.kind == NestedDeclarationKind::Nonlocal) report_nonlocal_without_binding(*this, name, d.range);
    }
    ScopeInfo& parent = scope_stack.back();
    for (const auto& [name, list] : info.nested_declarations) {
        std::vector<PendingNestedDeclaration>& into = parent.nested_declarations[name];
        into.insert(into.end(), list.begin(), list.end());
    }
    result = std::move(info.nested_declarations);
    return result;
}

// Records in the enclosing scopes' use-def builders the states through which the closed
// scope's free names will be resolved.
void SemanticIndexBuilder::snapshot_enclosing_scopes(FileScopeId closed) {
    using namespace detail_scopes;
    const Scope& p = scopes_[closed.index()];
    PlaceTableBuilder& table = place_tables_[closed.index()];
    if (p.is_eager()) {
        ClassVisibility visibility;
        visibility.pass(p.node_kind());
        for (FileScopeId a = p.parent; a; a = scopes_[a.index()].parent) {
            const Scope& ancestor = scopes_[a.index()];
            const bool bindings_visible = ancestor.node_kind() != NodeScopeKind::Class || visibility.visible;
            PlaceTableBuilder& a_table = place_tables_[a.index()];
            UseDefMapBuilder& a_map = *use_def_maps_[a.index()];
            for (const Symbol& s : table.symbols()) {
                if (std::optional<ScopedSymbolId> found = a_table.symbol_id_by_name(s.name.as_str())) {
                    const ScopedPlaceId place = ScopedPlaceId::symbol(*found);
                    const uint32_t snapshot = a_map.snapshot_enclosing_state(place, a_table.symbol(*found).flags, bindings_visible);
                    enclosing_snapshots.insert_or_assign(EnclosingSnapshotKey{a, place, closed, ScopeLaziness::Eager}, snapshot);
                }
            }
            for (const Member& member : table.members()) {
                if (const ScopedMemberId found = a_table.member_id_by_path(member.expression.as_ref())) {
                    const ScopedPlaceId place = ScopedPlaceId::member(found);
                    const uint32_t snapshot = a_map.snapshot_enclosing_state(place, a_table.member(found).flags, bindings_visible);
                    enclosing_snapshots.insert_or_assign(EnclosingSnapshotKey{a, place, closed, ScopeLaziness::Eager}, snapshot);
                }
            }
            visibility.pass(ancestor.node_kind());
            if (ancestor.is_lazy()) break;
        }
        return;
    }
    // Lazy scopes: every open scope but the module, innermost first, symbols only.
    for (size_t e = scope_stack.size(); e > 0; --e) {
        const FileScopeId enclosing = scope_stack[e - 1].file_scope_id;
        if (scopes_[enclosing.index()].node_kind() == NodeScopeKind::Module) continue;
        PlaceTableBuilder& e_table = place_tables_[enclosing.index()];
        const bool e_is_class = scopes_[enclosing.index()].node_kind() == NodeScopeKind::Class;
        for (const Symbol& s : table.symbols()) {
            std::optional<ScopedSymbolId> found = e_table.symbol_id_by_name(s.name.as_str());
            if (!found) continue;
            bool record = e_table.symbol(*found).is_bound();
            if (!record) {
                for (size_t o = e; o > 0; --o) {
                    const FileScopeId outer = scope_stack[o - 1].file_scope_id;
                    std::optional<ScopedSymbolId> sym = place_tables_[outer.index()].symbol_id_by_name(s.name.as_str());
                    if (!sym || !place_tables_[outer.index()].symbol(*sym).is_bound()) continue;
                    const NodeScopeKind k = scopes_[outer.index()].node_kind();
                    record = k != NodeScopeKind::Module && k != NodeScopeKind::Class;
                    break;
                }
            }
            if (!record) continue;
            const ScopedPlaceId place = ScopedPlaceId::symbol(*found);
            const uint32_t snapshot =
                use_def_maps_[enclosing.index()]->snapshot_enclosing_state(place, e_table.symbol(*found).flags, !e_is_class);
            enclosing_snapshots.insert_or_assign(EnclosingSnapshotKey{enclosing, place, closed, ScopeLaziness::Lazy}, snapshot);
        }
    }
}

FileScopeId SemanticIndexBuilder::current_scope() const {
    if (scope_stack.empty()) orvik::platform::panic("SemanticIndexBuilder should have created a root scope");
    return scope_stack.back().file_scope_id;
}

ScopeId SemanticIndexBuilder::current_scope_id() const { return scope_ids_by_scope_.at(current_scope().index()); }

ScopeInfo& SemanticIndexBuilder::current_scope_info() {
    if (scope_stack.empty()) orvik::platform::panic("SemanticIndexBuilder should have created a root scope");
    return scope_stack.back();
}

PlaceTableBuilder& SemanticIndexBuilder::current_place_table() { return place_tables_.at(current_scope().index()); }

UseDefMapBuilder& SemanticIndexBuilder::current_use_def_map() { return *use_def_maps_.at(current_scope().index()); }

}  // namespace zu::core
