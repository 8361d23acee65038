// The generation of class lookups: a count that moves on whenever what looking a name up along a
// class's order finds may change. It moves when a class namespace is written, when a class is
// freed (the next class may get its id) and when a heap is made, moved or dropped (a cache names
// the heap by its address). A cache of class lookups keeps the generation it was filled under and
// trusts an entry only while the count still has that value. One count for the process: such
// changes are rare beside the lookups, and each thread's cache sees every heap's changes.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvik {

inline std::atomic<uint64_t> g_class_generation{1};

inline uint64_t class_generation() { return g_class_generation.load(std::memory_order_relaxed); }
inline void note_class_change() { g_class_generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace orvik
