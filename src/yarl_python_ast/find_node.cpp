#include "yarl_python_ast/find_node.h"

#include "orvik_platform/panic.h"

namespace yarl::ast {

namespace {

class CoveringVisitor {
public:
    explicit CoveringVisitor(TextRange target) : target_(target) {}

    TraversalSignal enter(AnyNodeRef node) {
        if (done_ || !node.range().contains_range(target_)) return TraversalSignal::Skip;
        path_.push_back(node);
        return TraversalSignal::Traverse;
    }
    // Leaving the deepest covering node ends the search. Identity stands for node equality:
    // the nodes left before the last one on the path leaves are its descendants, which never
    // equal it.
    void leave(AnyNodeRef node) {
        if (!done_ && !path_.empty() && path_.back().is_same(node)) done_ = true;
    }

    std::vector<AnyNodeRef> take_path() { return std::move(path_); }

private:
    TextRange target_;
    std::vector<AnyNodeRef> path_;
    bool done_ = false;
};

}  // namespace

CoveringPath find_covering_node(AnyNodeRef root, TextRange target) {
    if (!root.range().contains_range(target)) [[unlikely]]
        orvik::platform::panic("Range is not contained within root");
    CoveringVisitor visitor(target);
    walk_node(visitor, root);
    return CoveringPath(visitor.take_path());
}

}  // namespace yarl::ast
