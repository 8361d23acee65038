// The operand stack of the virtual machine: one contiguous buffer of values that holds every
// frame's local slots followed by its operands.
//
// The buffer is a plain array (values are trivially copyable), so growing it is one copy. A frame
// reserves its whole need (locals + the code's deepest operand stack + a small margin) when it
// starts, which lets the dispatch loop push without a capacity check; code outside the loop uses
// the checked `push`. Growing moves the buffer: every `Value*` into it is stale afterwards.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "orvik/value/value.h"
#include "orvik_platform/panic.h"

namespace orvik {

class ValueStack {
public:
    explicit ValueStack(size_t capacity = 64) { grow_to(capacity); }
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    // The owner releases the values; the stack only frees its buffer.
    ~ValueStack() { ::operator delete(data_); }

    Value* data() { return data_; }
    const Value* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    // Room for at least `n` values in all.
    void reserve(size_t n) {
        if (n > capacity_) [[unlikely]]
            grow_to(std::max(n, capacity_ * 2));
    }

    void push(Value v) {
        reserve(size_ + 1);
        data_[size_++] = v;
    }
    Value pop() {
        if (size_ == 0) [[unlikely]]
            platform::panic("stack underflow");
        return data_[--size_];
    }
    // The value `n` below the top (0 is the top).
    Value& peek(size_t n) {
        if (n >= size_) [[unlikely]]
            platform::panic("stack underflow");
        return data_[size_ - 1 - n];
    }
    Value& operator[](size_t i) {
        ORVIK_ASSERT(i < size_);
        return data_[i];
    }

    // The dispatch loop writes its stack pointer back through this.
    void set_size(size_t n) { size_ = n; }

    // Appends `n` copies of `v` (no count is taken: for immediates).
    void append_fill(size_t n, Value v) {
        reserve(size_ + n);
        for (size_t i = 0; i < n; ++i) data_[size_++] = v;
    }

private:
    void grow_to(size_t n) {
        auto* fresh = static_cast<Value*>(::operator new(n * sizeof(Value)));
        if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(Value));
        ::operator delete(data_);
        data_ = fresh;
        capacity_ = n;
    }

    Value* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace orvik
