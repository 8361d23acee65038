// Heap strings and bytes: texts that are neither inline nor interned.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/heap/heap_entry.h"

namespace orvik {

// The blocks behind heap str texts, counted against the memory limit like every allocation.
char* allocate_str_block(size_t size);
void free_str_block(char* block, size_t size) noexcept;

// The immutable text of a heap str: one owned block of exactly its bytes, so that a new heap
// str costs a single allocation (the record itself lives inside its heap entry). A long text
// handed over as a `std::string` is kept as that string rather than copied.
class StrText {
  public:
    // At and above this length a `std::string` given by value is kept rather than copied.
    static constexpr size_t kKeepStringMin = 4096;

    StrText() noexcept = default;
    StrText(std::string_view text) : size_(text.size()) {  // NOLINT: a text converts implicitly
        if (size_ == 0) return;
        char* block = allocate_str_block(size_);
        std::memcpy(block, text.data(), size_);
        bits_ = reinterpret_cast<uintptr_t>(block);
    }
    StrText(const char* text) : StrText(std::string_view(text)) {}         // NOLINT
    StrText(const std::string& text) : StrText(std::string_view(text)) {}  // NOLINT
    StrText(std::string&& text) {                                          // NOLINT
        if (text.size() < kKeepStringMin) {
            *this = StrText(std::string_view(text));
            return;
        }
        text.shrink_to_fit();
        size_ = text.size();
        bits_ = reinterpret_cast<uintptr_t>(new std::string(std::move(text))) | kKeptString;
    }
    // A block of `size` bytes for the caller to fill before the text is read.
    static StrText uninitialized(size_t size) {
        StrText t;
        t.size_ = size;
        if (size != 0) t.bits_ = reinterpret_cast<uintptr_t>(allocate_str_block(size));
        return t;
    }
    StrText(StrText&& o) noexcept
        : bits_(std::exchange(o.bits_, 0)), size_(std::exchange(o.size_, 0)) {}
    StrText& operator=(StrText&& o) noexcept {
        std::swap(bits_, o.bits_);
        std::swap(size_, o.size_);
        return *this;
    }
    StrText(const StrText&) = delete;
    StrText& operator=(const StrText&) = delete;
    ~StrText() {
        if (bits_ & kKeptString)
            delete reinterpret_cast<std::string*>(bits_ & ~kKeptString);
        else if (bits_ != 0)
            free_str_block(reinterpret_cast<char*>(bits_), size_);
    }

    const char* data() const noexcept {
        if (bits_ & kKeptString) [[unlikely]]
            return reinterpret_cast<const std::string*>(bits_ & ~kKeptString)->data();
        return reinterpret_cast<const char*>(bits_);
    }
    // Only for filling a block from `uninitialized`.
    char* mutable_data() noexcept { return const_cast<char*>(data()); }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return {data(), size_}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT
    friend bool operator==(const StrText& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const StrText& t) { return out << t.view(); }

  private:
    static constexpr uintptr_t kKeptString = 1;
    uintptr_t bits_ = 0;  // the block (0 when empty), or a kept std::string's address | 1
    uint64_t size_ = 0;
};

struct Str {
    static constexpr HeapKind kKind = HeapKind::Str;
    StrText text;
    // The string hash, computed on first use (0: not computed yet; a computed hash is never 0).
    uint64_t hash = 0;
    // What is known of the code points: 0 nothing, 1 not all ASCII (count unknown), n >= 2 the
    // count (all ASCII exactly when it equals the byte length). A one-code-point text keeps 0
    // (one byte) or 1.
    uint64_t char_count_cache = 0;
    // For long non-ASCII texts indexed by code point: the byte offset of every 64th code point,
    // built on the first such lookup.
    std::unique_ptr<std::vector<uint32_t>> char_index = {};

    template <class V>
    void visit_refs(V&) {}
};
static_assert(kPayloadInline<Str>, "a heap str lives inside its entry");

struct Bytes {
    static constexpr HeapKind kKind = HeapKind::Bytes;
    std::string bytes;
    uint64_t hash = 0;

    template <class V>
    void visit_refs(V&) {}
};

}  // namespace orvik
