// Node numbering: every node of a module's tree gets its `NodeIndex` in source order, so that a
// node's ordinal is below those of its subtree and the nodes of one subtree carry consecutive
// ordinals. The numbering depends only on the tree's shape.
//
// The ordinal space of a module is divided among its trees:
//
//   0 to 0x3FFFFFFF            the module's own tree (the module node itself is not numbered:
//                              its first statement gets ordinal 0)
//   0x40000000 to 0x7FFFFFFF   string annotations in the module's tree: 256 ordinals from
//                              0x40000000 + 256 p for the string literal with ordinal p
//   0x80000000 to 0xBFFFFFFF   string annotations nested in those: 8 ordinals from
//                              0x80000000 + 8 (p - 0x40000000)
//
// The walk does not enter the format spec of a replacement field (its elements are numbered),
// so the spec keeps `NodeIndex::NONE`, as does every node past the range's last ordinal.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "yarl_python_ast/indexed_node_ref.h"
#include "yarl_python_ast/source_order.h"

namespace yarl::ast {

// The ordinals a tree may take, both inclusive.
struct OrdinalRange {
    uint32_t first;
    uint32_t last;
    constexpr bool operator==(const OrdinalRange&) const = default;
};

inline constexpr OrdinalRange kModuleOrdinals{0, 0x3FFFFFFF};

// The nodes of a module's tree by ordinal, as the numbering recorded them.
class NodeTable {
public:
    size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    // The node that received `index`. `NodeIndex::NONE` stops the worker ("attempted to access
    // uninitialized `NodeIndex`"), as does an index past the recorded nodes.
    IndexedNodeRef node_by_index(NodeIndex index) const;

private:
    friend class NumberingWalk;
    std::vector<const Node*> nodes_;
};

// The numbering as a source-order visitor: sets each entered node's holder from the counter
// while the counter is within the range, records the node in the table when there is one, and
// counts every node.
class NumberingWalk {
public:
    NumberingWalk(OrdinalRange range, NodeTable* table) : next_(range.first), last_(range.last), table_(table) {}

    TraversalSignal enter(AnyNodeRef node);
    void leave(AnyNodeRef) {}

    // Nodes were left without an index because the range was too small.
    bool exceeded() const { return exceeded_; }
    // The ordinal the next node would get (64 bits: it may pass the 32-bit space).
    uint64_t next_ordinal() const { return next_; }

private:
    uint64_t next_;
    uint32_t last_;
    NodeTable* table_;
    bool exceeded_ = false;
};

// Numbers a module's tree from ordinal 0 and returns the table of its nodes.
NodeTable number_module(const RootModule& module);

// Why a string annotation cannot be numbered; each error has its fixed message.
enum class AnnotationNumberingError : uint8_t {
    HostWithoutIndex,
    TooManyLevels,
    FileTooLong,
    NestedFileTooLong,
    TooLong,
    NestedTooLong,
};
std::string_view message(AnnotationNumberingError error);

// The ordinals of the string annotation held by the string literal `host`. The arithmetic is
// done in 64 bits: a host ordinal of 2^24 or more must not wrap into another host's range.
std::expected<OrdinalRange, AnnotationNumberingError> string_annotation_ordinals(NodeIndex host);

// Numbers the expression parsed from `host`'s text in its sub-range (no table).
std::expected<void, AnnotationNumberingError> number_string_annotation(Expr annotation, NodeIndex host);

}  // namespace yarl::ast
