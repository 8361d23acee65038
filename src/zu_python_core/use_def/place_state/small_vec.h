// A vector of trivially copyable values with room for N inline: the live lists of a place
// hold one or two entries almost always.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "orvik_platform/panic.h"

namespace zu::core {

template <class T, uint32_t N>
class SmallVec {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SmallVec() = default;
    SmallVec(std::initializer_list<T> items) {
        for (const T& x : items) push_back(x);
    }
    SmallVec(const SmallVec& other) { assign(other.data(), other.size_); }
    SmallVec(SmallVec&& other) noexcept { take(other); }
    SmallVec& operator=(const SmallVec& other) {
        if (this != &other) assign(other.data(), other.size_);
        return *this;
    }
    SmallVec& operator=(SmallVec&& other) noexcept {
        if (this != &other) {
            free_heap();
            take(other);
        }
        return *this;
    }
    ~SmallVec() { free_heap(); }

    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool is_inline() const { return heap_ == nullptr; }
    T* data() { return heap_ ? heap_ : reinterpret_cast<T*>(inline_); }
    const T* data() const { return heap_ ? heap_ : reinterpret_cast<const T*>(inline_); }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](uint32_t i) {
        ORVIK_ASSERT(i < size_);
        return data()[i];
    }
    const T& operator[](uint32_t i) const {
        ORVIK_ASSERT(i < size_);
        return data()[i];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }

    void push_back(const T& value) {
        if (size_ == capacity()) reserve(capacity() * 2);
        data()[size_++] = value;
    }
    void clear() { size_ = 0; }
    // Keeps the entries for which `keep` holds, in order.
    template <class Keep>
    void retain(Keep&& keep) {
        uint32_t out = 0;
        T* d = data();
        for (uint32_t i = 0; i < size_; ++i) {
            if (keep(d[i])) d[out++] = d[i];
        }
        size_ = out;
    }
    void reserve(uint32_t n) {
        if (n <= capacity()) return;
        T* bigger = static_cast<T*>(std::malloc(sizeof(T) * n));
        if (!bigger) throw std::bad_alloc();
        std::memcpy(static_cast<void*>(bigger), data(), sizeof(T) * size_);
        free_heap();
        heap_ = bigger;
        heap_capacity_ = n;
    }
    // Drops the heap spare capacity (back inline when the entries fit).
    void shrink_to_fit() {
        if (!heap_ || heap_capacity_ == size_) return;
        SmallVec copy(*this);
        *this = std::move(copy);
    }

    friend bool operator==(const SmallVec& a, const SmallVec& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    uint32_t capacity() const { return heap_ ? heap_capacity_ : N; }
    void assign(const T* items, uint32_t n) {
        clear();
        reserve(n);
        std::memcpy(static_cast<void*>(data()), items, sizeof(T) * n);
        size_ = n;
    }
    void take(SmallVec& other) {
        heap_ = other.heap_;
        heap_capacity_ = other.heap_capacity_;
        size_ = other.size_;
        if (!heap_) std::memcpy(inline_, other.inline_, sizeof(inline_));
        other.heap_ = nullptr;
        other.size_ = 0;
    }
    void free_heap() {
        if (heap_) std::free(heap_);
        heap_ = nullptr;
    }

    T* heap_ = nullptr;
    uint32_t heap_capacity_ = 0;
    uint32_t size_ = 0;
    alignas(T) unsigned char inline_[sizeof(T) * N];
};

// A shared value with a count that is not atomic (the index is built on one thread).
template <class T>
class Rc {
public:
    Rc() = default;
    static Rc make(T value) {
        Rc r;
        r.box_ = new Box{1, std::move(value)};
        return r;
    }
    Rc(const Rc& other) : box_(other.box_) {
        if (box_) ++box_->count;
    }
    Rc(Rc&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
    Rc& operator=(const Rc& other) {
        if (other.box_) ++other.box_->count;
        release();
        box_ = other.box_;
        return *this;
    }
    Rc& operator=(Rc&& other) noexcept {
        if (this != &other) {
            release();
            box_ = other.box_;
            other.box_ = nullptr;
        }
        return *this;
    }
    ~Rc() { release(); }

    const T& operator*() const { return box_->value; }
    const T* operator->() const { return &box_->value; }
    uint32_t use_count() const { return box_ ? box_->count : 0; }
    bool same_as(const Rc& other) const { return box_ == other.box_; }
    explicit operator bool() const { return box_ != nullptr; }
    // The value for writing: cloned first when shared (copy on write).
    T& make_mut() {
        if (box_->count != 1) {
            Box* copy = new Box{1, box_->value};
            release();
            box_ = copy;
        }
        return box_->value;
    }

private:
    struct Box {
        uint32_t count;
        T value;
    };
    void release() {
        if (box_ && --box_->count == 0) delete box_;
        box_ = nullptr;
    }
    Box* box_ = nullptr;
};

}  // namespace zu::core
