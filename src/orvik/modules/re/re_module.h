// The re module's compile cache and the pieces of its functions that are tested on their own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"

namespace orvik {

class VM;
struct PatternRecord;

// Text patterns longer than this are compiled on every call, never cached.
inline constexpr size_t kPatternCacheMaxText = 4096;

// The compiled records of text patterns, by (text, flags): 256 slots, a record's home slot the
// low 8 bits of its keyed hash, a probe of at most five slots without wrap-around, and a miss
// that finds them all taken replaces the home slot's record.
struct PatternCache {
    static constexpr size_t kSlots = 256;
    struct Slot {
        uint64_t hash = 0;
        std::shared_ptr<PatternRecord> record;
    };
    std::array<Slot, kSlots> slots{};
    std::array<uint64_t, 4> keys{};

    PatternCache();
    uint64_t hash(std::string_view text, uint16_t flags) const;
    // The cached record, or none with the slot a new one goes to.
    std::shared_ptr<PatternRecord> lookup(std::string_view text, uint16_t flags, uint64_t hash, size_t& target) const;
    void insert(size_t target, uint64_t hash, std::shared_ptr<PatternRecord> record);
};

// The record of a text pattern: from the cache, built and cached, or built alone (a long text, or
// a program past the cache's size limit).
std::expected<std::shared_ptr<PatternRecord>, RunError> compile_text_pattern(VM& vm, std::string_view text, uint16_t flags);

// re.escape's text: a backslash before each of the 24 special characters.
std::string escape_pattern_text(std::string_view text);

}  // namespace orvik
