#include "zu_python_core/builder/star_import.h"

#include "orvik_platform/panic.h"
#include "zu_module_resolver/module_name/module_name.h"
#include "zu_module_resolver/resolve/resolve_module.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/re_exports/exported_names.h"

namespace zu::core {

zu::resolver::ImportOrigin import_origin(SemanticIndexBuilder& builder) {
    Program program = builder.file().program(builder.db());
    return zu::resolver::ImportOrigin(program_file_file(builder.db(), builder.file()), program.resolver_environment(builder.db()));
}

std::optional<ProgramFile> imported_program_file(yarl::query::Database& db, ProgramFile importer,
                                                 const yarl::ast::StmtImportFrom& import) {
    Program program = importer.program(db);
    zu::resolver::ImportOrigin origin(program_file_file(db, importer), program.resolver_environment(db));
    std::optional<std::string_view> tail;
    if (import.module) tail = import.module->id.as_str();
    auto name = zu::resolver::ModuleName::from_relative_import(db, origin, tail, import.level);
    if (!name) return std::nullopt;
    std::optional<zu::resolver::Module> module = zu::resolver::resolve_module(db, origin, *name);
    if (!module) return std::nullopt;
    std::optional<yarl::db::File> file = module->file(db);
    if (!file) return std::nullopt;
    return program_file_of(db, *file, program);
}

void bind_star_import(SemanticIndexBuilder& builder, const yarl::ast::StmtImportFrom& import, const yarl::ast::Alias& star,
                      bool first_star) {
    yarl::ast::NodeIndex star_index = star.name.node_index().load();
    if (star_index.is_none()) orvik::platform::panic("value stored was a valid `NodeIndex`");
    builder.definitions_by_node.try_emplace(star_index);
    if (!first_star || !builder.is_module_scope()) return;
    std::optional<ProgramFile> referenced = imported_program_file(builder.db(), builder.file(), import);
    if (!referenced) return;
    // The list is copied: fetching another module's names may move the memo they live in.
    const ExportedNames names = exported_names(builder.db(), *referenced);
    for (const CompactName& name : names) {
        ScopedSymbolId symbol = builder.add_symbol(name.as_str());
        ScopedPlaceId place = ScopedPlaceId::symbol(symbol);
        StarImportPlaceholderPredicate placeholder = StarImportPlaceholderPredicate::create(
            builder.db(), StarImportPlaceholderPredicateData{builder.file(), symbol, *referenced});
        ScopedPredicateId id = builder.add_predicate(PredicateOrLiteral::predicate(Predicate{PredicateNode{placeholder}, true}));

        // The symbol and its member places: their state before the binding, kept for the
        // path on which the module does not define the name.
        std::vector<ScopedPlaceId> places{place};
        for (ScopedMemberId member : builder.current_place_table().members_below(place)) places.push_back(ScopedPlaceId::member(member));
        UseDefMapBuilder& use_def = builder.current_use_def_map();
        std::vector<PlaceState> kept;
        for (ScopedPlaceId p : places) kept.push_back(use_def.current_place_state_mut(p));
        FlowSnapshot before = builder.flow_snapshot();

        ScopedReachabilityConstraintId atom = builder.reachability_constraint_of(id);
        use_def.record_reachability_constraint(atom);
        builder.add_definition(place, DefinitionNodeRef{StarImportSite{&import, symbol}});
        std::vector<PlaceState> bound;
        for (ScopedPlaceId p : places) bound.push_back(use_def.current_place_state_mut(p));

        // Back to the reachability before the binding; each place is the union of the bound
        // state under the placeholder and the kept one under its negation.
        builder.flow_restore(std::move(before));
        ScopedReachabilityConstraintId negated = use_def.reachability_constraints.add_not_constraint(atom);
        for (size_t i = 0; i < places.size(); ++i) {
            bound[i].add_reachability(atom, use_def.reachability_constraints);
            kept[i].add_reachability(negated, use_def.reachability_constraints);
            bound[i].merge(std::move(kept[i]), use_def.narrowing_constraints, use_def.reachability_constraints);
            use_def.current_place_state_mut(places[i]) = std::move(bound[i]);
        }
    }
}

}  // namespace zu::core
