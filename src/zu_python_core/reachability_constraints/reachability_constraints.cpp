#include "zu_python_core/reachability_constraints/reachability_constraints.h"

#include "orvik_platform/panic.h"
#include "orvik_platform/stack_guard.h"
#include "zu_python_core/frozen/freeze_nodes.h"

namespace zu::core {

namespace detail_reachability {
using Id = ScopedReachabilityConstraintId;
constexpr Id kTrue = Id::ALWAYS_TRUE;
constexpr Id kFalse = Id::ALWAYS_FALSE;
constexpr Id kAmbiguous = Id::AMBIGUOUS;
}  // namespace detail_reachability

ReachabilityNode ReachabilityConstraintsBuilder::node(Id id) const {
    const DiagramNode& n = nodes_.at(id.raw);
    return ReachabilityNode{ScopedPredicateId{n.atom}, Id{n.first}, Id{n.middle}, Id{n.last}};
}

ReachabilityConstraintsBuilder::Id ReachabilityConstraintsBuilder::add_atom(ScopedPredicateId predicate) {
    using namespace detail_reachability;
    return add_interior_node(predicate, kTrue, kAmbiguous, kFalse);
}

ReachabilityConstraintsBuilder::Id ReachabilityConstraintsBuilder::add_interior_node(ScopedPredicateId atom, Id if_true,
                                                                                    Id if_ambiguous, Id if_false) {
    if (if_true == if_false) return if_true;
    const DiagramNode node{atom.raw, if_true.raw, if_ambiguous.raw, if_false.raw};
    const uint64_t hash = node.hash();
    const uint32_t found = interned_.find(nodes_, node, hash);
    if (found != ~0u) return Id{found};
    if (nodes_.size() >= Id::SMALLEST_TERMINAL.raw) orvik::platform::panic("assertion failed: value < Self::SMALLEST_TERMINAL.0 as usize");
    const uint32_t id = uint32_t(nodes_.size());
    nodes_.push_back(node);
    used_.push(false);
    interned_.insert(nodes_, id, hash);
    return Id{id};
}

ReachabilityConstraintsBuilder::Id ReachabilityConstraintsBuilder::add_not_constraint(Id a) {
    using namespace detail_reachability;
    if (a == kTrue) return kFalse;
    if (a == kFalse) return kTrue;
    if (a == kAmbiguous) return kAmbiguous;
    const uint32_t memo = not_memo_.find(a.raw);
    if (memo != U64Map::kAbsent) return Id{memo};
    if (nodes_.size() > kMaxNodes) return kAmbiguous;
    const ReachabilityNode n = node(a);
    const Id result = orvik::platform::grow_stack_if_needed([&] {
        const Id t = add_not_constraint(n.if_true);
        const Id m = add_not_constraint(n.if_ambiguous);
        const Id f = add_not_constraint(n.if_false);
        return add_interior_node(n.atom, t, m, f);
    });
    not_memo_.insert(a.raw, result.raw);
    return result;
}

ReachabilityConstraintsBuilder::Id ReachabilityConstraintsBuilder::add_or_constraint(Id a, Id b) { return combine(a, b, true); }

ReachabilityConstraintsBuilder::Id ReachabilityConstraintsBuilder::add_and_constraint(Id a, Id b) { return combine(a, b, false); }

ReachabilityConstraintsBuilder::Id ReachabilityConstraintsBuilder::combine(Id a, Id b, bool is_or) {
    using namespace detail_reachability;
    // The absorbing terminal and the neutral one of the operation.
    const Id absorbing = is_or ? kTrue : kFalse;
    const Id neutral = is_or ? kFalse : kTrue;
    if (a == absorbing || b == absorbing) return absorbing;
    if (a == neutral) return b;
    if (b == neutral) return a;
    if (a == b) return a;
    const Id lo = a < b ? a : b;
    const Id hi = a < b ? b : a;
    U64Map& memo = is_or ? or_memo_ : and_memo_;
    const uint64_t key = ordered_pair_key(lo.raw, hi.raw);
    const uint32_t hit = memo.find(key);
    if (hit != U64Map::kAbsent) return Id{hit};
    if (nodes_.size() > kMaxNodes) return kAmbiguous;

    const Id result = orvik::platform::grow_stack_if_needed([&] {
        // Only AMBIGUOUS can remain as a terminal; it is larger than every interior id.
        ScopedPredicateId atom;
        Id t, m, f;
        const ReachabilityNode L = node(lo);
        if (hi == kAmbiguous) {
            atom = L.atom;
            t = combine(L.if_true, kAmbiguous, is_or);
            f = combine(L.if_false, kAmbiguous, is_or);
            m = t != f ? combine(L.if_ambiguous, kAmbiguous, is_or) : f;
        } else {
            const ReachabilityNode H = node(hi);
            if (L.atom == H.atom) {
                atom = L.atom;
                t = combine(L.if_true, H.if_true, is_or);
                f = combine(L.if_false, H.if_false, is_or);
                m = t != f ? combine(L.if_ambiguous, H.if_ambiguous, is_or) : f;
            } else {
                const bool lo_on_top = L.atom > H.atom;
                const ReachabilityNode& top = lo_on_top ? L : H;
                const Id other = lo_on_top ? hi : lo;
                atom = top.atom;
                t = combine(top.if_true, other, is_or);
                f = combine(top.if_false, other, is_or);
                m = t != f ? combine(top.if_ambiguous, other, is_or) : f;
            }
        }
        return add_interior_node(atom, t, m, f);
    });
    memo.insert(key, result.raw);
    return result;
}

void ReachabilityConstraintsBuilder::mark_used(Id id) { mark_reachable_nodes(nodes_, used_, id); }

ReachabilityConstraints ReachabilityConstraintsBuilder::build() && {
    std::vector<ReachabilityNode> nodes;
    nodes.reserve(nodes_.size());
    for (const DiagramNode& n : nodes_) nodes.push_back(ReachabilityNode{ScopedPredicateId{n.atom}, Id{n.first}, Id{n.middle}, Id{n.last}});
    return ReachabilityConstraints(freeze_nodes(std::move(nodes), std::move(used_)));
}

void debug(yarl::ast::DebugWriter& w, const ReachabilityNode& node) {
    w.begin_struct("ReachabilityNode");
    w.field("atom");
    debug(w, node.atom);
    w.field("if_true");
    debug(w, node.if_true);
    w.field("if_ambiguous");
    debug(w, node.if_ambiguous);
    w.field("if_false");
    debug(w, node.if_false);
    w.end_struct();
}

}  // namespace zu::core
