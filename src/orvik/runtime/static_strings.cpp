#include "orvik/runtime/static_strings.h"

#include <array>
#include <utility>

#include "orvik_hash/siphash.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {
struct StaticDisplacement {
    uint32_t d1;
    uint32_t d2;
};
#include "orvik/runtime/static_strings.inc"
static_assert(kStaticStringTexts.size() == kStaticStringCount);
static_assert(kStaticStringMemberNames.size() == kStaticStringCount);
}  // namespace

std::string_view static_string_member_name(uint16_t id) {
    ORVIK_ASSERT(id < kStaticStringCount);
    return kStaticStringMemberNames[id];
}

std::string_view static_string_text(uint16_t id) {
    ORVIK_ASSERT(id < kStaticStringCount);
    return kStaticStringTexts[id];
}

uint16_t static_string_lookup(std::string_view text) {
    const uint64_t h = hash::siphash13(text, 0, kStaticStringKey1);
    const StaticDisplacement d = kStaticStringDisplacements[(h >> 32) % kStaticStringBuckets];
    uint64_t m = h ^ (h >> 29);
    m *= 0xBF58476D1CE4E5B9ull;
    const uint32_t f1 = static_cast<uint32_t>(h);
    const uint32_t f2 = static_cast<uint32_t>(m >> 32);
    const uint32_t slot = (d.d1 * f1 + d.d2 + f2) % kStaticStringCount;
    const uint16_t id = kStaticStringSlots[slot];
    return kStaticStringTexts[id] == text ? id : kNoStaticId;
}

}  // namespace orvik
