#include "zu_python_core/narrowing_constraints/narrowing_constraints.h"

#include <algorithm>

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "zu_python_core/frozen/freeze_nodes.h"

namespace zu::core {

namespace detail_narrowing {
using Id = ScopedNarrowingConstraint;
constexpr Id kTrue = Id::ALWAYS_TRUE;
constexpr Id kFalse = Id::ALWAYS_FALSE;
}  // namespace detail_narrowing

NarrowingNode NarrowingConstraintsBuilder::node(Id id) const {
    const DiagramNode& n = nodes_.at(id.raw);
    return NarrowingNode{ScopedPredicateId{n.atom}, Id{n.first}, Id{n.middle}, Id{n.last}};
}

NarrowingConstraintsBuilder::Id NarrowingConstraintsBuilder::add_positive_atom(ScopedPredicateId predicate) {
    using namespace detail_narrowing;
    if (predicate == ScopedPredicateId::ALWAYS_TRUE) return kTrue;
    if (predicate == ScopedPredicateId::ALWAYS_FALSE) return kFalse;
    return add_interior_node(predicate, kTrue, kFalse, kFalse);
}

NarrowingConstraintsBuilder::Id NarrowingConstraintsBuilder::add_negative_atom(ScopedPredicateId predicate) {
    using namespace detail_narrowing;
    if (predicate == ScopedPredicateId::ALWAYS_TRUE) return kFalse;
    if (predicate == ScopedPredicateId::ALWAYS_FALSE) return kTrue;
    return add_interior_node(predicate, kFalse, kFalse, kTrue);
}

NarrowingConstraintsBuilder::Id NarrowingConstraintsBuilder::add_conditional(ScopedPredicateId atom, Id if_true, Id if_false) {
    using namespace detail_narrowing;
    const DiagramNode node{atom.raw, if_true.raw, kFalse.raw, if_false.raw};
    const uint32_t found = interned_.find(nodes_, node, node.hash());
    if (found != ~0u) return Id{found};
    if (nodes_.size() > kMaxNodes) return kTrue;
    return add_interior_node(atom, if_true, kFalse, if_false);
}

NarrowingConstraintsBuilder::Id NarrowingConstraintsBuilder::add_interior_node(ScopedPredicateId atom, Id hi, Id mid, Id lo) {
    using namespace detail_narrowing;
    if (mid == kTrue) return kTrue;
    if (hi == mid && mid == lo) return mid;
    const Id c = add_or_constraint(hi, mid);
    const Id d = add_or_constraint(lo, mid);
    if (c == d) return c;
    // The atom alone decides when one side is always true: the value is atom or d, or
    // (not atom) or c.
    if (c == kTrue && !(hi == kTrue && lo == kFalse)) return add_interior_node(atom, kTrue, d, kFalse);
    if (d == kTrue && !(hi == kFalse && lo == kTrue)) return add_interior_node(atom, kFalse, c, kTrue);
    const DiagramNode node{atom.raw, hi.raw, mid.raw, lo.raw};
    const uint64_t hash = node.hash();
    const uint32_t found = interned_.find(nodes_, node, hash);
    if (found != ~0u) return Id{found};
    if (nodes_.size() >= kFalse.raw) orvik::platform::panic("assertion failed: value < Self::ALWAYS_FALSE.0 as usize");
    const uint32_t id = uint32_t(nodes_.size());
    nodes_.push_back(node);
    used_.push(false);
    interned_.insert(nodes_, id, hash);
    return Id{id};
}

NarrowingConstraintsBuilder::Id NarrowingConstraintsBuilder::add_or_constraint(Id a, Id b) {
    using namespace detail_narrowing;
    if (a == kTrue || b == kTrue) return kTrue;
    if (a == kFalse) return b;
    if (b == kFalse) return a;
    if (a == b) return a;
    const uint64_t key = ordered_pair_key(a.raw, b.raw);
    const uint32_t hit = or_memo_.find(key);
    if (hit != U64Map::kAbsent) return Id{hit};
    if (nodes_.size() > kMaxNodes) return kTrue;
    const NarrowingNode L = node(a < b ? a : b);
    const NarrowingNode H = node(a < b ? b : a);
    const Id result = orvik::platform::grow_stack_if_needed([&] {
        if (L.atom == H.atom) {
            const Id t = add_or_constraint(L.if_true, H.if_true);
            const Id m = add_or_constraint(L.if_always, H.if_always);
            const Id f = add_or_constraint(L.if_false, H.if_false);
            return add_interior_node(L.atom, t, m, f);
        }
        const bool l_on_top = L.atom > H.atom;
        const NarrowingNode& top = l_on_top ? L : H;
        const Id other = l_on_top ? (a < b ? b : a) : (a < b ? a : b);
        const Id m = add_or_constraint(top.if_always, other);
        return add_interior_node(top.atom, top.if_true, m, top.if_false);
    });
    or_memo_.insert(key, result.raw);
    return result;
}

NarrowingConstraintsBuilder::Id NarrowingConstraintsBuilder::add_and_constraint(Id a, Id b) {
    using namespace detail_narrowing;
    if (a == kFalse || b == kFalse) return kFalse;
    if (a == kTrue) return b;
    if (b == kTrue) return a;
    if (a == b) return a;
    const uint64_t key = ordered_pair_key(a.raw, b.raw);
    const uint32_t hit = and_memo_.find(key);
    if (hit != U64Map::kAbsent) return Id{hit};
    if (nodes_.size() > kMaxNodes) return kTrue;
    const Id lo = a < b ? a : b;
    const Id hi = a < b ? b : a;
    const NarrowingNode L = node(lo);
    const NarrowingNode H = node(hi);
    const Id result = orvik::platform::grow_stack_if_needed([&] {
        if (L.atom == H.atom) {
            const Id ht_or_ha = add_or_constraint(H.if_true, H.if_always);
            const Id t1 = add_and_constraint(L.if_true, ht_or_ha);
            const Id t2 = add_and_constraint(L.if_always, H.if_true);
            const Id t = add_or_constraint(t1, t2);
            const Id m = add_and_constraint(L.if_always, H.if_always);
            const Id hf_or_ha = add_or_constraint(H.if_false, H.if_always);
            const Id f1 = add_and_constraint(L.if_false, hf_or_ha);
            const Id f2 = add_and_constraint(L.if_always, H.if_false);
            const Id f = add_or_constraint(f1, f2);
            return add_interior_node(L.atom, t, m, f);
        }
        const bool l_on_top = L.atom > H.atom;
        const NarrowingNode& top = l_on_top ? L : H;
        const Id other = l_on_top ? hi : lo;
        const Id t = add_and_constraint(top.if_true, other);
        const Id m = add_and_constraint(top.if_always, other);
        const Id f = add_and_constraint(top.if_false, other);
        return add_interior_node(top.atom, t, m, f);
    });
    and_memo_.insert(key, result.raw);
    return result;
}

void NarrowingConstraintsBuilder::mark_used(Id id) { mark_reachable_nodes(nodes_, used_, id); }

NarrowingConstraints NarrowingConstraintsBuilder::build() && {
    std::vector<NarrowingNode> nodes;
    nodes.reserve(nodes_.size());
    for (const DiagramNode& n : nodes_) nodes.push_back(NarrowingNode{ScopedPredicateId{n.atom}, Id{n.first}, Id{n.middle}, Id{n.last}});
    return NarrowingConstraints(freeze_nodes(std::move(nodes), std::move(used_)));
}

bool narrowing_predicate_less(const NarrowingPredicate& a, const NarrowingPredicate& b) {
    if (a.place_kind != b.place_kind) return a.place_kind < b.place_kind;
    if (a.place_id != b.place_id) return a.place_id < b.place_id;
    return a.predicate.raw < b.predicate.raw;
}

bool narrows_place(const std::vector<NarrowingPredicate>& sorted, ScopedPredicateId predicate, ScopedPlaceId place) {
    const NarrowingPredicate key{predicate, uint32_t(place.kind), place.id};
    return std::binary_search(sorted.begin(), sorted.end(), key, narrowing_predicate_less);
}

void debug(yarl::ast::DebugWriter& w, const NarrowingNode& node) {
    w.begin_struct("NarrowingNode");
    w.field("atom");
    debug(w, node.atom);
    w.field("if_true");
    debug(w, node.if_true);
    w.field("if_always");
    debug(w, node.if_always);
    w.field("if_false");
    debug(w, node.if_false);
    w.end_struct();
}

}  // namespace zu::core
