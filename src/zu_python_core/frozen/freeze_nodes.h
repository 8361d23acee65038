// Freezing a diagram's node list: every node kept when every used bit is set (no rank
// index), else the used nodes moved to the front in id order and the used bits kept as the
// rank index.
#pragma once

#include <vector>

#include "zu_python_core/frozen/sparse_index_table.h"
#include "zu_python_core/rank/rank_bit_box.h"

namespace zu::core {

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
