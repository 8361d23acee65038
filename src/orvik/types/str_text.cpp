#include <cstdlib>

#include "orvik/types/str.h"
#include "orvik_alloc/alloc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVIK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ORVIK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ORVIK_POISON(p, n) ((void)(p), (void)(n))
#define ORVIK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace orvik {

namespace {

// Short texts (most heap strs are slices and words of a few dozen bytes) take their blocks from
// per-thread lists of freed blocks in classes of 16 bytes, which costs a fraction of the C
// heap's malloc and free. A block is counted as the text's size while it holds a text, and not
// at all while it waits in a list, so the memory count is what it would be without the lists;
// the lists are short (at most kKept blocks a class, under 600 KB a thread): long enough that
// the lines or words of a text split again and again reuse the blocks of the last round.
constexpr size_t kClassBytes = 16;
constexpr size_t kPooledMax = 256;
constexpr size_t kClasses = kPooledMax / kClassBytes;
constexpr uint32_t kKept = 256;

struct BlockLists {
    char* blocks[kClasses][kKept];
    uint32_t count[kClasses];
    bool registered;  // the thread's exit release is arranged
    bool closed;      // the thread is ending: blocks go straight back to the C heap
};
constinit thread_local BlockLists t_lists{};

// Gives the listed blocks back when the thread ends; made on the thread's first listed block.
struct ListRelease {
    ~ListRelease() {
        BlockLists& l = t_lists;
        l.closed = true;
        for (size_t k = 0; k < kClasses; ++k) {
            for (uint32_t i = 0; i < l.count[k]; ++i) {
                ORVIK_UNPOISON(l.blocks[k][i], (k + 1) * kClassBytes);
                std::free(l.blocks[k][i]);
            }
            l.count[k] = 0;
        }
    }
};

size_t class_of(size_t size) {
    return (size - 1) / kClassBytes;
}  // size >= 1

}  // namespace

char* allocate_str_block(size_t size) {
    if (size > kPooledMax) return static_cast<char*>(alloc::alloc(size, kClassBytes));
    const size_t k = class_of(size);
    BlockLists& l = t_lists;
    alloc::charge(size);
    if (l.count[k] > 0) {
        char* block = l.blocks[k][--l.count[k]];
        ORVIK_UNPOISON(block, size);
        return block;
    }
    void* block = std::malloc((k + 1) * kClassBytes);
    if (!block) alloc::allocation_failure_exit(alloc::FailureKind::Failed, size);
    return static_cast<char*>(block);
}

void free_str_block(char* block, size_t size) noexcept {
    if (size > kPooledMax) return alloc::dealloc(block, size, kClassBytes);
    const size_t k = class_of(size);
    BlockLists& l = t_lists;
    alloc::credit(size);
    if (l.count[k] < kKept && !l.closed) {
        if (!l.registered) [[unlikely]] {
            l.registered = true;
            [[maybe_unused]] thread_local ListRelease release;
        }
        ORVIK_POISON(block, (k + 1) * kClassBytes);
        l.blocks[k][l.count[k]++] = block;
        return;
    }
    std::free(block);
}

}  // namespace orvik

#undef ORVIK_POISON
#undef ORVIK_UNPOISON
