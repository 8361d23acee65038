// An owned name of the index: symbol names, member-path texts, exported names. A place table
// outlives the syntax tree it was built from (an unchanged table keeps its memo while the
// file is parsed again), so it cannot hold views into the tree.
//
// 16 bytes: texts of up to 15 bytes inline (the last byte holds the length), longer texts in
// one heap block {count, length, bytes} shared by every copy. The count is not atomic: the
// index is built and read on one thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_query/hash.h"

namespace zu::core {

class CompactName {
public:
    static constexpr size_t kInlineCapacity = 15;

    CompactName() { bytes_[kInlineCapacity] = 0; }
    explicit CompactName(std::string_view text);
    CompactName(const char* text) : CompactName(std::string_view(text)) {}
    CompactName(const CompactName& other);
    CompactName(CompactName&& other) noexcept;
    CompactName& operator=(const CompactName& other);
    CompactName& operator=(CompactName&& other) noexcept;
    ~CompactName() { release(); }

    std::string_view as_str() const {
        if (is_heap()) return std::string_view(heap()->bytes, heap()->length);
        return std::string_view(bytes_, static_cast<uint8_t>(bytes_[kInlineCapacity]));
    }
    size_t size() const { return as_str().size(); }
    bool empty() const { return size() == 0; }
    bool is_inline() const { return !is_heap(); }
    // Whether two names share one heap block (copies of a long name do).
    bool shares_storage_with(const CompactName& other) const { return is_heap() && other.is_heap() && heap() == other.heap(); }

    friend bool operator==(const CompactName& a, const CompactName& b) { return a.as_str() == b.as_str(); }
    friend bool operator==(const CompactName& a, std::string_view b) { return a.as_str() == b; }
    friend auto operator<=>(const CompactName& a, const CompactName& b) { return a.as_str() <=> b.as_str(); }

    void hash_into(yarl::query::Hasher& h) const { h.write_bytes(as_str()); }

private:
    static constexpr uint8_t kHeapMarker = 0xFF;
    struct Block {
        uint32_t count;
        uint32_t length;
        char bytes[1];
    };
    bool is_heap() const { return static_cast<uint8_t>(bytes_[kInlineCapacity]) == kHeapMarker; }
    Block* heap() const {
        Block* b;
        std::memcpy(&b, bytes_, sizeof(b));
        return b;
    }
    void release();

    char bytes_[16];
};
static_assert(sizeof(CompactName) == 16);

// The hash every name index of the index is keyed by (place tables, member indexes).
uint64_t hash_name(std::string_view text);

// `Name("text")`.
void debug(yarl::ast::DebugWriter& w, const CompactName& name);

}  // namespace zu::core
