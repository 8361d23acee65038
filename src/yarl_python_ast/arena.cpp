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

// Chunks of the standard sizes that dropped arenas leave behind, for the next arena on the same
// thread: parsing many files in a row then reuses memory whose pages are already mapped instead
// of faulting in fresh pages for every tree. Bounded, and freed when the thread ends. Under
// AddressSanitizer nothing is kept, so that a pointer into a dropped tree is still caught.
class ChunkCache {
public:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t kLimitBytes = 0;
#else
    static constexpr size_t kLimitBytes = size_t{8} << 20;
#endif

    ~ChunkCache() {
        for (auto& list : free_)
            while (list != nullptr) {
                Cached* next = list->next;
                ::operator delete(static_cast<void*>(list), list->size);
                list = next;
            }
    }

    void* take(size_t size) {
        int c = size_class(size);
        if (c < 0 || free_[c] == nullptr) return nullptr;
        Cached* chunk = free_[c];
        free_[c] = chunk->next;
        bytes_ -= size;
        return chunk;
    }

    bool give(void* memory, size_t size) {
        int c = size_class(size);
        if (c < 0 || bytes_ + size > kLimitBytes) return false;
        auto* chunk = static_cast<Cached*>(memory);
        chunk->next = free_[c];
        chunk->size = size;
        free_[c] = chunk;
        bytes_ += size;
        return true;
    }

private:
    struct Cached {
        Cached* next;
        size_t size;
    };
    static constexpr int kClasses = 7;  // 4 KiB to 256 KiB
    static int size_class(size_t size) {
        for (int c = 0; c < kClasses; ++c)
            if (size == (size_t{4096} << c)) return c;
        return -1;
    }
    Cached* free_[kClasses] = {};
    size_t bytes_ = 0;
};

thread_local ChunkCache chunk_cache;

}  // namespace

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
    void* memory = dedicated ? nullptr : chunk_cache.take(chunk_size);
    if (memory == nullptr) memory = ::operator new(chunk_size);
    auto* chunk = static_cast<Chunk*>(memory);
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
        if (!chunk_cache.give(chunk, chunk->size)) ::operator delete(static_cast<void*>(chunk), chunk->size);
        chunk = previous;
    }
    chunks_ = nullptr;
    cursor_ = limit_ = 0;
    reserved_ = 0;
    next_chunk_size_ = kFirstChunkSize;
}

}  // namespace yarl::ast
