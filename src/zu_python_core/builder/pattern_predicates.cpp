#include "zu_python_core/builder/pattern_predicates.h"

#include "orvik_platform/stack_guard.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace detail_pattern_predicates {
std::optional<CompactName> name_of(const yarl::ast::Option<yarl::ast::Identifier>& name) {
    if (!name) return std::nullopt;
    return CompactName(name->id.as_str());
}
}  // namespace detail_pattern_predicates

PatternPredicateKind pattern_predicate_kind(SemanticIndexBuilder& builder, yarl::ast::Pattern pattern) {
    namespace ast = yarl::ast;
    using detail_pattern_predicates::name_of;
    return orvik::platform::grow_stack_if_needed([&]() -> PatternPredicateKind {
        switch (pattern.kind()) {
            case ast::NodeKind::PatternMatchValue:
                return {PatternPredicateKind::Value{
                    builder.add_standalone_expression(pattern.as<ast::PatternMatchValue>()->value, ExpressionKind::normal())}};
            case ast::NodeKind::PatternMatchSingleton: {
                ast::SingletonConstant value = pattern.as<ast::PatternMatchSingleton>()->value;
                PatternSingleton singleton = value == ast::SingletonConstant::None   ? PatternSingleton::None
                                             : value == ast::SingletonConstant::True ? PatternSingleton::True
                                                                                     : PatternSingleton::False;
                return {PatternPredicateKind::Singleton{singleton}};
            }
            case ast::NodeKind::PatternMatchSequence: {
                SequencePatternPredicateKind sequence;
                for (ast::Pattern p : pattern.as<ast::PatternMatchSequence>()->patterns) {
                    sequence.patterns.push_back(pattern_predicate_kind(builder, p));
                }
                return {std::move(sequence)};
            }
            case ast::NodeKind::PatternMatchMapping: {
                const auto* mapping = pattern.as<ast::PatternMatchMapping>();
                MappingPatternPredicateKind kind;
                uint32_t count = std::min(mapping->keys.size(), mapping->patterns.size());
                for (uint32_t i = 0; i < count; ++i) {
                    Expression key = builder.add_standalone_expression(mapping->keys[i], ExpressionKind::normal());
                    kind.entries.push_back(MappingPatternEntryPredicateKind{key, pattern_predicate_kind(builder, mapping->patterns[i])});
                }
                kind.rest = name_of(mapping->rest);
                return {std::move(kind)};
            }
            case ast::NodeKind::PatternMatchClass: {
                const auto* cls = pattern.as<ast::PatternMatchClass>();
                ClassPatternPredicateKind kind;
                kind.class_ = builder.add_standalone_expression(cls->cls, ExpressionKind::normal());
                for (ast::Pattern p : cls->arguments.patterns) kind.positional.push_back(pattern_predicate_kind(builder, p));
                for (const ast::PatternKeyword& keyword : cls->arguments.keywords) {
                    kind.keywords.push_back(ClassPatternKeywordPredicateKind{CompactName(keyword.attr.id.as_str()),
                                                                             pattern_predicate_kind(builder, keyword.pattern)});
                }
                return {std::move(kind)};
            }
            case ast::NodeKind::PatternMatchStar:
                return {PatternPredicateKind::Star{name_of(pattern.as<ast::PatternMatchStar>()->name)}};
            case ast::NodeKind::PatternMatchAs: {
                const auto* as = pattern.as<ast::PatternMatchAs>();
                PatternPredicateKind::As kind;
                if (as->pattern) kind.pattern.push_back(pattern_predicate_kind(builder, *as->pattern));
                kind.name = name_of(as->name);
                return {std::move(kind)};
            }
            default: {
                PatternPredicateKind::Or kind;
                for (ast::Pattern p : pattern.as<ast::PatternMatchOr>()->patterns) kind.alternatives.push_back(pattern_predicate_kind(builder, p));
                return {std::move(kind)};
            }
        }
    });
}

}  // namespace zu::core
