#include "zu_python_core/use_def/place_state/place_state.h"

#include "orvik_platform/panic.h"

namespace zu::core {

namespace detail_place_state {

// Merges two live lists sorted by definition position into one: an entry of one side alone is
// kept as it is, an entry both sides hold is combined.
template <class List, class Combine>
List merge_by_position(const List& a, const List& b, Combine combine) {
    List merged;
    merged.reserve(a.size() + b.size());
    uint32_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].position() == b[j].position()) {
            merged.push_back(combine(a[i], b[j]));
            ++i;
            ++j;
        } else if (a[i].position() < b[j].position()) {
            merged.push_back(a[i++]);
        } else {
            merged.push_back(b[j++]);
        }
    }
    for (; i < a.size(); ++i) merged.push_back(a[i]);
    for (; j < b.size(); ++j) merged.push_back(b[j]);
    return merged;
}

}  // namespace detail_place_state

void check_definition_position(uint32_t position) {
    if (position & kEntryFlag) orvik::platform::panic("scopes cannot contain more than 2^31 definitions");
}

PlaceBindings PlaceBindings::unbound(ScopedReachabilityConstraintId reachability) {
    PlaceBindings b;
    b.live_bindings.push_back(LiveBinding{0, ScopedNarrowingConstraint::ALWAYS_TRUE, reachability});
    return b;
}

void PlaceBindings::record_binding(ScopedDefinitionId binding, ScopedReachabilityConstraintId reachability, bool is_class_scope,
                                   bool is_symbol, bool keep_previous, bool persistent) {
    if (is_class_scope && is_symbol && !live_bindings.empty() && live_bindings.front().position() == 0) {
        unbound_narrowing = live_bindings.front().narrowing_constraint;
    }
    if (!keep_previous) live_bindings.retain([](const LiveBinding& b) { return b.is_persistent(); });
    check_definition_position(binding.raw);
    live_bindings.push_back(
        LiveBinding{binding.raw | (persistent ? kEntryFlag : 0), ScopedNarrowingConstraint::ALWAYS_TRUE, reachability});
}

void PlaceBindings::merge(PlaceBindings other, NarrowingConstraintsBuilder& narrowing, ReachabilityConstraintsBuilder& reachability) {
    if (unbound_narrowing && other.unbound_narrowing) {
        unbound_narrowing = narrowing.add_or_constraint(*unbound_narrowing, *other.unbound_narrowing);
    } else {
        unbound_narrowing.reset();
    }
    live_bindings = detail_place_state::merge_by_position(
        live_bindings, other.live_bindings, [&](const LiveBinding& x, const LiveBinding& y) {
            return LiveBinding{x.binding, narrowing.add_or_constraint(x.narrowing_constraint, y.narrowing_constraint),
                               reachability.add_or_constraint(x.reachability_constraint, y.reachability_constraint)};
        });
}

PlaceDeclarations PlaceDeclarations::undeclared(ScopedReachabilityConstraintId reachability) {
    PlaceDeclarations d;
    d.live_declarations.push_back(LiveDeclaration{0, reachability});
    return d;
}

void PlaceDeclarations::record_declaration(ScopedDefinitionId declaration, ScopedReachabilityConstraintId reachability) {
    live_declarations.clear();
    check_definition_position(declaration.raw);
    live_declarations.push_back(LiveDeclaration{declaration.raw, reachability});
}

void PlaceDeclarations::clear_import_declarations() {
    live_declarations.retain([](const LiveDeclaration& d) { return !d.is_import_declaration(); });
}

void PlaceDeclarations::add_import_declaration(ScopedDefinitionId declaration, ScopedReachabilityConstraintId reachability) {
    check_definition_position(declaration.raw);
    live_declarations.push_back(LiveDeclaration{declaration.raw | kEntryFlag, reachability});
}

void PlaceDeclarations::merge(PlaceDeclarations other, ReachabilityConstraintsBuilder& reachability) {
    live_declarations = detail_place_state::merge_by_position(
        live_declarations, other.live_declarations, [&](const LiveDeclaration& x, const LiveDeclaration& y) {
            return LiveDeclaration{x.declaration, reachability.add_or_constraint(x.reachability_constraint, y.reachability_constraint)};
        });
}

