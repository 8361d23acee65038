// The building blocks of the interpreter's tree: its arena, the list and box holders, a compact
// tagged union and a list builder.
//
// The tree of one compilation lives in one arena (`TreeArena`): every node, list and boxed child
// is bump-allocated there and the arena frees them all at once, so nodes are trivially
// destructible and releasing a tree of any depth never recurses. Lists are `Span<T>` (pointer and
// 32-bit length), boxed children `Box<T>` (never null) and `Option<Box<T>>` (one pointer).
//
// `Tagged<Kind, Head, Inline, Ts...>` is a tagged union of the alternatives `Ts`, numbered in
// their order (the number is also a value of `Kind`). `Head` is a record kept before the tag (an
// expression's position; `NoHead` for none), so that the tag uses the head's padding. An
// alternative larger than `Inline` bytes is kept in the arena and the union holds a pointer to
// it; `as<T>()` hides which. Copying a union copies that pointer: nodes are moved, never shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/containers.h"

namespace orvik {

using TreeArena = yarl::ast::Arena;
template <class T>
using Span = yarl::ast::Span<T>;
template <class T>
using Box = yarl::ast::Box<T>;
template <class T>
using Option = yarl::ast::Option<T>;

struct NoHead {};

namespace detail {

template <size_t I, class... Ts>
struct NthType;
template <class T, class... Ts>
struct NthType<0, T, Ts...> {
    using type = T;
};
template <size_t I, class T, class... Ts>
struct NthType<I, T, Ts...> : NthType<I - 1, Ts...> {};

template <class T, class... Ts>
constexpr size_t index_of() {
    constexpr bool matches[] = {std::is_same_v<T, Ts>...};
    for (size_t i = 0; i < sizeof...(Ts); ++i)
        if (matches[i]) return i;
    return sizeof...(Ts);
}

}  // namespace detail

template <class Kind, class Head, size_t Inline, class... Ts>
class Tagged {
    static_assert(sizeof...(Ts) >= 1 && sizeof...(Ts) < 256);

    template <class T>
    static constexpr bool kBoxed = sizeof(T) > Inline;
    template <class T>
    static constexpr size_t kCell = kBoxed<T> ? sizeof(T*) : sizeof(T);
    template <class T>
    static constexpr size_t kCellAlign = kBoxed<T> ? alignof(T*) : alignof(T);
    static constexpr size_t kStorage = std::max({kCell<Ts>...});
    static constexpr size_t kAlign = std::max({kCellAlign<Ts>...});

    template <class T>
    static constexpr uint8_t tag_of() {
        constexpr size_t i = detail::index_of<T, Ts...>();
        static_assert(i < sizeof...(Ts), "not an alternative of this union");
        return static_cast<uint8_t>(i);
    }

public:
    template <size_t I>
    using Alternative = typename detail::NthType<I, Ts...>::type;
    static constexpr size_t kAlternatives = sizeof...(Ts);

    // An alternative kept in place (it needs no arena).
    template <class T>
        requires(!kBoxed<std::remove_cvref_t<T>>)
    Tagged(Head head, T&& value) : head(head), tag_(tag_of<std::remove_cvref_t<T>>()) {
        static_assert(std::is_trivially_copyable_v<std::remove_cvref_t<T>>);
        new (storage_) std::remove_cvref_t<T>(std::forward<T>(value));
    }
    template <class T>
        requires(!kBoxed<std::remove_cvref_t<T>> && std::is_empty_v<Head>)
    Tagged(T&& value) : Tagged(Head{}, std::forward<T>(value)) {}

    // Any alternative; a large one is copied into the arena.
    template <class T>
    static Tagged make(TreeArena& arena, Head head, T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Tagged t(tag_of<T>(), head);
        if constexpr (kBoxed<T>) {
            T* boxed = arena.make<T>(value);
            std::memcpy(t.storage_, &boxed, sizeof boxed);
        } else {
            new (t.storage_) T(value);
        }
        return t;
    }
    template <class T>
        requires std::is_empty_v<Head>
    static Tagged make(TreeArena& arena, T value) {
        return make(arena, Head{}, value);
    }

    Kind kind() const { return static_cast<Kind>(tag_); }
    uint8_t index() const { return tag_; }

    template <class T>
    bool is() const {
        return tag_ == tag_of<T>();
    }
    template <class T>
    T& as() {
        ORVIK_ASSERT(is<T>());
        return *cell<T>();
    }
    template <class T>
    const T& as() const {
        ORVIK_ASSERT(is<T>());
        return *const_cast<Tagged*>(this)->template cell<T>();
    }
    template <class T>
    T* get_if() {
        return is<T>() ? cell<T>() : nullptr;
    }
    template <class T>
    const T* get_if() const {
        return is<T>() ? const_cast<Tagged*>(this)->template cell<T>() : nullptr;
    }

    // Calls f with the held alternative.
    template <class F>
    decltype(auto) visit(F&& f) {
        return visit_from<0>(*this, f);
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        return visit_from<0>(*this, f);
    }

    [[no_unique_address]] Head head;

private:
    Tagged(uint8_t tag, Head head) : head(head), tag_(tag) {}

    template <class T>
    T* cell() {
        if constexpr (kBoxed<T>) {
            T* boxed;
            std::memcpy(&boxed, storage_, sizeof boxed);
            return boxed;
        } else {
            return std::launder(reinterpret_cast<T*>(storage_));
        }
    }

    template <size_t I, class Self, class F>
    static decltype(auto) visit_from(Self& self, F& f) {
        using T = Alternative<I>;
        if constexpr (I + 1 == sizeof...(Ts)) {
            return f(self.template as<T>());
        } else {
            if (self.tag_ == I) return f(self.template as<T>());
            return visit_from<I + 1>(self, f);
        }
    }

    uint8_t tag_;
    alignas(kAlign) unsigned char storage_[kStorage];
};

// Builds a list directly in the arena: the elements grow in arena blocks (doubling), and
// `finish` hands out the final block as the list, without a copy.
template <class T>
class ListBuilder {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit ListBuilder(TreeArena& arena, uint32_t capacity = 0) : arena_(arena) {
        if (capacity != 0) grow(capacity);
    }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    void push(const T& value) {
        if (size_ == capacity_) grow(capacity_ == 0 ? 4 : capacity_ * 2);
        std::memcpy(static_cast<void*>(data_ + size_), &value, sizeof(T));
        ++size_;
    }
    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](uint32_t i) {
        ORVIK_ASSERT(i < size_);
        return data_[i];
    }
    T& back() { return (*this)[size_ - 1]; }

    Span<T> finish() {
        Span<T> out(data_, size_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        return out;
    }

private:
    void grow(uint32_t capacity) {
        ORVIK_ASSERT(capacity > capacity_);
        T* data = static_cast<T*>(arena_.allocate(sizeof(T) * capacity, alignof(T)));
        if (size_ != 0) std::memcpy(static_cast<void*>(data), data_, sizeof(T) * size_);
        data_ = data;
        capacity_ = capacity;
    }

    TreeArena& arena_;
    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// A box holding a copy of the value.
template <class T>
Box<T> box(TreeArena& arena, const T& value) {
    return Box<T>(arena.make<T>(value));
}

}  // namespace orvik
