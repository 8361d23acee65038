#include "zu_python_core/lib/semantic_index.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace zu::core {

namespace detail_semantic_index {

template <class K, class V>
const V* find_sorted(const std::vector<std::pair<K, V>>& table, const K& key) {
    auto it = std::lower_bound(table.begin(), table.end(), key, [](const auto& e, const K& k) { return e.first < k; });
    if (it == table.end() || !(it->first == key)) return nullptr;
    return &it->second;
}

[[noreturn]] void unreachable_global() {
    orvik::platform::panic("internal error: entered unreachable code: should return true at the global scope above");
}

}  // namespace detail_semantic_index

std::span<const Definition> DefinitionsByNode::get(uint32_t node_key) const {
    if (const Definition* d = detail_semantic_index::find_sorted(single, node_key)) return std::span<const Definition>(d, 1);
    if (const auto* many = detail_semantic_index::find_sorted(multiple, node_key)) return *many;
    return {};
}

std::vector<std::pair<FileScopeId, const Scope*>> SemanticIndex::ancestor_scopes(FileScopeId start) const {
    std::vector<std::pair<FileScopeId, const Scope*>> out;
    for (FileScopeId id = start; id; id = scope(id).parent) out.emplace_back(id, &scope(id));
    return out;
}

FileScopeId SemanticIndex::scope_id_for_node(yarl::ast::NodeIndex node) const {
    const uint32_t key = node.raw();
    auto it = std::upper_bound(scopes_by_expression.begin(), scopes_by_expression.end(), key,
                               [](uint32_t k, const ScopeRange& r) { return k < r.start; });
    if (it == scopes_by_expression.begin()) return FileScopeId();
    --it;
    return key <= it->end ? it->scope : FileScopeId();
}

FileScopeId SemanticIndex::scope_of(NodeScopeKey key) const {
    const FileScopeId* id = detail_semantic_index::find_sorted(scopes_by_node, key);
    return id ? *id : FileScopeId();
}

std::optional<Expression> SemanticIndex::standalone_expression(yarl::ast::NodeIndex node) const {
    auto it = standalone_expressions.find(node.raw());
    if (it == standalone_expressions.end()) return std::nullopt;
    return it->second;
}

std::optional<Unpack> SemanticIndex::unpack(yarl::ast::NodeIndex node) const {
    const Unpack* u = detail_semantic_index::find_sorted(unpacks, node.raw());
    return u ? std::optional(*u) : std::nullopt;
}

std::optional<ScopedUseId> SemanticIndex::use_id(yarl::ast::NodeIndex node) const {
    const ScopedUseId* u = detail_semantic_index::find_sorted(use_ids_by_node, node.raw());
    return u ? std::optional(*u) : std::nullopt;
}

std::optional<StatementAnchor> SemanticIndex::statement_anchor(yarl::ast::NodeIndex node) const {
    const StatementAnchor* a = detail_semantic_index::find_sorted(statement_anchors, node.raw());
    return a ? std::optional(*a) : std::nullopt;
}

std::optional<StatementAnchor> SemanticIndex::lambda_anchor(yarl::ast::NodeIndex node) const {
    const StatementAnchor* a = detail_semantic_index::find_sorted(lambda_anchors, node.raw());
    return a ? std::optional(*a) : std::nullopt;
}

std::optional<Expression> SemanticIndex::alias_use(yarl::ast::NodeIndex node) const {
    const Expression* e = detail_semantic_index::find_sorted(alias_uses, node.raw());
    return e ? std::optional(*e) : std::nullopt;
}

std::optional<Definition> SemanticIndex::fresh_collection_definition(yarl::ast::Expr expr) const {
    const Definition* d = detail_semantic_index::find_sorted(container_use_definitions, expr.node_index().raw());
    return d ? std::optional(*d) : std::nullopt;
}

std::span<const ContainerUse> SemanticIndex::definition_attachments(Definition definition) const {
    auto it = std::lower_bound(container_uses.begin(), container_uses.end(), definition,
                               [](const auto& e, Definition d) { return e.first.id() < d.id(); });
    if (it == container_uses.end() || it->first != definition) return {};
    return it->second;
}

bool SemanticIndex::is_annotation_node(yarl::ast::NodeIndex node) const {
    return std::binary_search(annotation_nodes.begin(), annotation_nodes.end(), node.raw());
}
bool SemanticIndex::is_generator_function(FileScopeId scope) const {
    return std::binary_search(generator_functions.begin(), generator_functions.end(), scope);
}
bool SemanticIndex::is_async_comprehension(FileScopeId scope) const {
    return std::binary_search(async_comprehensions.begin(), async_comprehensions.end(), scope);
}

