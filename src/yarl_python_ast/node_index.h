// Node indices: the position of a node in its module's numbering.
//
// The raw 32-bit value is ordinal + 1; 0 is never valid, and 0xFFFFFFFE stands for a node
// that has not been numbered (`NodeIndex::NONE`, what every node holds when the parser
// builds it). Indices compare, order and hash by raw value, so NONE sorts after every index
// the numbering hands out (ordinals stay below 0xC0000000).
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>

namespace yarl::ast {

class DebugWriter;

class NodeIndex {
public:
    static const NodeIndex NONE;

    // Stops the worker with "exceeded maximum `NodeIndex`" for the two ordinals whose raw
    // value would be 0 or NONE (0xFFFFFFFF and 0xFFFFFFFD).
    static NodeIndex from_ordinal(uint32_t ordinal);

    uint32_t raw() const { return raw_; }
    // Not to be asked of NONE.
    uint32_t ordinal() const { return raw_ - 1; }
    bool is_none() const { return raw_ == kNoneRaw; }

    constexpr auto operator<=>(const NodeIndex&) const = default;

private:
    friend class AtomicNodeIndex;
    static constexpr uint32_t kNoneRaw = 0xFFFFFFFE;
    constexpr explicit NodeIndex(uint32_t raw) : raw_(raw) {}
    uint32_t raw_;
};

inline constexpr NodeIndex NodeIndex::NONE = NodeIndex(NodeIndex::kNoneRaw);

// The holder of a node's index. It can be set through a const reference to the node, since
// numbering runs over a finished tree; each access is one relaxed 32-bit load or store.
class AtomicNodeIndex {
public:
    constexpr AtomicNodeIndex() = default;
    explicit AtomicNodeIndex(NodeIndex index) : raw_(index.raw_) {}

    // Stops the worker with "value stored was a valid `NodeIndex`" when the cell holds 0.
    NodeIndex load() const;
    void set(NodeIndex index) const {
        std::atomic_ref<uint32_t>(raw_).store(index.raw_, std::memory_order_relaxed);
    }

    // Both holders are loaded (with the check above) and their raw values compared.
    friend bool operator==(const AtomicNodeIndex& a, const AtomicNodeIndex& b) {
        return a.load() == b.load();
    }

private:
    friend struct AtomicNodeIndexTestAccess;
    alignas(std::atomic_ref<uint32_t>::required_alignment) mutable uint32_t raw_ =
        NodeIndex::kNoneRaw;
};

void debug(DebugWriter& w, NodeIndex index);
void debug(DebugWriter& w, const AtomicNodeIndex& holder);

}  // namespace yarl::ast

template <>
struct std::hash<yarl::ast::NodeIndex> {
    size_t operator()(yarl::ast::NodeIndex index) const noexcept {
        return std::hash<uint32_t>()(index.raw());
    }
};
