#include "yarl_python_ast/node_numbering.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace yarl::ast {

namespace {
constexpr uint64_t kAnnotationBase = 0x40000000;
constexpr uint64_t kNestedBase = 0x80000000;
constexpr uint64_t kSpan = 0x40000000;  // the size of each of the three ordinal spaces
constexpr uint64_t kAnnotationWidth = 256;
constexpr uint64_t kNestedWidth = 8;
}  // namespace

IndexedNodeRef NodeTable::node_by_index(NodeIndex index) const {
    if (index.is_none()) [[unlikely]]
        orvik::platform::panic("attempted to access uninitialized `NodeIndex`");
    uint32_t ordinal = index.ordinal();
    if (ordinal >= nodes_.size()) [[unlikely]]
        orvik::platform::panic(
            fmt::format("index out of bounds: the len is {} but the index is {}", nodes_.size(), ordinal));
    return IndexedNodeRef(AnyNodeRef(nodes_[ordinal]));
}

TraversalSignal NumberingWalk::enter(AnyNodeRef node) {
    if (next_ <= last_)
        node.node_index().set(NodeIndex::from_ordinal(static_cast<uint32_t>(next_)));
    else
        exceeded_ = true;
    if (table_ != nullptr) table_->nodes_.push_back(node.node());
    ++next_;
    return TraversalSignal::Traverse;
}

NodeTable number_module(const RootModule& module) {
    NodeTable table;
    NumberingWalk walk(kModuleOrdinals, &table);
    walk_body(walk, module.body);
    return table;
}

std::string_view message(AnnotationNumberingError error) {
    switch (error) {
        case AnnotationNumberingError::HostWithoutIndex:
            return "Internal error: string annotation's parent had no NodeIndex";
        case AnnotationNumberingError::TooManyLevels:
            return "Too many levels of nested string annotations; remove the redundant nested quotes";
        case AnnotationNumberingError::FileTooLong:
            return "File too long for string annotations; either break up the file or don't use string annotations";
        case AnnotationNumberingError::NestedFileTooLong:
            return "File too long for nested string annotations; remove the redundant nested quotes";
        case AnnotationNumberingError::TooLong:
            return "String annotation is too long; consider introducing type aliases to simplify";
        case AnnotationNumberingError::NestedTooLong:
            return "Nested string annotation is too long; remove the redundant nested quotes";
    }
    ORVIK_UNREACHABLE("annotation numbering error {}", static_cast<int>(error));
}

std::expected<OrdinalRange, AnnotationNumberingError> string_annotation_ordinals(NodeIndex host) {
    if (host.is_none()) return std::unexpected(AnnotationNumberingError::HostWithoutIndex);
    uint64_t p = host.ordinal();
    if (p >= kNestedBase) return std::unexpected(AnnotationNumberingError::TooManyLevels);
    if (p < kAnnotationBase) {
        uint64_t offset = kAnnotationWidth * p;
        if (offset >= kSpan) return std::unexpected(AnnotationNumberingError::FileTooLong);
        auto first = static_cast<uint32_t>(kAnnotationBase + offset);
        return OrdinalRange{first, first + static_cast<uint32_t>(kAnnotationWidth - 1)};
    }
    uint64_t offset = kNestedWidth * (p - kAnnotationBase);
    if (offset >= kSpan) return std::unexpected(AnnotationNumberingError::NestedFileTooLong);
    auto first = static_cast<uint32_t>(kNestedBase + offset);
    return OrdinalRange{first, first + static_cast<uint32_t>(kNestedWidth - 1)};
}

std::expected<void, AnnotationNumberingError> number_string_annotation(Expr annotation, NodeIndex host) {
    auto range = string_annotation_ordinals(host);
    if (!range) return std::unexpected(range.error());
    NumberingWalk walk(*range, nullptr);
    walk_node(walk, AnyNodeRef(annotation));
    if (walk.exceeded())
        return std::unexpected(host.ordinal() < kAnnotationBase ? AnnotationNumberingError::TooLong
                                                                : AnnotationNumberingError::NestedTooLong);
    return {};
}

}  // namespace yarl::ast
