#include "orvik/intern/storage.h"

#include <array>
#include <atomic>

#include "orvik/strings/utf8_walk.h"
#include "orvik_hash/siphash.h"
#include "orvik_platform/panic.h"
#include "orvik/value/value_hash.h"

namespace orvik {

uint64_t string_hash(std::string_view text) {
    const uint64_t c = ~hash::siphash13_marked(text);
    return c == 0 ? 1 : c;
}

uint64_t StringId::static_hash(uint32_t id) {
    // Process-wide: a slot holding 0 has not been computed yet (a computed hash is never 0).
    static std::array<std::atomic<uint64_t>, 129> table{};
    ORVIK_ASSERT_MSG(id < table.size(), "index out of bounds: the len is {} but the index is {}", table.size(), id);
    std::atomic<uint64_t>& slot = table[id];
    uint64_t h = slot.load(std::memory_order_relaxed);
    if (h == 0) {
        h = string_hash(static_string_text(static_cast<uint16_t>(id)));
        slot.store(h, std::memory_order_relaxed);
    }
    return h;
}

uint64_t bytes_entry_hash(std::string_view bytes) {
    hash::SipHasher13 h(0, 0);
    h.write_u64(bytes.size());
    h.write(bytes);
    const uint64_t c = ~h.finish();
    return c == 0 ? 1 : c;
}

uint64_t long_int_hash(const types::BigInt& value) { return ~hash_long_int(value); }

uint32_t utf8_char_count(std::string_view text) {
    const uint64_t n = utf8_count(text.data(), text.size());
    return n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0;
}

StringId next_string_id(uint64_t stored) {
    if (stored >= StringId::MAX_VALUE + 1 - 129) [[unlikely]]
        platform::panic("StringId overflow");
    return StringId(static_cast<uint32_t>(129 + stored));
}

InternEntry InternEntry::owned(std::string_view text, uint16_t static_id) {
    InternEntry e;
    e.owned_ = std::make_unique<char[]>(text.size() + 1);
    if (!text.empty()) std::memcpy(e.owned_.get(), text.data(), text.size());
    e.data_ = e.owned_.get();
    e.size_ = text.size();
    e.hash_ = string_hash(text);
    e.char_count_ = utf8_char_count(text);
    e.static_id_ = static_id;
    return e;
}

InternEntry InternEntry::for_static(uint16_t static_id) {
    const std::string_view text = static_string_text(static_id);
    InternEntry e;
    e.data_ = text.data();
    e.size_ = text.size();
    e.hash_ = string_hash(text);
    e.char_count_ = utf8_char_count(text);
    e.static_id_ = static_id;
    return e;
}

}  // namespace orvik
