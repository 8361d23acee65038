// A growable array whose elements never move: pages of 2^Shift elements, allocated as the
// array grows. References handed out stay valid for the array's life.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "orvik_platform/panic.h"

namespace yarl::query {

template <class T, unsigned Shift = 10>
class PagedVector {
public:
    static constexpr size_t kPageSize = size_t(1) << Shift;

    PagedVector() = default;
    PagedVector(const PagedVector&) = delete;
    PagedVector& operator=(const PagedVector&) = delete;
    ~PagedVector() { clear(); }

    size_t size() const { return size_; }

    T& operator[](size_t i) { return pages_[i >> Shift][i & (kPageSize - 1)]; }
    const T& operator[](size_t i) const { return pages_[i >> Shift][i & (kPageSize - 1)]; }

    // Appends a value and returns its index.
    template <class... A>
    uint32_t emplace_back(A&&... args) {
        ORVIK_ASSERT_MSG(size_ < UINT32_MAX, "a table of the database is full");
        if ((size_ & (kPageSize - 1)) == 0 && (size_ >> Shift) == pages_.size()) {
            pages_.push_back(static_cast<T*>(::operator new(sizeof(T) * kPageSize, std::align_val_t(alignof(T)))));
        }
        new (&pages_[size_ >> Shift][size_ & (kPageSize - 1)]) T(std::forward<A>(args)...);
        return uint32_t(size_++);
    }

    // Grows with default-constructed elements until `i` is an index.
    T& ensure(size_t i) {
        while (size_ <= i) emplace_back();
        return (*this)[i];
    }

    // Bytes held by the pages and the page directory.
    size_t heap_bytes() const {
        return pages_.size() * kPageSize * sizeof(T) + pages_.capacity() * sizeof(T*);
    }

private:
    void clear() {
        for (size_t i = 0; i < size_; ++i) (*this)[i].~T();
        for (T* p : pages_) ::operator delete(p, std::align_val_t(alignof(T)));
        pages_.clear();
        size_ = 0;
    }

    std::vector<T*> pages_;
    size_t size_ = 0;
};

}  // namespace yarl::query

namespace yarl::query {

// A sparse array of default-constructed elements that never move: a page of 2^Shift
// elements is allocated when an index in it is first asked for.
template <class T, unsigned Shift = 9>
class SparsePages {
public:
    static constexpr size_t kPageSize = size_t(1) << Shift;

    SparsePages() = default;
    SparsePages(const SparsePages&) = delete;
    SparsePages& operator=(const SparsePages&) = delete;

    // The element at `i`, made (with its page) when absent.
    T& ensure(uint32_t i) {
        size_t p = i >> Shift;
        if (p < pages_.size() && pages_[p]) [[likely]] return (*pages_[p])[i & (kPageSize - 1)];
        return make(i);
    }
    // The element at `i`, which must have been made.
    T& operator[](uint32_t i) { return (*pages_[i >> Shift])[i & (kPageSize - 1)]; }

    template <class F>
    void for_each(F&& f) const {
        for (const auto& page : pages_) {
            if (!page) continue;
            for (const T& x : *page) f(x);
        }
    }
    size_t page_count() const {
        size_t n = 0;
        for (const auto& page : pages_) n += page != nullptr;
        return n;
    }
    size_t heap_bytes() const { return page_count() * sizeof(Page) + pages_.capacity() * sizeof(void*); }

private:
    using Page = std::array<T, kPageSize>;
    T& make(uint32_t i) {
        size_t p = i >> Shift;
        if (pages_.size() <= p) pages_.resize(p + 1);
        pages_[p] = std::make_unique<Page>();
        return (*pages_[p])[i & (kPageSize - 1)];
    }
    std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace yarl::query
