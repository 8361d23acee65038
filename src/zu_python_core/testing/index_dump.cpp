#include "zu_python_core/testing/index_dump.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "yarl_db/source/source_text.h"
#include "yarl_python_ast/debug_writer.h"
#include "zu_python_core/definition/definition_kind.h"

namespace zu::core::testing {

namespace {

class Dumper {
public:
    Dumper(SemanticDb& db, ProgramFile file, const SemanticIndex& index)
        : db_(db), index_(index), text_(yarl::db::source_text(db, program_file_file(db, file))->as_str()) {}

    std::string run() {
        for (size_t i = 0; i < index_.scopes.size(); ++i) dump_scope(FileScopeId::from_index(i));
        if (!index_.imported_modules.empty()) {
            out_ += "imported_modules:";
            for (size_t i = 0; i < index_.imported_modules.size(); ++i)
                out_ += (i == 0 ? " " : ", ") + index_.imported_modules[i].as_str();
            out_ += "\n";
        }
        for (const yarl::parser::SemanticSyntaxError& error : index_.semantic_syntax_errors)
            out_ += fmt::format("error {} {}\n", position(error.range.start().raw), error.message());
        return std::move(out_);
    }

private:
    std::string position(uint32_t offset) const {
        uint32_t line = 1;
        uint32_t column = 1;
        for (uint32_t i = 0; i < offset && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return fmt::format("{}:{}", line, column);
    }

    std::string source(yarl::TextRange range) const {
        return std::string(text_.substr(range.start().raw, range.end().raw - range.start().raw));
    }

    std::string place_name(const PlaceTable& table, ScopedPlaceId place) const {
        if (place.is_symbol()) return std::string(table.symbol(place.as_symbol()).name.as_str());
        return member_display(table.member(place.as_member()).expression.as_ref());
    }

    // The position of a definition in the scope's list (0: none found).
    uint32_t definition_position(const UseDefMap& map, const std::optional<Definition>& definition) const {
        if (!definition) return 0;
        // The frozen list has one slot per definition: position p is slot p - 1.
        const auto& all = map.all_definitions();
        for (uint32_t i = 0; i < all.size(); ++i)
            if (all[i].definition == definition) return i + 1;
        return 0;
    }

    std::string predicate_atom(ScopedPredicateId id) const { return fmt::format("p{}", id.raw); }

    std::string reachability(const UseDefMap& map, ScopedReachabilityConstraintId id) const {
        using R = ScopedReachabilityConstraintId;
        if (id == R::ALWAYS_TRUE) return "true";
        if (id == R::AMBIGUOUS) return "ambiguous";
        if (id == R::ALWAYS_FALSE) return "false";
        const ReachabilityNode& node = map.constraints().reachability.get(id);
        if (node.if_true == R::ALWAYS_TRUE && node.if_ambiguous == R::AMBIGUOUS && node.if_false == R::ALWAYS_FALSE)
            return predicate_atom(node.atom);
        if (node.if_true == R::ALWAYS_FALSE && node.if_ambiguous == R::AMBIGUOUS && node.if_false == R::ALWAYS_TRUE)
            return "not " + predicate_atom(node.atom);
        return fmt::format("({} ? {} : {} : {})", predicate_atom(node.atom), reachability(map, node.if_true),
                           reachability(map, node.if_ambiguous), reachability(map, node.if_false));
    }

    std::string narrowing(const UseDefMap& map, ScopedNarrowingConstraint id) const {
        using N = ScopedNarrowingConstraint;
        if (id == N::ALWAYS_TRUE) return "true";
        if (id == N::ALWAYS_FALSE) return "false";
        const NarrowingNode& node = map.constraints().narrowing.get(id);
        if (node.if_true == N::ALWAYS_TRUE && node.if_always == N::ALWAYS_FALSE && node.if_false == N::ALWAYS_FALSE)
            return predicate_atom(node.atom);
        if (node.if_true == N::ALWAYS_FALSE && node.if_always == N::ALWAYS_FALSE && node.if_false == N::ALWAYS_TRUE)
            return "not " + predicate_atom(node.atom);
        return fmt::format("({} ? {} : {} : {})", predicate_atom(node.atom), narrowing(map, node.if_true),
                           narrowing(map, node.if_always), narrowing(map, node.if_false));
    }

    std::string binding(const UseDefMap& map, const BindingItem& item) const {
        std::string out;
        switch (item.kind) {
            case BindingItem::Kind::Unbound: out = "unbound"; break;
            case BindingItem::Kind::Undefined: out = "undefined"; break;
            case BindingItem::Kind::Deleted: out = "deleted"; break;
            case BindingItem::Kind::Defined: out = fmt::format("d{}", definition_position(map, item.definition)); break;
        }
        if (item.narrowing_constraint != ScopedNarrowingConstraint::ALWAYS_TRUE)
            out += " narrowed " + narrowing(map, item.narrowing_constraint);
        if (item.reachability_constraint != ScopedReachabilityConstraintId::ALWAYS_TRUE)
            out += " if " + reachability(map, item.reachability_constraint);
        return out;
    }

    std::string bindings(const UseDefMap& map, BindingsIter iter) const {
        std::string out;
        if (iter.form() == BindingsIter::Form::ConstraintOnly) return "constraint " + narrowing(map, iter.constraint());
        for (const BindingItem& item : iter.collect()) {
            if (!out.empty()) out += ", ";
            out += binding(map, item);
        }
        return out;
    }

    std::string declarations(const UseDefMap& map, DeclarationsIter iter, bool& any) const {
        std::string out;
        for (const DeclarationItem& item : iter.collect()) {
            if (!out.empty()) out += ", ";
            if (item.kind == BindingItem::Kind::Defined) {
                any = true;
                out += fmt::format("d{}", definition_position(map, item.definition));
            } else {
                out += "undeclared";
            }
            if (item.reachability_constraint != ScopedReachabilityConstraintId::ALWAYS_TRUE)
                out += " if " + reachability(map, item.reachability_constraint);
        }
        return out;
    }

    std::string predicate_node(const PlaceTable& table, const PredicateNode& node) const {
        return std::visit(
            [&](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Expression>) {
                    return "Expression `" + source(v.node_ref(db_).any(module()).range()) + "`";
                } else if constexpr (std::is_same_v<T, ContextManagerSuppressesPredicate>) {
                    return "ContextManagerSuppresses `" + source(v.expression.node_ref(db_).any(module()).range()) + "`";
                } else if constexpr (std::is_same_v<T, FinallyNormalPathImpossiblePredicate>) {
                    return "FinallyNormalPathImpossible";
                } else if constexpr (std::is_same_v<T, CallableAndCallExpr>) {
                    return "IsNonTerminalCall `" + source(v.call_expr(db_).node_ref(db_).any(module()).range()) + "`";
                } else if constexpr (std::is_same_v<T, PredicateNode::IsNonEmptyIterable>) {
                    return "IsNonEmptyIterable `" + source(v.iterable.node_ref(db_).any(module()).range()) + "`";
                } else if constexpr (std::is_same_v<T, PatternPredicate>) {
                    return "Pattern";
                } else if constexpr (std::is_same_v<T, PredicateNode::OrPatternAlternative>) {
                    return "OrPatternAlternative";
                } else if constexpr (std::is_same_v<T, SubjectElementPatternPredicate>) {
                    return "SubjectElementPattern";
                } else {
                    return "StarImportPlaceholder " + std::string(table.symbol(v.symbol_id(db_)).name.as_str());
                }
            },
            node.v);
    }

