// The holders that syntax-tree nodes use for their children.
//
//   Span<T>    a list whose elements lie in the tree's arena (pointer and 32-bit length)
//   Box<T>     a child node held through a pointer into the arena, never null
//   Option<T>  an optional child; for node handles and boxes it is one pointer (null when
//              absent), for records held in place it is the record and a flag
//
// All three are trivially copyable and trivially destructible: the arena owns what they
// point to.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "orvik_platform/panic.h"

namespace yarl::ast {

template <class T>
class Span {
public:
    constexpr Span() = default;
    constexpr Span(T* data, uint32_t size) : data_(data), size_(size) {}

    constexpr T* data() const { return data_; }
    constexpr uint32_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr T* begin() const { return data_; }
    constexpr T* end() const { return data_ + size_; }
    T& operator[](uint32_t i) const {
        ORVIK_ASSERT(i < size_);
        return data_[i];
    }
    T& front() const { return (*this)[0]; }
    T& back() const { return (*this)[size_ - 1]; }
    operator std::span<T>() const { return std::span<T>(data_, size_); }
    operator std::span<const T>() const { return std::span<const T>(data_, size_); }

private:
    T* data_ = nullptr;
    uint32_t size_ = 0;
};

template <class T>
class Box {
public:
    Box(T* node) : ptr_(node) { ORVIK_ASSERT(node != nullptr); }
    T* get() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    T* operator->() const { return ptr_; }

private:
    template <class>
    friend class Option;
    constexpr Box() = default;
    T* ptr_ = nullptr;
};

// Node handles (Expr, Stmt, ...) declare `static constexpr bool kNullable = true` and have a
// null state that only Option uses.
template <class T>
concept NullableHandle = T::kNullable;

template <class T>
class Option {
public:
    constexpr Option() : has_(false) {}
    Option(const T& value) : value_(value), has_(true) {}

    bool has_value() const { return has_; }
    explicit operator bool() const { return has_; }
    T& operator*() {
        ORVIK_ASSERT(has_);
        return value_;
    }
    const T& operator*() const {
        ORVIK_ASSERT(has_);
        return value_;
    }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

private:
    union {
        T value_;
    };
    bool has_;
};

template <NullableHandle T>
class Option<T> {
public:
    constexpr Option() = default;
    Option(T value) : value_(value) { ORVIK_ASSERT(!value.is_null()); }

    bool has_value() const { return !value_.is_null(); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const {
        ORVIK_ASSERT(has_value());
        return value_;
    }
    const T* operator->() const { return &**this; }

private:
    T value_;
};

template <class T>
class Option<Box<T>> {
public:
    constexpr Option() = default;
    Option(Box<T> value) : value_(value) {}
    Option(T* node) : value_() { value_.ptr_ = node; }

    bool has_value() const { return value_.ptr_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const Box<T>& operator*() const {
        ORVIK_ASSERT(has_value());
        return value_;
    }
    // Reaches the boxed node itself, like Box does.
    T* operator->() const { return (**this).get(); }
    // The boxed node, or null when absent.
    T* get() const { return value_.ptr_; }

private:
    Box<T> value_;
};

}  // namespace yarl::ast
