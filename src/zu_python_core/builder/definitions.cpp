// Recording definitions: the tracked `Definition` filed under its node, then its binding or
// declaration in the current scope's use-def map with the bookkeeping a binding needs
// (bound marks, stale condition aliases, stale member places, deferred reads of nested
// scopes, lazy snapshots).
#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

Definition SemanticIndexBuilder::add_definition(ScopedPlaceId place, const DefinitionNodeRef& node) {
    DefinitionKind kind = node.kind();
    bool is_reexported = true;
    if (const auto* import = kind.get_if<DefinitionKindTag::Import>()) is_reexported = import->is_reexported;
    if (const auto* import_from = kind.get_if<DefinitionKindTag::ImportFrom>()) is_reexported = import_from->is_reexported;
    const DefinitionKindTag tag = kind.tag();
    const DefinitionPlaceInfo place_info{place, is_reexported};
    const Definition definition = Definition::create(db_, DefinitionData{current_scope_id(), place_info, std::move(kind)});
    if (tag != DefinitionKindTag::LoopHeader) definitions_by_node[node.key()].push_back(definition);
    if (tag != DefinitionKindTag::AnnotatedAssignment) record_definition(place, definition);
    return definition;
}

void SemanticIndexBuilder::record_definition(ScopedPlaceId place, Definition definition, std::optional<bool> keep_previous) {
    const DefinitionKind& kind = definition.kind(db_);
    const DefinitionKindTag tag = kind.tag();
    const DefinitionCategory category = kind.category(is_stub(), module_);
    UseDefMapBuilder& map = current_use_def_map();

    if (category == DefinitionCategory::Declaration) {
        mark_place_declared(place);
        map.record_definition(place, definition, DefinitionMode::Declaration);
        return;
    }

    if (category == DefinitionCategory::DeclarationAndBinding) mark_place_declared(place);
    if (tag != DefinitionKindTag::LoopHeader) {
        mark_place_bound(place);
        forget_condition_aliases(*this, place);
    }
    ScopedDefinitionId id;
    if (category == DefinitionCategory::DeclarationAndBinding) {
        id = map.record_definition(place, definition, DefinitionMode::DeclarationAndBinding);
    } else {
        ImportDeclarationMode import_mode = ImportDeclarationMode::None;
        if (tag == DefinitionKindTag::Import || tag == DefinitionKindTag::ImportFromSubmodule) import_mode = ImportDeclarationMode::Clear;
        if (tag == DefinitionKindTag::ImportFrom || tag == DefinitionKindTag::StarImport) import_mode = ImportDeclarationMode::Replace;
        const bool keep = keep_previous.value_or(tag == DefinitionKindTag::LoopHeader);
        id = map.record_binding(place, definition, keep, /*persistent=*/false, import_mode);
    }

    after_binding(place, id, tag);
}

void SemanticIndexBuilder::record_pending_binding(ScopedPlaceId place, Definition definition) {
    const DefinitionKindTag tag = definition.kind(db_).tag();
    if (tag != DefinitionKindTag::LoopHeader) {
        mark_place_bound(place);
        forget_condition_aliases(*this, place);
    }
    const ScopedDefinitionId id = current_use_def_map().record_definition(place, definition, DefinitionMode::Binding);
    after_binding(place, id, tag);
}

// The bookkeeping every new binding needs.
void SemanticIndexBuilder::after_binding(ScopedPlaceId place, ScopedDefinitionId id, DefinitionKindTag tag) {
    UseDefMapBuilder& map = current_use_def_map();
    // A rebinding makes the member places rooted at the place stale (not a class attribute's
    // members: `C.x` stays what the class body made it).
    if (tag != DefinitionKindTag::LoopHeader) {
        const bool class_symbol =
            place.is_symbol() && scope(current_scope()).node_kind() == NodeScopeKind::Class;
        if (!class_symbol) {
            for (ScopedMemberId member : current_place_table().members_below(place))
                map.record_deletion(ScopedPlaceId::member(member));
        }
    }
    if (place.is_symbol()) {
        const Symbol& symbol = current_place_table().symbol(place.as_symbol());
        auto deferred = current_scope_info().deferred_uses.find(std::string(symbol.name.as_str()));
        if (deferred != current_scope_info().deferred_uses.end())
            for (DeferredUse& use : deferred->second)
                if (!use.eager) use.bindings.push_back(id);
        update_lazy_snapshots(place.as_symbol());
    }
}

// A rebinding of a name that a nested lazy scope already snapshotted in an enclosing scope
// joins that snapshot, when the name looked up from there reaches this scope.
void SemanticIndexBuilder::update_lazy_snapshots(ScopedSymbolId symbol) {
    const Symbol& bound = current_place_table().symbol(symbol);
    if (!bound.is_reassigned() || enclosing_snapshots.empty()) return;
    const FileScopeId c = current_scope();
    const std::string_view name = bound.name.as_str();
    for (const auto& [key, snapshot] : enclosing_snapshots) {
        if (key.nested_laziness != ScopeLaziness::Lazy || !key.enclosing_place.is_symbol()) continue;
        const FileScopeId e = key.enclosing_scope;
        PlaceTableBuilder& e_table = place_tables_[e.index()];
        if (e_table.symbol(key.enclosing_place.as_symbol()).name.as_str() != name) continue;
        bool reaches = false;
        bool visible = true;
        for (FileScopeId s = e; s;) {
            const Scope& sc = scopes_[s.index()];
            const bool skip = sc.node_kind() == NodeScopeKind::Class && !visible;
            if (!is_annotation_scope(sc.node_kind())) visible = false;
            if (!skip) {
                if (s == c) {
                    reaches = true;
                    break;
                }
                std::optional<ScopedSymbolId> found = place_tables_[s.index()].symbol_id_by_name(name);
                if (found && place_tables_[s.index()].symbol(*found).is_bound()) break;
            }
            s = sc.parent;
        }
        if (!reaches) continue;
        use_def_maps_[e.index()]->extend_enclosing_snapshot(snapshot, key.enclosing_place);
    }
}

void SemanticIndexBuilder::mark_place_bound(ScopedPlaceId place) {
    PlaceTableBuilder& table = current_place_table();
    if (place.is_symbol()) {
        uint8_t& flags = table.symbol_mut(place.as_symbol()).flags;
        if (flags & (SymbolFlags::USED | SymbolFlags::BOUND)) flags |= SymbolFlags::REASSIGNED;
        flags |= SymbolFlags::BOUND;
    } else {
        table.member_mut(place.as_member()).flags |= MemberFlags::BOUND;
    }
}

void SemanticIndexBuilder::mark_place_declared(ScopedPlaceId place) {
    PlaceTableBuilder& table = current_place_table();
    if (place.is_symbol()) {
        table.symbol_mut(place.as_symbol()).flags |= SymbolFlags::DECLARED;
    } else {
        table.member_mut(place.as_member()).flags |= MemberFlags::DECLARED;
    }
}

void SemanticIndexBuilder::mark_symbol_used(ScopedSymbolId symbol) {
    current_place_table().symbol_mut(symbol).flags |= SymbolFlags::USED;
}

}  // namespace zu::core
