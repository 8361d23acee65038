// Freezing a diagram's node list: every node kept when every used bit is set (no rank
// index), else the used nodes moved to the front in id order and the used bits kept as the
// rank index.
#pragma once

#include <cstdint>
#include <vector>

#include "zu_python_core/frozen/sparse_index_table.h"
#include "zu_python_core/interned_nodes/flat_maps.h"
#include "zu_python_core/rank/rank_bit_box.h"

namespace zu::core {

// Sets the used bit of every node a diagram reaches from `root`: terminals are not nodes, and a
// node already marked has had its children marked. The last child is followed in place, so the
// stack grows with the other two only.
template <class Id>
void mark_reachable_nodes(const std::vector<DiagramNode>& nodes, BitVec& used, Id root) {
    std::vector<uint32_t> stack;
    stack.push_back(root.raw);
    while (!stack.empty()) {
        uint32_t current = stack.back();
        stack.pop_back();
        while (!Id{current}.is_terminal()) {
            if (used.test(current)) break;
            used.set(current);
            const DiagramNode& n = nodes[current];
            stack.push_back(n.first);
            stack.push_back(n.middle);
            current = n.last;
        }
    }
}

template <class T>
SparseIndexTable<T> freeze_nodes(std::vector<T> nodes, BitVec used) {
    if (used.all()) return SparseIndexTable<T>::dense(std::move(nodes));
    size_t kept = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (used.test(i)) nodes[kept++] = nodes[i];
    }
    nodes.resize(kept);
    return SparseIndexTable<T>::sparse(std::move(nodes), RankBitBox::from_bits(std::move(used)));
}

}  // namespace zu::core
