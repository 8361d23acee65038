#include "zu_python_core/interned_nodes/flat_maps.h"

namespace zu::core {

uint32_t NodeInternIndex::find(const std::vector<DiagramNode>& nodes, const DiagramNode& node, uint64_t hash) const {
    if (slots_.empty()) return ~0u;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint32_t e = slots_[slot];
        if (e == 0) return ~0u;
        if (nodes[e - 1] == node) return e - 1;
    }
}

void NodeInternIndex::grow(const std::vector<DiagramNode>& nodes) {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t e : old) {
        if (e == 0) continue;
        size_t slot = nodes[e - 1].hash() & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = e;
    }
}

void NodeInternIndex::insert(const std::vector<DiagramNode>& nodes, uint32_t id, uint64_t hash) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow(nodes);
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = id + 1;
    ++count_;
}

uint32_t U64Map::find(uint64_t key) const {
    if (slots_.empty()) return kAbsent;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = mix(key) & mask;; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (!s.used) return kAbsent;
        if (s.key == key) return s.value;
    }
}

void U64Map::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, 0, false});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.used) continue;
        size_t slot = mix(s.key) & mask;
        while (slots_[slot].used) slot = (slot + 1) & mask;
        slots_[slot] = s;
    }
}

void U64Map::insert(uint64_t key, uint32_t value) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = mix(key) & mask;
    while (slots_[slot].used) {
        if (slots_[slot].key == key) {
            slots_[slot].value = value;
            return;
        }
        slot = (slot + 1) & mask;
    }
    slots_[slot] = Slot{key, value, true};
    ++count_;
}

}  // namespace zu::core
