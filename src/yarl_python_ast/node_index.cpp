#include "yarl_python_ast/node_index.h"

#include "orvik_platform/panic.h"
#include "yarl_python_ast/debug_writer.h"

namespace yarl::ast {

NodeIndex NodeIndex::from_ordinal(uint32_t ordinal) {
    uint32_t raw = ordinal + 1;
    if (raw == 0 || raw == kNoneRaw) [[unlikely]]
        orvik::platform::panic("exceeded maximum `NodeIndex`");
    return NodeIndex(raw);
}

NodeIndex AtomicNodeIndex::load() const {
    uint32_t raw = std::atomic_ref<uint32_t>(raw_).load(std::memory_order_relaxed);
    if (raw == 0) [[unlikely]]
        orvik::platform::panic("value stored was a valid `NodeIndex`");
    return NodeIndex(raw);
}

void debug(DebugWriter& w, NodeIndex index) {
    if (index.is_none()) {
        w.raw("NodeIndex(None)");
        return;
    }
    w.begin_tuple("NodeIndex");
    w.item();
    w.unsigned_int(index.raw());
    w.end_tuple();
}

void debug(DebugWriter& w, const AtomicNodeIndex& holder) { debug(w, holder.load()); }

}  // namespace yarl::ast
