// The arena that owns every node, list and text of one syntax tree.
//
// A parse allocates its whole tree from one arena: node addresses stay put for the arena's
// life, and dropping the arena frees the chunks in a loop, so tearing down a tree of any
// depth needs no recursion. Chunks of the standard sizes go to a small per-thread cache (at
// most 8 MiB) for the next arena, so that parsing file after file reuses mapped memory. Objects placed in an arena are never destroyed one by one; they
// must be trivially destructible. The rare object that holds memory of its own (the lazily
// joined text of a concatenated string) registers a teardown callback instead.
//
// An arena is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/containers.h"

namespace yarl::ast {

class Arena {
public:
    Arena() = default;
    ~Arena() { release(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&& other) noexcept { take(other); }
    Arena& operator=(Arena&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    // Uninitialised storage of the given size (above 0) and alignment (a power of two, at
    // most 16).
    void* allocate(size_t size, size_t align) {
        uintptr_t p = (cursor_ + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
        if (p + size > limit_) [[unlikely]]
            return allocate_slow(size, align);
        cursor_ = p + size;
        return reinterpret_cast<void*>(p);
    }

    template <class T, class... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>,
                      "arena objects are never destroyed one by one");
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // A list holding copies of the given elements.
    template <class T>
    Span<T> copy_span(std::span<const T> items) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (items.empty()) return {};
        ORVIK_ASSERT(items.size() <= UINT32_MAX);
        T* data = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
        std::memcpy(static_cast<void*>(data), items.data(), sizeof(T) * items.size());
        return Span<T>(data, static_cast<uint32_t>(items.size()));
    }
    template <class T>
    Span<T> copy_span(std::span<T> items) {
        return copy_span(std::span<const T>(items));
    }
    template <class T>
    Span<T> copy_span(const std::vector<T>& items) {
        return copy_span(std::span<const T>(items));
    }
    template <class T>
    Span<T> copy_span(std::initializer_list<T> items) {
        return copy_span(std::span<const T>(items.begin(), items.size()));
    }

    // A list of `count` elements, each a copy of `fill`, for callers that fill it in place.
    template <class T>
    Span<T> alloc_span(uint32_t count, const T& fill) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (count == 0) return {};
        T* data = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
        for (uint32_t i = 0; i < count; ++i) new (data + i) T(fill);
        return Span<T>(data, count);
    }

    // A copy of the text inside the arena.
    std::string_view copy_str(std::string_view text) {
        if (text.empty()) return {};
        char* data = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(data, text.data(), text.size());
        return std::string_view(data, text.size());
    }

    // Calls `fn(object)` when the arena is dropped, before its memory is freed; callbacks
    // run in the reverse order of registration.
    void on_teardown(void (*fn)(void*), void* object);

    // Bytes taken from the allocator for chunks (what the tree costs in memory).
    size_t reserved_bytes() const { return reserved_; }

private:
    struct Chunk;
    struct Teardown;

    void* allocate_slow(size_t size, size_t align);
    void release() noexcept;
    void take(Arena& other) noexcept {
        cursor_ = std::exchange(other.cursor_, 0);
        limit_ = std::exchange(other.limit_, 0);
        chunks_ = std::exchange(other.chunks_, nullptr);
        teardowns_ = std::exchange(other.teardowns_, nullptr);
        next_chunk_size_ = std::exchange(other.next_chunk_size_, kFirstChunkSize);
        reserved_ = std::exchange(other.reserved_, 0);
    }

    static constexpr size_t kFirstChunkSize = 4096;
    static constexpr size_t kMaxChunkSize = 256 * 1024;

    uintptr_t cursor_ = 0;
    uintptr_t limit_ = 0;
    Chunk* chunks_ = nullptr;
    Teardown* teardowns_ = nullptr;
    size_t next_chunk_size_ = kFirstChunkSize;
    size_t reserved_ = 0;
};

}  // namespace yarl::ast
