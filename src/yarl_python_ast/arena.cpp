#include "yarl_python_ast/arena.h"

#include <algorithm>

namespace yarl::ast {

struct Arena::Chunk {
    Chunk* previous;
    size_t size;  // bytes including this header
};

struct Arena::Teardown {
    Teardown* previous;
    void (*fn)(void*);
    void* object;
};

namespace {
constexpr size_t kHeader = (sizeof(void*) * 2 + 15) & ~size_t{15};
}

void* Arena::allocate_slow(size_t size, size_t align) {
    ORVIK_ASSERT(align <= 16 && (align & (align - 1)) == 0);
    size_t needed = kHeader + size + align;
    size_t chunk_size = next_chunk_size_;
    bool dedicated = needed > chunk_size / 2;
    if (dedicated) {
        // A large block gets a chunk of its own; the current chunk stays in use.
        chunk_size = needed;
    } else {
        next_chunk_size_ = std::min(next_chunk_size_ * 2, kMaxChunkSize);
    }
    auto* chunk = static_cast<Chunk*>(::operator new(chunk_size));
    chunk->previous = chunks_;
    chunk->size = chunk_size;
    chunks_ = chunk;
    reserved_ += chunk_size;
    uintptr_t base = reinterpret_cast<uintptr_t>(chunk) + kHeader;
    uintptr_t p = (base + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
    if (!dedicated) {
        cursor_ = p + size;
        limit_ = reinterpret_cast<uintptr_t>(chunk) + chunk_size;
    }
    return reinterpret_cast<void*>(p);
}

void Arena::on_teardown(void (*fn)(void*), void* object) {
    auto* entry = make<Teardown>(Teardown{teardowns_, fn, object});
    teardowns_ = entry;
}

void Arena::release() noexcept {
    for (Teardown* t = teardowns_; t != nullptr; t = t->previous) t->fn(t->object);
    teardowns_ = nullptr;
    Chunk* chunk = chunks_;
    while (chunk != nullptr) {
        Chunk* previous = chunk->previous;
        ::operator delete(static_cast<void*>(chunk), chunk->size);
        chunk = previous;
    }
    chunks_ = nullptr;
    cursor_ = limit_ = 0;
    reserved_ = 0;
    next_chunk_size_ = kFirstChunkSize;
}

}  // namespace yarl::ast