    const yarl::db::ParsedModuleRef& module() const { return *module_; }

    // The scope of a use's node: the scope of the expression, or for the name of a `def`
    // (not an expression) the scope of the function's definition.
    FileScopeId use_scope(uint32_t node) {
        if (def_name_scopes_.empty()) {
            def_name_scopes_.emplace(0, FileScopeId());
            for (size_t i = 0; i < index_.scopes.size(); ++i) {
                const FileScopeId scope = FileScopeId::from_index(i);
                for (const DefinitionSlot& slot : index_.use_def_map(scope)->all_definitions()) {
                    if (!slot.definition) continue;
                    const DefinitionKind& kind = slot.definition->kind(db_);
                    if (const auto* function = kind.get_if<DefinitionKindTag::Function>())
                        def_name_scopes_.emplace(function->function(module()).name.node_index().load().raw(), scope);
                }
            }
        }
        auto found = def_name_scopes_.find(node);
        if (found != def_name_scopes_.end()) return found->second;
        return index_.scope_id_for_node(yarl::ast::NodeIndex::from_ordinal(node - 1));
    }

    void dump_scope(FileScopeId id) {
        const Scope& scope = index_.scope(id);
        out_ += fmt::format("scope {} {}", id.index(), node_scope_kind_name(scope.node_kind()));
        if (scope.parent) out_ += fmt::format(" parent {}", scope.parent.index());
        out_ += "\n";
        const PlaceTable& table = *index_.place_table(id);
        const UseDefMap& map = *index_.use_def_map(id);
        for (const Symbol& symbol : table.symbols()) out_ += fmt::format("  symbol {} 0x{:02x}\n", symbol.name.as_str(), symbol.flags);
        for (const Member& member : table.members())
            out_ += fmt::format("  member {} 0x{:02x}\n", member_display(member.expression.as_ref()), member.flags);
        const auto& all = map.all_definitions();
        for (uint32_t slot = 0; slot < all.size(); ++slot) {
            if (!all[slot].definition) continue;
            const uint32_t i = slot + 1;
            const Definition definition = *all[slot].definition;
            std::string kind;
            yarl::ast::DebugWriter writer(kind);
            debug(writer, definition.kind(db_));
            out_ += fmt::format("  def {} {} {}\n", i, place_name(table, definition.place_info(db_).place), kind);
        }
        const auto& predicates = map.constraints().predicates;
        for (size_t i = 0; i < predicates.size(); ++i)
            out_ += fmt::format("  predicate {} {}{}\n", i, predicate_node(table, predicates[i].node),
                                predicates[i].is_positive ? "" : " negated");
        // Uses of this scope, in use order.
        std::vector<std::pair<ScopedUseId, uint32_t>> uses;
        for (const auto& [node, use] : index_.use_ids_by_node)
            if (use_scope(node) == id) uses.emplace_back(use, node);
        std::sort(uses.begin(), uses.end());
        for (const auto& [use, node] : uses) {
            const yarl::ast::AnyNodeRef expr = module().node_by_index(yarl::ast::NodeIndex::from_ordinal(node - 1)).node();
            out_ += fmt::format("  use {} {}: {}\n", source(expr.range()), position(expr.range().start().raw),
                                bindings(map, map.bindings_at_use(use)));
        }
        for (size_t i = 0; i < table.symbols().size(); ++i) {
            const ScopedPlaceId place = ScopedPlaceId::symbol(ScopedSymbolId::from_index(i));
            out_ += fmt::format("  end {}: {}\n", place_name(table, place), bindings(map, map.end_of_scope_bindings(place)));
        }
        for (size_t i = 0; i < table.members().size(); ++i) {
            const ScopedPlaceId place = ScopedPlaceId::member(ScopedMemberId::from_index(i));
            out_ += fmt::format("  end {}: {}\n", place_name(table, place), bindings(map, map.end_of_scope_bindings(place)));
        }
        auto declared = [&](ScopedPlaceId place) {
            bool any = false;
            const std::string text = declarations(map, map.end_of_scope_declarations(place), any);
            if (any) out_ += fmt::format("  declared {}: {}\n", place_name(table, place), text);
        };
        for (size_t i = 0; i < table.symbols().size(); ++i) declared(ScopedPlaceId::symbol(ScopedSymbolId::from_index(i)));
        for (size_t i = 0; i < table.members().size(); ++i) declared(ScopedPlaceId::member(ScopedMemberId::from_index(i)));
        // The snapshots nested scopes took of this scope's places.
        for (const auto& [key, snapshot] : index_.enclosing_snapshots) {
            if (key.enclosing_scope != id) continue;
            const EagerSnapshotResult found = map.enclosing_snapshot(snapshot, false);
            std::string what = "none";
            if (found.status == EagerSnapshotStatus::FoundBindings) {
                what = bindings(map, *found.bindings);
            } else if (found.status == EagerSnapshotStatus::FoundConstraint) {
                what = "constraint " + narrowing(map, found.constraint);
            }
            out_ += fmt::format("  snapshot {} for scope {} {}: {}\n", place_name(table, key.enclosing_place), key.nested_scope.index(),
                                key.nested_laziness == ScopeLaziness::Eager ? "eager" : "lazy", what);
        }
    }

    SemanticDb& db_;
    const SemanticIndex& index_;
    std::string_view text_;
    std::optional<yarl::db::ParsedModuleRef> module_;
    std::string out_;
    std::unordered_map<uint32_t, FileScopeId> def_name_scopes_;

    friend std::string zu::core::testing::dump_index(SemanticDb&, ProgramFile, const SemanticIndex&);
};

}  // namespace

std::string dump_index(SemanticDb& db, ProgramFile file, const SemanticIndex& index) {
    Dumper dumper(db, file, index);
    const yarl::db::PythonFile python_file = file.python_file(db);
    dumper.module_.emplace(yarl::db::parsed_module(db, python_file).load(db));
    return dumper.run();
}

}  // namespace zu::core::testing
