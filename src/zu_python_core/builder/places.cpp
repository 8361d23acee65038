// Registering places of the current scope and allocating use ids.
#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

ScopedSymbolId SemanticIndexBuilder::add_symbol(std::string_view name) {
    auto [id, added] = current_place_table().add_symbol(Symbol{CompactName(name), 0});
    if (added) current_use_def_map().add_place(PlaceKind::Symbol);
    return id;
}

ScopedPlaceId SemanticIndexBuilder::add_place(const PlaceExpr& place, uint8_t member_flags) {
    if (place.is_name()) return ScopedPlaceId::symbol(add_symbol(place.text.as_str()));
    std::optional<MemberExpr> member = place.to_member();
    ORVIK_ASSERT(member.has_value());
    PlaceTableBuilder& table = current_place_table();
    auto [id, added] = table.add_member(Member{std::move(*member), member_flags});
    if (!added) return ScopedPlaceId::member(id);
    // The new member hangs below its root symbol and every member that is a prefix of it.
    for (ScopedPlaceId enclosing : table.ancestors_of_member(table.member(id).expression.as_ref()))
        table.add_member_below(enclosing, id);
    current_use_def_map().add_place(PlaceKind::Member);
    return ScopedPlaceId::member(id);
}

std::optional<ScopedPlaceId> SemanticIndexBuilder::current_place_id(const PlaceExpr& place) {
    return current_place_table().place_id(place);
}

ScopedUseId SemanticIndexBuilder::record_use(ScopedSymbolId symbol, yarl::ast::NodeIndex node) {
    const ScopedUseId use = allocate_use_id(node);
    current_use_def_map().record_use(ScopedPlaceId::symbol(symbol), use);
    return use;
}

ScopedUseId SemanticIndexBuilder::allocate_use_id(yarl::ast::NodeIndex node) {
    auto& uses = use_maps_.at(current_scope().index());
    // One counter per scope: the use-def builder's, which keyed uses advance too.
    const ScopedUseId id = current_use_def_map().next_use_id();
    const bool inserted = uses.emplace(node, id).second;
    ORVIK_ASSERT(inserted);
    return id;
}

bool SemanticIndexBuilder::is_marked_global(FileScopeId scope, ScopedSymbolId symbol) {
    return place_tables_.at(scope.index()).symbol(symbol).is_marked_global();
}

bool SemanticIndexBuilder::is_unshadowed_name(yarl::ast::Expr expr, std::string_view name, FileScopeId target) {
    auto* n = expr.dyn<yarl::ast::ExprName>();
    if (n == nullptr || n->id != name) return false;
    for (size_t i = scope_stack.size(); i > 0; --i) {
        const FileScopeId s = scope_stack[i - 1].file_scope_id;
        if (s == target) break;
        const PlaceTableBuilder& table = place_tables_[s.index()];
        if (std::optional<ScopedSymbolId> symbol = table.symbol_id_by_name(name); symbol && table.symbol(*symbol).is_bound())
            return false;
    }
    return true;
}

}  // namespace zu::core