PlaceState PlaceState::fresh(ScopedReachabilityConstraintId reachability) {
    return PlaceState{PlaceBindings::unbound(reachability), PlaceDeclarations::undeclared(reachability)};
}

void PlaceState::merge(PlaceState other, NarrowingConstraintsBuilder& narrowing, ReachabilityConstraintsBuilder& reachability) {
    bindings.merge(std::move(other.bindings), narrowing, reachability);
    declarations.merge(std::move(other.declarations), reachability);
}

std::pair<ScopedNarrowingConstraint, ScopedReachabilityConstraintId> PlaceState::merge_first_entries(
    const PlaceBindings& other, NarrowingConstraintsBuilder& narrowing, ReachabilityConstraintsBuilder& reachability) {
    LiveBinding& mine = bindings.live_bindings[0];
    const LiveBinding& theirs = other.live_bindings[0];
    LiveDeclaration& declaration = declarations.live_declarations[0];
    const ScopedNarrowingConstraint n = narrowing.add_or_constraint(mine.narrowing_constraint, theirs.narrowing_constraint);
    const ScopedReachabilityConstraintId r =
        reachability.add_or_constraint(mine.reachability_constraint, theirs.reachability_constraint);
    mine.narrowing_constraint = n;
    mine.reachability_constraint = r;
    declaration.reachability_constraint = r;
    return {n, r};
}

bool PlaceState::is_untouched() const {
    if (bindings.unbound_narrowing) return false;
    if (bindings.live_bindings.size() != 1 || declarations.live_declarations.size() != 1) return false;
    const LiveBinding& b = bindings.live_bindings[0];
    const LiveDeclaration& d = declarations.live_declarations[0];
    return b.binding == 0 && b.narrowing_constraint == ScopedNarrowingConstraint::ALWAYS_TRUE &&
           b.reachability_constraint == ScopedReachabilityConstraintId::ALWAYS_TRUE && d.position() == 0 &&
           d.reachability_constraint == ScopedReachabilityConstraintId::ALWAYS_TRUE;
}

void PlaceState::add_reachability(ScopedReachabilityConstraintId c, ReachabilityConstraintsBuilder& reachability) {
    for (LiveBinding& b : bindings.live_bindings) b.reachability_constraint = reachability.add_and_constraint(b.reachability_constraint, c);
    for (LiveDeclaration& d : declarations.live_declarations) {
        d.reachability_constraint = reachability.add_and_constraint(d.reachability_constraint, c);
    }
}

void PlaceState::add_narrowing(ScopedNarrowingConstraint c, NarrowingConstraintsBuilder& narrowing) {
    for (LiveBinding& b : bindings.live_bindings) b.narrowing_constraint = narrowing.add_and_constraint(b.narrowing_constraint, c);
}

void debug(yarl::ast::DebugWriter& w, const LiveBinding& binding) {
    w.begin_struct("LiveBinding");
    w.field("binding");
    w.unsigned_int(binding.position());
    w.field("persistent");
    w.boolean(binding.is_persistent());
    w.field("narrowing_constraint");
    debug(w, binding.narrowing_constraint);
    w.field("reachability_constraint");
    debug(w, binding.reachability_constraint);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const LiveDeclaration& declaration) {
    w.begin_struct("LiveDeclaration");
    w.field("declaration");
    w.unsigned_int(declaration.position());
    w.field("import_declaration");
    w.boolean(declaration.is_import_declaration());
    w.field("reachability_constraint");
    debug(w, declaration.reachability_constraint);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const PlaceBindings& bindings) {
    w.begin_struct("PlaceBindings");
    w.field("unbound_narrowing");
    if (bindings.unbound_narrowing) {
        w.begin_tuple("Some");
        w.item();
        debug(w, *bindings.unbound_narrowing);
        w.end_tuple();
    } else {
        w.raw("None");
    }
    w.field("live_bindings");
    w.begin_list();
    for (const LiveBinding& b : bindings.live_bindings) {
        w.item();
        debug(w, b);
    }
    w.end_list();
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const PlaceState& state) {
    w.begin_struct("PlaceState");
    w.field("bindings");
    debug(w, state.bindings);
    w.field("declarations");
    w.begin_list();
    for (const LiveDeclaration& d : state.declarations.live_declarations) {
        w.item();
        debug(w, d);
    }
    w.end_list();
    w.end_struct();
}

}  // namespace zu::core
