// The snapshot readers under the counting allocator: a size that the input only announces
// reserves nothing beyond the bytes that follow it, so a short payload announcing 2^40 items
// fails with "end of input bytes" within a small limit (past it the allocator would end the
// process with exit code 65), and a failed read gives back every byte it took.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik_alloc/alloc.h"
#include "orvik_cbor/buffered.h"

namespace orvik::snapshot {
namespace {

using Bytes = std::vector<uint8_t>;

// An array header announcing 2^40 items, as a definite array's nine bytes.
const Bytes kHuge = {0x9B, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes with(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes text(std::string_view s) {
    cbor::Encoder e;
    e.write_text(s);
    return e.take();
}

TEST(SnapshotMemoryTest, AnnouncedSizesReserveNothingAheadOfTheirBytes) {
    // At most 1 MiB (plus the allocator's headroom) beyond what is in use now.
    alloc::raise_memory_baseline(alloc::allocated_bytes() - std::min(alloc::allocated_bytes(), alloc::memory_baseline()));
    ASSERT_TRUE(alloc::update_memory_limit(alloc::SessionLimits{1u << 20, false}).has_value());

    struct Case {
        const char* name;
        Bytes input;
        std::function<std::string(const Bytes&)> read;
    } cases[] = {
        {"u32 sequence", with({kHuge, {0x01, 0x02}}),
         [](const Bytes& b) {
             cbor::Decoder d(b);
             return read_u32_vec(d).error().text();
         }},
        {"strings", with({kHuge, text("a"), text("b")}),
         [](const Bytes& b) {
             cbor::Decoder d(b);
             return read_string_vec(d).error().text();
         }},
        {"values", with({kHuge, {0x61, 0x4F}}),
         [](const Bytes& b) {
             SnapshotDecoder d(b);
             return read_value_vec(d).error().text();
         }},
        {"big-integer digits", with({{0x82, 0x01}, kHuge, {0x01, 0x02}}),
         [](const Bytes& b) {
             cbor::Decoder d(b);
             return read_big_int(d).error().text();
         }},
        {"dict entries", with({{0xA1}, text("E"), kHuge}),
         [](const Bytes& b) {
             SnapshotDecoder d(b);
             return read_dict(d).error().text();
         }},
        {"heap slots", with({{0xA1}, text("entries"), kHuge, {0xF6, 0xF6}}),
         [](const Bytes& b) {
             SnapshotDecoder d(b);
             return read_heap(d).error().text();
         }},
        {"a heap list's items", with({{0xA1}, text("entries"), {0x81, 0xA3}, text("R"), {0x01}, text("D"), {0xA1}, text("L"),
                                      {0xA2}, text("I"), kHuge, {0x61, 0x4F}}),
         [](const Bytes& b) {
             SnapshotDecoder d(b);
             return read_heap(d).error().text();
         }},
        {"a closure's cells", with({{0xA1}, text("entries"), {0x81, 0xA3}, text("R"), {0x01}, text("D"), {0xA1}, text("C"),
                                    {0xA2}, text("F"), {0x00}, text("C"), kHuge, {0x01, 0x02}}),
         [](const Bytes& b) {
             SnapshotDecoder d(b);
             return read_heap(d).error().text();
         }},
        {"module stubs", with({{0x4F, 0x52, 0x56, 0x49, 0x4B, 0x00, 0x11, 0x00, 0xA1}, text("module_stubs"), kHuge}),
         [](const Bytes& b) {
             auto r = read_session_dump(b, [](SnapshotDecoder& d, SessionStateKind) { return d.skip(); });
             return r.error().text();
         }},
        {"a buffered item", with({kHuge, {0x01}}),
         [](const Bytes& b) {
             cbor::Decoder d(b);
             return cbor::BufferedValue::read(d).error().text();
         }},
        {"a skipped item", with({kHuge, {0x01}}),
         [](const Bytes& b) {
             cbor::Decoder d(b);
             return d.skip().error().text();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = alloc::allocated_bytes();
        bool end_of_input = false;
        {
            const std::string error = c.read(c.input);
            end_of_input = error == "end of input bytes" || error == "malformed dump payload: end of input bytes";
        }
        EXPECT_EQ(alloc::allocated_bytes(), before);
        EXPECT_TRUE(end_of_input);
    }
    ASSERT_TRUE(alloc::update_memory_limit(alloc::SessionLimits{}).has_value());
}

// Elements that are there get the whole reservation at once: 300,000 announced and present
// reserve 262,144 u32s (1 MiB) before the first one is read.
TEST(SnapshotMemoryTest, PresentElementsAreReservedUpToTheCap) {
    cbor::Encoder e;
    e.write_array_header(300'000);
    for (uint32_t i = 0; i < 300'000; ++i) e.write_u64(i % 24);
    const Bytes input = e.take();
    cbor::Decoder d(input);
    std::vector<uint32_t> out;
    size_t first_capacity = 0;
    auto r = cbor::read_sequence(d, out, [&]() {
        if (out.empty()) first_capacity = out.capacity();
        return d.read_u32();
    });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(first_capacity, 262'144u);
    EXPECT_EQ(out.size(), 300'000u);
}

}  // namespace
}  // namespace orvik::snapshot
