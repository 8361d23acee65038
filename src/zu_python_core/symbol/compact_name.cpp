#include "zu_python_core/symbol/compact_name.h"

#include <cstdlib>
#include <new>

#include "orvik_platform/panic.h"

namespace zu::core {

CompactName::CompactName(std::string_view text) {
    if (text.size() <= kInlineCapacity) {
        std::memcpy(bytes_, text.data(), text.size());
        bytes_[kInlineCapacity] = static_cast<char>(text.size());
        return;
    }
    if (text.size() > UINT32_MAX) orvik::platform::panic("called `Result::unwrap()` on an `Err` value");
    auto* block = static_cast<Block*>(std::malloc(offsetof(Block, bytes) + text.size()));
    if (!block) throw std::bad_alloc();
    block->count = 1;
    block->length = static_cast<uint32_t>(text.size());
    std::memcpy(block->bytes, text.data(), text.size());
    std::memcpy(bytes_, &block, sizeof(block));
    bytes_[kInlineCapacity] = static_cast<char>(kHeapMarker);
}

CompactName::CompactName(const CompactName& other) {
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    if (is_heap()) ++heap()->count;
}

CompactName::CompactName(CompactName&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    other.bytes_[kInlineCapacity] = 0;
}

CompactName& CompactName::operator=(const CompactName& other) {
    if (this == &other) return *this;
    if (other.is_heap()) ++other.heap()->count;
    release();
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    return *this;
}

CompactName& CompactName::operator=(CompactName&& other) noexcept {
    if (this == &other) return *this;
    release();
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    other.bytes_[kInlineCapacity] = 0;
    return *this;
}

void CompactName::release() {
    if (!is_heap()) return;
    Block* block = heap();
    if (--block->count == 0) std::free(block);
    bytes_[kInlineCapacity] = 0;
}

uint64_t hash_name(std::string_view text) {
    yarl::query::Hasher h;
    h.write_bytes(text);
    return h.finish();
}

void debug(yarl::ast::DebugWriter& w, const CompactName& name) {
    // One line in both layouts.
    w.raw("Name(");
    w.quoted(name.as_str());
    w.raw(")");
}

}  // namespace zu::core
