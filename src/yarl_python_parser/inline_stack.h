// A stack of trivially copyable values kept inline up to N entries, so that copying it (a
// lexer checkpoint, taken on every lookahead) is a copy of a few bytes without allocation.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "orvik_platform/panic.h"

namespace yarl::parser {

template <class T, uint32_t N>
class InlineStack {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    InlineStack() = default;
    InlineStack(const InlineStack& other) { assign(other); }
    InlineStack& operator=(const InlineStack& other) {
        if (this != &other) assign(other);
        return *this;
    }

    bool empty() const noexcept { return size_ == 0; }
    uint32_t size() const noexcept { return size_; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }
    const T& operator[](uint32_t i) const noexcept { return data()[i]; }

    void push(const T& value) {
        if (size_ == capacity()) grow();
        data()[size_++] = value;
    }
    void pop() noexcept { --size_; }

private:
    T* data() noexcept { return heap_ ? heap_.get() : inline_; }
    const T* data() const noexcept { return heap_ ? heap_.get() : inline_; }
    uint32_t capacity() const noexcept { return heap_ ? heap_capacity_ : N; }

    void grow() {
        ORVIK_ASSERT(size_ < UINT32_MAX / 2);
        uint32_t cap = capacity() * 2;
        std::unique_ptr<T[]> bigger(new T[cap]);
        std::memcpy(bigger.get(), data(), size_ * sizeof(T));
        heap_ = std::move(bigger);
        heap_capacity_ = cap;
    }

    void assign(const InlineStack& other) {
        if (other.size_ > capacity()) {
            heap_.reset(new T[other.size_]);
            heap_capacity_ = other.size_;
        }
        std::memcpy(data(), other.data(), other.size_ * sizeof(T));
        size_ = other.size_;
    }

    T inline_[N];
    uint32_t size_ = 0;
    uint32_t heap_capacity_ = 0;
    std::unique_ptr<T[]> heap_;
};

}  // namespace yarl::parser
