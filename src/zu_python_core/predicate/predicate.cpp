#include "zu_python_core/predicate/predicate.h"

namespace zu::core {

bool ClassPatternPredicateKind::operator==(const ClassPatternPredicateKind& other) const {
    return class_ == other.class_ && positional == other.positional && keywords == other.keywords;
}
bool MappingPatternPredicateKind::operator==(const MappingPatternPredicateKind& other) const {
    return entries == other.entries && rest == other.rest;
}
bool SequencePatternPredicateKind::operator==(const SequencePatternPredicateKind& other) const {
    return patterns == other.patterns;
}
bool PatternPredicateKind::Or::operator==(const Or& other) const { return alternatives == other.alternatives; }
bool PatternPredicateKind::As::operator==(const As& other) const { return pattern == other.pattern && name == other.name; }

namespace detail_predicate {

void debug_optional_name(yarl::ast::DebugWriter& w, const std::optional<CompactName>& name) {
    if (!name) {
        w.raw("None");
        return;
    }
    w.begin_tuple("Some");
    w.item();
    debug(w, *name);
    w.end_tuple();
}

template <class T>
void debug_list(yarl::ast::DebugWriter& w, const std::vector<T>& items) {
    w.begin_list();
    for (const T& item : items) {
        w.item();
        debug(w, item);
    }
    w.end_list();
}

}  // namespace detail_predicate

void debug(yarl::ast::DebugWriter& w, const PatternPredicateKind& kind) {
    using K = PatternPredicateKind;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, K::Singleton>) {
                w.begin_tuple("Singleton");
                w.item();
                w.raw(v.value == PatternSingleton::None ? "None" : v.value == PatternSingleton::True ? "True" : "False");
                w.end_tuple();
            } else if constexpr (std::is_same_v<T, K::Value>) {
                w.begin_tuple("Value");
                w.item();
                yarl::query::debug_value(w, v.value);
                w.end_tuple();
            } else if constexpr (std::is_same_v<T, K::Or>) {
                w.begin_tuple("Or");
                w.item();
                detail_predicate::debug_list(w, v.alternatives);
                w.end_tuple();
            } else if constexpr (std::is_same_v<T, ClassPatternPredicateKind>) {
                w.begin_tuple("Class");
                w.item();
                debug(w, v);
                w.end_tuple();
            } else if constexpr (std::is_same_v<T, MappingPatternPredicateKind>) {
                w.begin_tuple("Mapping");
                w.item();
                debug(w, v);
                w.end_tuple();
            } else if constexpr (std::is_same_v<T, SequencePatternPredicateKind>) {
                w.begin_tuple("Sequence");
                w.item();
                debug(w, v);
                w.end_tuple();
            } else if constexpr (std::is_same_v<T, K::As>) {
                w.begin_tuple("As");
                w.item();
                if (v.pattern.empty()) {
                    w.raw("None");
                } else {
                    w.begin_tuple("Some");
                    w.item();
                    debug(w, v.pattern.front());
                    w.end_tuple();
                }
                w.item();
                detail_predicate::debug_optional_name(w, v.name);
                w.end_tuple();
            } else {
                w.begin_tuple("Star");
                w.item();
                detail_predicate::debug_optional_name(w, v.name);
                w.end_tuple();
            }
        },
        kind.v);
}

void debug(yarl::ast::DebugWriter& w, const ClassPatternPredicateKind& kind) {
    w.begin_struct("ClassPatternPredicateKind");
    w.field("class");
    yarl::query::debug_value(w, kind.class_);
    w.field("positional");
    detail_predicate::debug_list(w, kind.positional);
    w.field("keywords");
    detail_predicate::debug_list(w, kind.keywords);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const ClassPatternKeywordPredicateKind& kind) {
    w.begin_struct("ClassPatternKeywordPredicateKind");
    w.field("attr");
    debug(w, kind.attr);
    w.field("pattern");
    debug(w, kind.pattern);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const MappingPatternPredicateKind& kind) {
    w.begin_struct("MappingPatternPredicateKind");
    w.field("entries");
    detail_predicate::debug_list(w, kind.entries);
    w.field("rest");
    detail_predicate::debug_optional_name(w, kind.rest);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const MappingPatternEntryPredicateKind& kind) {
    w.begin_struct("MappingPatternEntryPredicateKind");
    w.field("key");
    yarl::query::debug_value(w, kind.key);
    w.field("pattern");
    debug(w, kind.pattern);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const SequencePatternPredicateKind& kind) {
    w.begin_struct("SequencePatternPredicateKind");
    w.field("patterns");
    detail_predicate::debug_list(w, kind.patterns);
    w.end_struct();
}

void debug(yarl::ast::DebugWriter& w, const PatternPredicateRef& p) { yarl::query::debug_value(w, record_of(p)); }

PredicateOrLiteral PredicateOrLiteral::negated() const {
    if (const bool* b = std::get_if<bool>(&v)) return literal(!*b);
    return predicate(std::get<Predicate>(v).negated());
}

void debug(yarl::ast::DebugWriter& w, const PredicateNode& node) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Expression>) {
                w.begin_tuple("Expression");
                w.item();
                yarl::query::debug_value(w, v);
            } else if constexpr (std::is_same_v<T, ContextManagerSuppressesPredicate>) {
                w.begin_tuple("ContextManagerSuppresses");
                w.item();
                w.begin_struct("ContextManagerSuppressesPredicate");
                w.field("expression");
                yarl::query::debug_value(w, v.expression);
                w.field("is_async");
                w.boolean(v.is_async);
                w.end_struct();
            } else if constexpr (std::is_same_v<T, FinallyNormalPathImpossiblePredicate>) {
                w.begin_tuple("FinallyNormalPathImpossible");
                w.item();
                w.begin_struct("FinallyNormalPathImpossiblePredicate");
                w.field("continuation");
                debug(w, v.continuation);
                w.field("scope");
                yarl::query::debug_value(w, v.scope);
                w.end_struct();
            } else if constexpr (std::is_same_v<T, CallableAndCallExpr>) {
                w.begin_tuple("IsNonTerminalCall");
                w.item();
                yarl::query::debug_value(w, v);
            } else if constexpr (std::is_same_v<T, PredicateNode::IsNonEmptyIterable>) {
                w.begin_tuple("IsNonEmptyIterable");
                w.item();
                yarl::query::debug_value(w, v.iterable);
            } else if constexpr (std::is_same_v<T, PatternPredicate>) {
                w.begin_tuple("Pattern");
                w.item();
                yarl::query::debug_value(w, v);
            } else if constexpr (std::is_same_v<T, PredicateNode::OrPatternAlternative>) {
                w.begin_tuple("OrPatternAlternative");
                w.item();
                yarl::query::debug_value(w, v.scope);
            } else if constexpr (std::is_same_v<T, SubjectElementPatternPredicate>) {
                w.begin_tuple("SubjectElementPattern");
                w.item();
                w.begin_struct("SubjectElementPatternPredicate");
                w.field("pattern");
                yarl::query::debug_value(w, v.pattern);
                w.field("target");
                yarl::query::debug_value(w, v.target);
                w.end_struct();
            } else {
                w.begin_tuple("StarImportPlaceholder");
                w.item();
                yarl::query::debug_value(w, v);
            }
            w.end_tuple();
        },
        node.v);
}

void debug(yarl::ast::DebugWriter& w, const Predicate& predicate) {
    w.begin_struct("Predicate");
    w.field("node");
    debug(w, predicate.node);
    w.field("is_positive");
    w.boolean(predicate.is_positive);
    w.end_struct();
}

}  // namespace zu::core
