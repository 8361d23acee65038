// The heap record: slots, the loaded heap's checks, the tracker and its limits.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/names.h"

namespace orvik::snapshot {
namespace {

// CBOR items built by hand: each function returns one item's bytes.
using Item = std::vector<uint8_t>;
Item raw(std::initializer_list<uint8_t> b) { return Item(b); }
Item t(std::string_view s) {
    cbor::Encoder e;
    e.write_text(s);
    return e.take();
}
Item u(uint64_t v) {
    cbor::Encoder e;
    e.write_u64(v);
    return e.take();
}
Item nul() { return {0xF6}; }
Item boolean(bool b) { return {static_cast<uint8_t>(b ? 0xF5 : 0xF4)}; }
Item arr(std::vector<Item> items) {
    cbor::Encoder e;
    e.write_array_header(items.size());
    Item out = e.take();
    for (const Item& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
}
Item map(std::vector<std::pair<std::string, Item>> entries) {
    cbor::Encoder e;
    e.write_map_header(entries.size());
    Item out = e.take();
    for (const auto& [k, v] : entries) {
        Item key = t(k);
        out.insert(out.end(), key.begin(), key.end());
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}
Item duration(uint64_t secs, uint64_t nanos) { return map({{"secs", u(secs)}, {"nanos", u(nanos)}}); }
Item limits() { return map({{"max_recursion_depth", u(1000)}, {"max_suspensions", u(10)}}); }
Item tracker() {
    return map({{"limits", limits()}, {"total_execution_time", duration(0, 0)}, {"feed_execution_time", duration(0, 0)}});
}
Item slot(uint64_t refcount, Item data, std::string_view colour = "B") {
    return map({{"R", u(refcount)}, {"D", std::move(data)}, {"C", t(colour)}});
}
Item str(std::string_view s) { return map({{"S", t(s)}}); }
Item ref(uint64_t id) { return map({{"C", u(id)}}); }
Item heap(std::vector<Item> slots, std::vector<std::pair<std::string, Item>> extra = {}) {
    std::vector<std::pair<std::string, Item>> fields = {
        {"entries", arr(std::move(slots))}, {"tracker", tracker()}, {"purple_count", u(0)}, {"allocations_since_gc", u(0)}};
    for (auto& f : extra) fields.push_back(std::move(f));
    return map(std::move(fields));
}

std::string read(const Item& input) {
    SnapshotDecoder d(input);
    auto h = read_heap(d);
    if (!h) return h.error().text();
    if (!d.at_end()) return "(input left)";
    return fmt::format("ok {} slots", h->entries().count());
}

TEST(SnapshotHeapTest, SlotsKeepTheirIdsAndTheFreeOnesAreReusedHighestFirst) {
    const Item input = heap({slot(1, str("a")), nul(), slot(1, str("b")), nul(), slot(1, str("c"))});
    SnapshotDecoder d(input);
    auto h = read_heap(d);
    ASSERT_TRUE(h.has_value()) << h.error().text();
    EXPECT_EQ(h->entries().count(), 5u);
    EXPECT_EQ(h->entries().slot_ptr(4)->data<Str>().text, "c");
    EXPECT_EQ(h->allocate(Str{"x", 0}), HeapId(3));
    EXPECT_EQ(h->allocate(Str{"y", 0}), HeapId(1));
    EXPECT_EQ(h->allocate(Str{"z", 0}), HeapId(5));
    EXPECT_TRUE(h->audit().empty());
}

TEST(SnapshotHeapTest, PayloadsOfTheKindsRead) {
    // A dict of [live, deleted, live], indexed at 0 and 2 under the stored hashes.
    const Item entry_a = map({{"K", map({{"I", u(1)}})}, {"V", t("O")}, {"H", u(1)}});
    const Item deleted = map({{"K", t("U")}, {"V", t("U")}, {"H", u(0)}});
    const Item entry_b = map({{"K", map({{"I", u(2)}})}, {"V", t("O")}, {"H", u(2)}});
    const Item dict = map({{"D", map({{"E", arr({entry_a, deleted, entry_b})}, {"C", boolean(false)}, {"K", nul()}})}});
    const Item big = map({{"G", arr({u(1), arr({u(0), u(0), u(1)})})}});
    const Item set = map({{"E", arr({map({{"V", ref(0)}, {"H", u(9)}})})}});
    const Item cell = map({{"K", ref(0)}});
    const Item view = map({{"DictKeysView", map({{"dict_id", u(1)}})}});
    const Item input = heap({slot(3, str("s")), slot(2, dict), slot(1, big), slot(1, set), slot(1, cell), slot(1, view)});
    SnapshotDecoder d(input);
    auto h = read_heap(d);
    ASSERT_TRUE(h.has_value()) << h.error().text();
    const Dict& loaded = h->entries().slot_ptr(1)->data<Dict>();
    EXPECT_EQ(loaded.table.entries.size(), 3u);
    EXPECT_EQ(loaded.table.live_count(), 2u);
    EXPECT_FALSE(loaded.flavour);
    EXPECT_EQ(h->entries().slot_ptr(2)->data<LongInt>().value.to_decimal(), "18446744073709551616");
    // The set's and the cell's references point at the entries they name.
    EXPECT_EQ(h->entries().slot_ptr(4)->data<Cell>().value.entry(), h->entries().slot_ptr(0));
    EXPECT_EQ(h->entries().slot_ptr(3)->data<Set>().table.entries[0].value.entry(), h->entries().slot_ptr(0));
    EXPECT_TRUE(h->audit().empty());
}

TEST(SnapshotHeapTest, ForgedHeapsAreRefused) {
    const Item tracker_item = tracker();
    struct Case {
        const char* name;
        Item input;
        std::string error;
    } cases[] = {
        {"a grey slot", heap({slot(1, str("a"), "G")}), "decode error: snapshot contains a transient GC color"},
        {"a white slot", heap({slot(1, str("a"), "W")}), "decode error: snapshot contains a transient GC color"},
        {"a reference to a free slot", heap({nul(), slot(1, map({{"K", ref(0)}}))}),
         "decode error: snapshot refers to a heap entry that does not exist"},
        {"a reference past the slots", heap({slot(1, map({{"K", ref(7)}}))}),
         "decode error: snapshot refers to a heap entry that does not exist"},
        {"a heap id of 2^32", heap({slot(1, map({{"K", ref(uint64_t{1} << 32)}}))}),
         "decode error: invalid value: integer `4294967296`, expected a heap id of at most 4294967295"},
        {"a count below its holders", heap({slot(1, str("a")), slot(1, map({{"K", ref(0)}})), slot(1, map({{"K", ref(0)}}))}),
         "decode error: snapshot heap is inconsistent: HeapId(0) has count 1 but is held 2 time(s) by entries"},
        {"a count of 0", heap({slot(0, str("a"))}), "decode error: snapshot heap entry 0 has a count of 0"},
        {"a big integer that fits 64 bits", heap({slot(1, map({{"G", arr({u(1), arr({u(5)})})}}))}),
         "decode error: snapshot big integer fits a 64-bit integer"},
        {"a big integer in no canonical form", heap({slot(1, map({{"G", arr({u(0), arr({u(5)})})}}))}),
         "decode error: invalid big integer: sign 0 with digits"},
        {"a deleted dict entry holding a reference",
         heap({slot(2, str("a")), slot(1, map({{"D", map({{"E", arr({map({{"K", t("U")}, {"V", ref(0)}, {"H", u(0)}})})},
                                                         {"C", boolean(true)},
                                                         {"K", nul()}})}}))}),
         "decode error: snapshot dict has a deleted entry that holds a value"},
        {"a dict with references and its flag clear",
         heap({slot(2, str("a")), slot(1, map({{"D", map({{"E", arr({map({{"K", t("O")}, {"V", ref(0)}, {"H", u(3)}})})},
                                                         {"C", boolean(false)},
                                                         {"K", nul()}})}}))}),
         "decode error: snapshot dict holds references but says it holds none"},
        {"a dict view of a str", heap({slot(2, str("a")), slot(1, map({{"DictKeysView", map({{"dict_id", u(0)}})}}))}),
         "decode error: snapshot heap entry 1 is a dict view of entry 0, which is no dict"},
        {"a kind spelt out", heap({slot(1, map({{"Str", t("abc")}}))}),
         "decode error: unknown variant `Str`, expected " + heap_kind_names().expected_list()},
        {"a two-entry kind map", heap({slot(1, map({{"S", t("a")}, {"B", raw({0x40})}}))}),
         "decode error at position 16: invalid enum map length"},
        {"a colour Q", heap({slot(1, str("a"), "Q")}), "decode error: unknown variant `Q`, expected one of `B`, `G`, `W`, `P`"},
        {"a slot without C", heap({map({{"R", u(1)}, {"D", str("a")}})}), "decode error: missing field `C`"},
        {"a slot without R and D", heap({map({{"C", t("B")}})}), "decode error: missing field `R`"},
        {"D twice", heap({map({{"R", u(1)}, {"D", str("a")}, {"D", str("a")}, {"C", t("B")}})}),
         "decode error: duplicate field `D`"},
        {"three decimal contexts", heap({}, {{"decimal_contexts", arr({nul(), nul(), nul()})}}),
         "decode error at position 189: invalid length Some(3), was expecting: 4"},
        {"a decimal context on a free slot", heap({nul()}, {{"decimal_contexts", arr({nul(), u(0), nul(), nul()})}}),
         "decode error: snapshot refers to a heap entry that does not exist"},
        {"a payload not restored yet", heap({slot(1, map({{"L", map({{"I", arr({})}, {"C", boolean(false)}})}}))}),
         "decode error: heap objects of kind `L` are not restored by this build yet"},
        {"without tracker", map({{"entries", arr({})}, {"purple_count", u(0)}, {"allocations_since_gc", u(0)}}),
         "decode error: missing field `tracker`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.input), c.error);
    }
    EXPECT_EQ(read(heap({})), "ok 0 slots");
    (void)tracker_item;
}

std::string read_tracker(const Item& input) {
    cbor::Decoder d(input);
    auto t = read_resource_tracker(d);
    if (!t) return t.error().text();
    return fmt::format("ok clock {} total {}s{}ns override {} feed limit {} suspensions {}", static_cast<int>(t->execution_clock),
                       t->total_execution_time.secs, t->total_execution_time.nanos,
                       t->recursion_limit_override ? std::to_string(*t->recursion_limit_override) : "-",
                       t->limits.max_feed_duration ? "yes" : "no", t->limits.max_suspensions);
}

TEST(SnapshotHeapTest, Tracker) {
    const Item times = map({});
    EXPECT_EQ(read_tracker(tracker()), "ok clock 0 total 0s0ns override - feed limit no suspensions 10");
    EXPECT_EQ(read_tracker(map({{"execution_clock", t("cpu")}, {"limits", limits()}, {"total_execution_time", duration(2, 1000000000)},
                                {"feed_execution_time", duration(0, 0)}, {"recursion_limit_override", u(50)}})),
              "ok clock 1 total 3s0ns override 50 feed limit no suspensions 10");
    EXPECT_EQ(read_tracker(map({{"execution_clock", t("gpu")}, {"limits", limits()}})),
              "decode error: unknown variant `gpu`, expected `wall` or `cpu`");
    EXPECT_EQ(read_tracker(map({{"limits", limits()}, {"total_execution_time", duration(0, 0)}})),
              "decode error: missing field `feed_execution_time`");
    EXPECT_EQ(read_tracker(map({{"limits", map({{"max_recursion_depth", u(1)}})}})),
              "decode error: missing field `max_suspensions`");
    EXPECT_EQ(read_tracker(map({{"limits", map({{"max_feed_duration", nul()}, {"max_recursion_depth", u(1)}, {"max_suspensions", u(2)}})},
                                {"total_execution_time", duration(0, 0)},
                                {"feed_execution_time", duration(0, 0)}})),
              "ok clock 0 total 0s0ns override - feed limit no suspensions 2");
    EXPECT_EQ(read_tracker(map({{"limits", limits()}, {"total_execution_time", duration(UINT64_MAX, 999999999)},
                                {"feed_execution_time", duration(0, 0)}})),
              "decode error: snapshot execution time is out of range");
    // Written and read back.
    ResourceTracker tr;
    tr.execution_clock = ExecutionClock::Cpu;
    tr.limits.max_memory = 1 << 20;
    tr.limits.max_total_sleep = Duration{5, 6};
    tr.total_execution_time = {7, 8};
    tr.recursion_limit_override = 40;
    cbor::Encoder e;
    write_resource_tracker(e, tr);
    const auto bytes = e.take();
    cbor::Decoder d(bytes);
    auto back = read_resource_tracker(d);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(back->limits, tr.limits);
    EXPECT_EQ(back->total_execution_time, tr.total_execution_time);
    EXPECT_EQ(back->recursion_limit_override, tr.recursion_limit_override);
    EXPECT_EQ(back->execution_clock, ExecutionClock::Cpu);
    EXPECT_FALSE(back->clock_running());
    (void)times;
}

}  // namespace
}  // namespace orvik::snapshot
