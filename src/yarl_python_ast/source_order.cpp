#include "yarl_python_ast/source_order.h"

#include "yarl_python_ast/queries.h"

namespace yarl::ast {

namespace {

// Positional items and keyword items merged: before each positional item, every keyword not yet
// walked that starts before it; the remaining keywords at the end.
template <class P, class K>
void merge_by_start(Span<P> positional, Span<K> keywords, ChildVisitor visit) {
    uint32_t k = 0;
    for (const P& item : positional) {
        TextSize start = AnyNodeRef(item).range().start();
        while (k < keywords.size() && keywords[k].range().start() < start) visit(AnyNodeRef(&keywords[k++]));
        visit(AnyNodeRef(item));
    }
    while (k < keywords.size()) visit(AnyNodeRef(&keywords[k++]));
}

void format_spec_elements(const InterpolatedElement& field, ChildVisitor visit) {
    visit(AnyNodeRef(field.expression));
    if (field.format_spec)
        for (InterpolatedSegment element : field.format_spec->elements) visit(AnyNodeRef(element));
}

}  // namespace

void for_each_source_child(AnyNodeRef node, ChildVisitor visit) {
    switch (node.kind()) {
        case NodeKind::ExprIf: {
            const auto* n = node.as<ExprIf>();
            visit(AnyNodeRef(n->body));
            visit(AnyNodeRef(n->test));
            visit(AnyNodeRef(n->orelse));
            return;
        }
        case NodeKind::ExprCompare: {
            const auto* n = node.as<ExprCompare>();
            visit(AnyNodeRef(n->left()));
            uint32_t pairs = std::min(n->ops.size(), n->operands.size() - 1);
            for (uint32_t i = 1; i <= pairs; ++i) visit(AnyNodeRef(n->operands[i]));
            return;
        }
        case NodeKind::InterpolatedElement:
            format_spec_elements(*node.as<InterpolatedElement>(), visit);
            return;
        case NodeKind::Arguments: {
            const auto* n = node.as<Arguments>();
            merge_by_start(n->args, n->keywords, visit);
            return;
        }
        case NodeKind::PatternArguments: {
            const auto* n = node.as<PatternArguments>();
            merge_by_start(n->patterns, n->keywords, visit);
            return;
        }
        case NodeKind::PatternMatchMapping: {
            const auto* n = node.as<PatternMatchMapping>();
            uint32_t pairs = std::min(n->keys.size(), n->patterns.size());
            bool rest_pending = n->rest.has_value();
            for (uint32_t i = 0; i < pairs; ++i) {
                if (rest_pending && n->rest->range().start() < n->keys[i].range().start()) {
                    visit(AnyNodeRef(&*n->rest));
                    rest_pending = false;
                }
                visit(AnyNodeRef(n->keys[i]));
                visit(AnyNodeRef(n->patterns[i]));
            }
            if (rest_pending) visit(AnyNodeRef(&*n->rest));
            return;
        }
        case NodeKind::Parameters:
            for (AnyParameterRef p : node.as<Parameters>()->iter_source_order()) {
                if (p.is_variadic())
                    visit(AnyNodeRef(&p.parameter()));
                else
                    visit(AnyNodeRef(p.with_default()));
            }
            return;
        default:
            for_each_child(node, visit);
            return;
    }
}

}  // namespace yarl::ast