std::optional<Definition> SemanticIndex::class_definition_of_method(FileScopeId id) const {
    const Scope& s = scope(id);
    if (s.node_kind() != NodeScopeKind::Function || !s.parent) return std::nullopt;
    const Scope* parent = &scope(s.parent);
    if (parent->node_kind() == NodeScopeKind::ClassTypeParams || parent->node_kind() == NodeScopeKind::FunctionTypeParams ||
        parent->node_kind() == NodeScopeKind::TypeAliasTypeParams) {
        if (!parent->parent) return std::nullopt;
        parent = &scope(parent->parent);
    }
    if (parent->node_kind() != NodeScopeKind::Class) return std::nullopt;
    const uint32_t key = parent->node.node_index;
    if (const Definition* d = detail_semantic_index::find_sorted(definitions_by_node.single, key)) return *d;
    if (const auto* many = detail_semantic_index::find_sorted(definitions_by_node.multiple, key)) return many->at(0);
    orvik::platform::panic("definition should be present in the semantic index");
}

bool SemanticIndex::symbol_resolves_to_global(ScopedSymbolId symbol, FileScopeId start) const {
    const std::string_view name = place_table(start)->symbol(symbol).name.as_str();
    bool class_visible = true;
    FileScopeId s = start;
    for (;;) {
        if (scope(s).node_kind() == NodeScopeKind::Class && !class_visible) {
            while (scope(s).node_kind() == NodeScopeKind::Class) {
                if (!scope(s).parent) detail_semantic_index::unreachable_global();
                s = scope(s).parent;
            }
        }
        if (!is_annotation_scope(scope(s).node_kind())) class_visible = false;
        if (s.index() == 0) return true;
        if (const Symbol* sym = place_table(s)->symbol_by_name(name)) {
            if (sym->is_marked_global()) return true;
            if (sym->is_bound() || sym->is_declared() || sym->is_marked_nonlocal()) return false;
        }
        if (!scope(s).parent) detail_semantic_index::unreachable_global();
        s = scope(s).parent;
    }
}

EagerSnapshotResult SemanticIndex::eager_snapshot(FileScopeId enclosing, const PlaceExpr& place, FileScopeId nested) const {
    EagerSnapshotResult result;
    bool lazy = false;
    for (FileScopeId s = nested; s && s != enclosing; s = scope(s).parent) {
        if (scope(s).is_lazy()) {
            lazy = true;
            break;
        }
    }
    const PlaceTable& table = *place_table(enclosing);
    const UseDefMap& map = *use_def_map(enclosing);
    if (lazy) {
        result.status = EagerSnapshotStatus::NoLongerInEagerContext;
        if (!place.is_name()) return result;
        auto symbol = table.symbol_id_by_name(place.text.as_str());
        if (!symbol) return result;
        const EnclosingSnapshotKey key{enclosing, ScopedPlaceId::symbol(*symbol), nested, ScopeLaziness::Lazy};
        const uint32_t* id = detail_semantic_index::find_sorted(enclosing_snapshots, key);
        if (!id) return result;
        return map.enclosing_snapshot(*id, true);
    }
    auto place_id = table.place_id(place);
    if (!place_id) return result;
    const EnclosingSnapshotKey key{enclosing, *place_id, nested, ScopeLaziness::Eager};
    const uint32_t* id = detail_semantic_index::find_sorted(enclosing_snapshots, key);
    if (!id) return result;
    return map.enclosing_snapshot(*id, false);
}

bool SemanticIndex::is_recorded_statement_node(yarl::ast::Expr expr) const {
    const yarl::ast::NodeIndex node = expr.node_index();
    const FileScopeId s = scope_id_for_node(node);
    if (!s) return false;
    const UseDefExtra* extra = use_def_map(s)->extra();
    if (!extra) return false;
    return std::binary_search(extra->statement_nodes.begin(), extra->statement_nodes.end(), node.raw());
}

bool SemanticIndex::is_in_type_checking_block(FileScopeId start_scope, uint32_t start, uint32_t end) const {
    for (FileScopeId s = start_scope; s; s = scope(s).parent) {
        for (const StatementRange& r : use_def_map(s)->statement_ranges()) {
            if (r.start > start) break;
            if (r.in_type_checking_block && r.end >= end) return true;
        }
    }
    return false;
}

std::vector<NestedDeclarationItem> SemanticIndex::nested_declarations_iter(const NestedBindingsDefinitionKind& kind,
                                                                           FileScopeId s) const {
    bool resolves_to_global = false;
    bool not_class_local = false;
    const PlaceTable& table = *place_table(s);
    if (auto id = table.symbol_id_by_name(kind.name.as_str())) {
        if (symbol_resolves_to_global(*id, s)) {
            resolves_to_global = true;
        } else if (scope(s).node_kind() == NodeScopeKind::Class) {
            const Symbol& sym = table.symbol(*id);
            not_class_local = sym.is_marked_global() || sym.is_marked_nonlocal() || !(sym.is_bound() || sym.is_declared());
        } else {
            not_class_local = true;
        }
    }
    std::vector<NestedDeclarationItem> out;
    out.reserve(kind.nested_declarations.size());
    for (const NestedDeclaration& d : kind.nested_declarations) out.push_back(NestedDeclarationItem{&d, resolves_to_global, not_class_local});
    return out;
}

}  // namespace zu::core
