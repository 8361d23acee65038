// The end of the walk: the module scope closed, stale lazy snapshots pruned, the open state
// checked, and the builder's tables turned into the frozen index (sorted flat tables, equal
// place tables of the file stored once).
#include <algorithm>

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace detail_build {

// A node-keyed map as a table sorted by raw node index.
template <class V>
std::vector<std::pair<uint32_t, V>> sorted_by_node(std::unordered_map<yarl::ast::NodeIndex, V>& map) {
    std::vector<std::pair<uint32_t, V>> out;
    out.reserve(map.size());
    for (auto& [node, value] : map) out.emplace_back(node.raw(), std::move(value));
    map.clear();
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Content hash of a frozen place table, for sharing equal tables of one file.
uint64_t place_table_hash(const PlaceTable& table) {
    yarl::query::Hasher h;
    for (const Symbol& s : table.symbols()) {
        h.write_bytes(s.name.as_str());
        h.write_u64(s.flags);
    }
    for (const Member& m : table.members()) {
        h.write_bytes(m.expression.text().as_str());
        h.write_u64(m.flags);
    }
    return h.finish();
}

}  // namespace detail_build

SemanticIndex SemanticIndexBuilder::build() && {
    using namespace detail_build;
    visit_body(module_.syntax().body);
    pop_scope();
    if (!enclosing_snapshots.empty()) prune_lazy_snapshots();
    if (!scope_stack.empty()) orvik::platform::panic("assertion failed: self.scope_stack.is_empty()");
    ORVIK_ASSERT(current_assignments.empty());
    return assemble();
}

// A lazy snapshot of a name that some scope (at or after the snapshot's enclosing scope)
// rebinds through `nonlocal` can be changed after the snapshot was taken: it is dropped, and
// readers fall back to the conservative answer.
void SemanticIndexBuilder::prune_lazy_snapshots() {
    std::unordered_map<std::string, FileScopeId> nonlocal_bound;
    for (size_t i = 0; i < place_tables_.size(); ++i) {
        const FileScopeId scope_id = FileScopeId::from_index(i);
        for (const Symbol& s : place_tables_[i].symbols())
            if (s.is_bound() && s.is_marked_nonlocal()) nonlocal_bound.insert_or_assign(std::string(s.name.as_str()), scope_id);
    }
    if (nonlocal_bound.empty()) return;
    std::erase_if(enclosing_snapshots, [&](const auto& entry) {
        const EnclosingSnapshotKey& key = entry.first;
        if (key.nested_laziness != ScopeLaziness::Lazy || !key.enclosing_place.is_symbol()) return false;
        const Symbol& s = place_tables_.at(key.enclosing_scope.index()).symbol(key.enclosing_place.as_symbol());
        auto found = nonlocal_bound.find(std::string(s.name.as_str()));
        return found != nonlocal_bound.end() && found->second >= key.enclosing_scope;
    });
}

SemanticIndex SemanticIndexBuilder::assemble() {
    using namespace detail_build;
    SemanticIndex index;

    // Use ids of every scope, by node (node indices are unique in the file).
    size_t use_count = 0;
    for (const auto& uses : use_maps_) use_count += uses.size();
    index.use_ids_by_node.reserve(use_count);
    for (auto& uses : use_maps_) {
        for (const auto& [node, id] : uses) index.use_ids_by_node.emplace_back(node.raw(), id);
        uses = {};
    }
    std::sort(index.use_ids_by_node.begin(), index.use_ids_by_node.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    index.semantic_syntax_errors = std::move(semantic_syntax_errors);
    index.semantic_syntax_errors.shrink_to_fit();

    for (yarl::ast::NodeIndex node : annotation_nodes) index.annotation_nodes.push_back(node.raw());
    std::sort(index.annotation_nodes.begin(), index.annotation_nodes.end());
    index.annotation_nodes.erase(std::unique(index.annotation_nodes.begin(), index.annotation_nodes.end()),
                                 index.annotation_nodes.end());

    // Container uses, by definition id.
    std::sort(container_uses.begin(), container_uses.end(), [](const auto& a, const auto& b) { return a.first.id() < b.first.id(); });
    index.container_uses = std::move(container_uses);

    // Place tables: frozen, equal non-empty tables of the file shared.
    std::unordered_multimap<uint64_t, std::shared_ptr<const PlaceTable>> seen;
    for (PlaceTableBuilder& builder : place_tables_) {
        auto table = std::make_shared<const PlaceTable>(std::move(builder).finish());
        if (table->symbols().empty() && table->members().empty()) {
            index.place_tables.push_back(std::move(table));
            continue;
        }
        const uint64_t h = place_table_hash(*table);
        std::shared_ptr<const PlaceTable> shared;
        for (auto [it, end] = seen.equal_range(h); it != end; ++it)
            if (*it->second == *table) {
                shared = it->second;
                break;
            }
        if (!shared) {
            seen.emplace(h, table);
            shared = std::move(table);
        }
        index.place_tables.push_back(std::move(shared));
    }
    place_tables_.clear();

    index.scopes = std::move(scopes_);
    index.scopes.shrink_to_fit();

    for (auto& [node, list] : definitions_by_node) {
        if (list.size() == 1) {
            index.definitions_by_node.single.emplace_back(node.raw(), list.front());
        } else {
            index.definitions_by_node.multiple.emplace_back(node.raw(), std::move(list));
        }
    }
    definitions_by_node.clear();
    std::sort(index.definitions_by_node.single.begin(), index.definitions_by_node.single.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::sort(index.definitions_by_node.multiple.begin(), index.definitions_by_node.multiple.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    index.standalone_expressions = std::move(standalone_expressions);
    index.unpacks = sorted_by_node(unpacks);
    index.scope_ids_by_scope = std::move(scope_ids_by_scope_);

    // Expression scopes: runs of consecutive node indices in one scope become one range.
    std::sort(expression_scopes.begin(), expression_scopes.end(),
              [](const auto& a, const auto& b) { return a.first.raw() < b.first.raw(); });
    for (const auto& [node, scope_id] : expression_scopes) {
        if (!index.scopes_by_expression.empty() && index.scopes_by_expression.back().scope == scope_id &&
            index.scopes_by_expression.back().end + 1 == node.raw()) {
            index.scopes_by_expression.back().end = node.raw();
        } else {
            index.scopes_by_expression.push_back(ScopeRange{node.raw(), node.raw(), scope_id});
        }
    }
    expression_scopes = {};

    index.scopes_by_node.assign(scopes_by_node_.begin(), scopes_by_node_.end());
    std::sort(index.scopes_by_node.begin(), index.scopes_by_node.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    scopes_by_node_.clear();

    for (auto& builder : use_def_maps_) index.use_def_maps.push_back(std::make_shared<const UseDefMap>(std::move(*builder).finish()));
    use_def_maps_.clear();

    index.statement_anchors = sorted_by_node(statement_anchors);
    index.lambda_anchors = sorted_by_node(lambda_anchors);
    index.container_use_definitions = sorted_by_node(container_use_definitions);

    index.imported_modules.assign(imported_modules.begin(), imported_modules.end());

    index.enclosing_snapshots.assign(enclosing_snapshots.begin(), enclosing_snapshots.end());
    std::sort(index.enclosing_snapshots.begin(), index.enclosing_snapshots.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    index.has_future_annotations = has_future_annotations;

    for (uint32_t raw : generator_functions) index.generator_functions.push_back(FileScopeId::from_raw(raw));
    std::sort(index.generator_functions.begin(), index.generator_functions.end());
    for (uint32_t raw : async_comprehensions) index.async_comprehensions.push_back(FileScopeId::from_raw(raw));
    std::sort(index.async_comprehensions.begin(), index.async_comprehensions.end());

    index.alias_uses = sorted_by_node(condition_alias_uses);
    return index;
}

}  // namespace zu::core
