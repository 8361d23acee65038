// Texts held by syntax-tree nodes.
//
// A `Name` (an identifier) and a `Text` (the decoded content of a literal, a command text)
// are views of UTF-8 bytes that lie either in the parsed source or in the tree's arena, so
// copying a node never copies them. `Bytes` is the same for the content of a bytes literal.
// The owner of a tree keeps the source alive as long as the tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "orvik_platform/panic.h"

namespace yarl::ast {

namespace detail {
class TextView {
public:
    constexpr TextView() = default;
    constexpr TextView(const char* data, uint32_t size) : data_(data), size_(size) {}
    explicit TextView(std::string_view text)
        : data_(text.data()), size_(static_cast<uint32_t>(text.size())) {
        ORVIK_ASSERT(text.size() <= UINT32_MAX);
    }

    constexpr std::string_view as_str() const { return std::string_view(data_, size_); }
    constexpr uint32_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const char* data() const { return data_; }

    // By length first, then bytes.
    friend bool operator==(const TextView& a, const TextView& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
    }

private:
    const char* data_ = "";
    uint32_t size_ = 0;
};
}  // namespace detail

// The text of an identifier. Debug form: Name("text").
class Name : public detail::TextView {
public:
    using TextView::TextView;
    constexpr Name(const char* literal) : TextView(literal, static_cast<uint32_t>(std::char_traits<char>::length(literal))) {}
    friend bool operator==(const Name& a, const Name& b) {
        return static_cast<const TextView&>(a) == static_cast<const TextView&>(b);
    }
    friend bool operator==(const Name& a, std::string_view b) { return a.as_str() == b; }
    friend bool operator==(const Name& a, const char* b) { return a.as_str() == b; }
};

// The content of a string literal part or a command text. Debug form: "text".
class Text : public detail::TextView {
public:
    using TextView::TextView;
    friend bool operator==(const Text& a, const Text& b) {
        return static_cast<const TextView&>(a) == static_cast<const TextView&>(b);
    }
    friend bool operator==(const Text& a, std::string_view b) { return a.as_str() == b; }
};

// The content of a bytes literal part. Debug form: the list of byte values.
class Bytes : public detail::TextView {
public:
    using TextView::TextView;
    std::span<const uint8_t> as_bytes() const {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data()), size());
    }
    friend bool operator==(const Bytes& a, const Bytes& b) {
        return static_cast<const TextView&>(a) == static_cast<const TextView&>(b);
    }
};

}  // namespace yarl::ast

template <>
struct std::hash<yarl::ast::Name> {
    size_t operator()(const yarl::ast::Name& name) const noexcept {
        return std::hash<std::string_view>()(name.as_str());
    }
};
