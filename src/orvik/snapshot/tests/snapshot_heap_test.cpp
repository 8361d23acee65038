// The heap record: slots, the loaded heap's checks, the tracker and its limits.
#include <gtest/gtest.h>

#include "orvik/modules/io/dir_scan.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/snapshot/exceptions.h"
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
// A map of the entries in order, each key made an item by `key_item`.
template <class K, class KeyItem>
Item keyed_map(const std::vector<std::pair<K, Item>>& entries, KeyItem key_item) {
    cbor::Encoder e;
    e.write_map_header(entries.size());
    Item out = e.take();
    for (const auto& [k, v] : entries) {
        Item key = key_item(k);
        out.insert(out.end(), key.begin(), key.end());
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}
Item map(std::vector<std::pair<std::string, Item>> entries) {
    return keyed_map(entries, [](const std::string& k) { return t(k); });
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
         "decode error: snapshot heap entry 1 names entry 0 of kind `S` where `D` is required"},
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
        {"a cached timezone that is a str", heap({slot(1, str("a"))}, {{"timezone_utc", u(0)}}),
         "decode error: snapshot heap's cached UTC timezone is entry 0 of kind `S` where `TimeZone` is required"},
        {"a cached decimal context that is a list", heap({slot(1, map({{"L", map({{"I", arr({})}, {"C", boolean(false)}})}}))}, {{"decimal_contexts", arr({nul(), nul(), u(0), nul()})}}),
         "decode error: snapshot heap's cached decimal context is entry 0 of kind `L` where `DecimalContext` is required"},
        {"a forward reference without its text", heap({slot(1, map({{"ForwardRef", map({})}}))}),
         "decode error: missing field `arg`"},
        {"a path without its text", heap({slot(1, map({{"Path", map({})}}))}), "decode error: missing field `path`"},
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

// A map keyed by unsigned integers.
Item int_map(std::vector<std::pair<uint64_t, Item>> entries) { return keyed_map(entries, u); }

// The async objects' payloads held to themselves and to the entries they name.
TEST(SnapshotHeapTest, ForgedAsyncObjectsAreRefused) {
    const Item host = map({{"ExternalFuture", map({{"call_id", u(1)}, {"state", map({{"Pending", map({})}})}})}});
    auto gather = [](Item items, Item state) { return map({{"GatherFuture", map({{"items", std::move(items)}, {"state", std::move(state)}})}}); };
    auto awaited = [](Item awaiter, Item children, Item results) {
        return map({{"Awaited", map({{"awaiter", std::move(awaiter)}, {"pending_children", std::move(children)},
                                     {"results", std::move(results)}})}});
    };
    auto task = [](std::vector<std::pair<std::string, Item>> fields) { return map({{"Task", map(std::move(fields))}}); };
    auto wait_pending = [](Item inputs, Item pending, Item done, Item return_when) {
        return map({{"WaitFuture", map({{"state", map({{"Pending", map({{"inputs", std::move(inputs)},
                                                                        {"pending", std::move(pending)},
                                                                        {"done", std::move(done)},
                                                                        {"failed_any", boolean(false)},
                                                                        {"return_when", std::move(return_when)},
                                                                        {"timed_out", boolean(false)}})}})}})}});
    };
    const Item to_task_0 = map({{"Task", u(0)}});
    struct Case {
        const char* name;
        Item input;
        std::string error;
    } cases[] = {
        {"a host future without its optional keys", heap({slot(1, host)}), "ok 1 slots"},
        {"a gather position past its results",
         heap({slot(2, host), slot(1, gather(arr({u(0)}), awaited(to_task_0, int_map({{0, arr({u(5)})}}), arr({nul(), nul()}))))}),
         "decode error: snapshot gather position 5 lies outside its 2 results"},
        {"a gather child that is none of its items",
         heap({slot(2, host), slot(1, gather(arr({u(0)}), awaited(to_task_0, int_map({{7, arr({u(0)})}}), arr({nul()}))))}),
         "decode error: snapshot gather child 7 is none of its items"},
        {"an awaited gather without its awaiter",
         heap({slot(1, gather(arr({}), map({{"Awaited", map({{"pending_children", int_map({})}, {"results", arr({})}})}})))}),
         "decode error: missing field `awaiter`"},
        {"a gather of a str", heap({slot(2, str("a")), slot(1, gather(arr({u(0)}), t("Pending")))}),
         "decode error: snapshot heap entry 1: gather item 0 is of kind `S`, which cannot be awaited"},
        {"a gather item that does not exist", heap({slot(1, gather(arr({u(4)}), t("Pending")))}),
         "decode error: snapshot refers to a heap entry that does not exist"},
        {"a gather state of two entries", heap({slot(1, gather(arr({}), map({{"Completed", u(1)}, {"Failed", u(2)}})))}),
         "invalid enum map length"},
        {"a gather slot naming a str",
         heap({slot(2, str("a")), slot(1, map({{"ExternalFuture", map({{"call_id", u(1)},
                                                                      {"state", map({{"Pending", map({{"awaiter", map({{"GatherSlot", map({{"gather", u(0)}, {"source", u(0)}})}})}})}})}})}}))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `S` where `GatherFuture` is required"},
        {"a host call id past 32 bits", heap({slot(1, map({{"ExternalFuture", map({{"call_id", u(uint64_t{1} << 32)}, {"state", t("Resolved")}, {"x", u(0)}})}}))}),
         "4294967296 overflows target type"},
        {"a task without its awaiters",
         heap({slot(2, host), slot(1, task({{"coroutine_id", u(0)}, {"name", t("t")}, {"state", t("Pending")}}))}),
         "decode error: missing field `awaiters`"},
        {"a task without its name and state", heap({slot(2, host), slot(1, task({{"coroutine_id", u(0)}, {"awaiters", arr({})}}))}),
         "decode error: missing field `name`"},
        {"a task of a running state",
         heap({slot(2, host), slot(1, task({{"coroutine_id", u(0)}, {"name", t("t")}, {"state", t("Running")}, {"awaiters", arr({})}}))}),
         "decode error: unknown variant `Running`, expected one of `Pending`, `Completed`, `Failed`"},
        {"a task driving a str",
         heap({slot(2, str("a")), slot(1, task({{"task_id", nul()}, {"coroutine_id", u(0)}, {"name", t("t")}, {"state", t("Pending")}, {"awaiters", arr({})}}))}),
         "decode error: snapshot heap entry 1: task's awaitable 0 is of kind `S`, which cannot be awaited"},
        {"a wait's done id outside its inputs", heap({slot(2, host), slot(1, wait_pending(arr({u(0)}), arr({}), arr({u(7)}), t("AllCompleted")))}),
         "decode error: snapshot wait's done id 7 is none of its inputs"},
        {"a wait's input both done and pending",
         heap({slot(2, host), slot(1, wait_pending(arr({u(0)}), arr({u(0)}), arr({u(0)}), t("AllCompleted")))}),
         "decode error: snapshot wait's input 0 is both done and pending"},
        {"a wait's pending set given with a repeat",
         heap({slot(2, host), slot(1, wait_pending(arr({u(0)}), arr({u(0), u(0)}), arr({}), t("FirstCompleted")))}), "ok 2 slots"},
        {"a wait's completion spelt as the constant",
         heap({slot(2, host), slot(1, wait_pending(arr({u(0)}), arr({u(0)}), arr({}), t("ALL_COMPLETED")))}),
         "decode error: unknown variant `ALL_COMPLETED`, expected one of `AllCompleted`, `FirstCompleted`, `FirstException`"},
        {"a wait's timer that is a str",
         heap({slot(2, str("a")), slot(1, map({{"WaitFuture", map({{"state", map({{"Unawaited", map({{"fs", str("x")}, {"timer", u(0)}, {"timed_out", boolean(false)}})}})}})}}))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `S` where `ExternalFuture` is required"},
        {"a consumed wait with an extra key", heap({slot(1, map({{"WaitFuture", map({{"state", t("Consumed")}, {"x", arr({})}})}}))}),
         "ok 1 slots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = read(c.input);
        EXPECT_NE(got.find(c.error), std::string::npos) << got;
    }
}

Item s(int64_t v) {
    cbor::Encoder e;
    e.write_i64(v);
    return e.take();
}
Item i(int64_t v) { return map({{"I", s(v)}}); }
Item kind(std::string_view name, Item payload) { return map({{std::string(name), std::move(payload)}}); }
Item seq(std::string_view name, std::vector<Item> items, bool flag) {
    return kind(name, map({{"I", arr(std::move(items))}, {"C", boolean(flag)}}));
}
Item dict_record(std::vector<std::pair<Item, Item>> entries, bool flag, Item dict_kind = nul()) {
    std::vector<Item> es;
    uint64_t h = 1;
    for (auto& [k, v] : entries) es.push_back(map({{"K", k}, {"V", v}, {"H", u(h++)}}));
    return map({{"E", arr(std::move(es))}, {"C", boolean(flag)}, {"K", std::move(dict_kind)}});
}
Item empty_dict() { return dict_record({}, false); }
Item inline_str(std::string_view text) { return map({{"S", t(text)}}); }
Item named_tuple(std::vector<Item> names, std::vector<Item> items, bool flag) {
    return kind("N", map({{"name", map({{"Inline", t("P")}})}, {"field_names", arr(std::move(names))}, {"items", arr(std::move(items))},
                          {"class_id", nul()}, {"contains_refs", boolean(flag)}}));
}
Item interned(uint64_t id) { return map({{"Interned", u(id)}}); }
Item class_payload(Item ns, std::vector<Item> bases = {}, Item uuid = nul()) {
    return kind("A", map({{"name", map({{"Inline", t("C")}})}, {"namespace", std::move(ns)}, {"bases", arr(std::move(bases))},
                          {"mro", arr({})}, {"uuid", std::move(uuid)}}));
}
Item instance(uint64_t cls, Item attrs, Item uuid = nul()) {
    return kind("I", map({{"C", u(cls)}, {"A", std::move(attrs)}, {"U", std::move(uuid)}}));
}
Item bytes16(uint8_t fill) {
    cbor::Encoder e;
    std::vector<uint8_t> b(16, fill);
    e.write_bytes(b);
    return e.take();
}
Item list_iterator(uint64_t id) { return kind("ListIterator", map({{"list", u(id)}, {"index", u(0)}})); }
Item string_iterator(Item source, uint64_t offset, bool ascii) {
    return kind("StringIterator", map({{"source", std::move(source)}, {"byte_offset", u(offset)}, {"ascii", boolean(ascii)}}));
}
Item set_iterator(std::string_view source, uint64_t id) {
    return kind("SetIterator", map({{"source", map({{std::string(source), u(id)}})}, {"index", u(0)}, {"expected_len", u(0)},
                                    {"remaining", u(0)}, {"exhausted", boolean(false)}, {"size_changed", boolean(false)}}));
}
Item module(Item name, Item attrs, Item file = nul()) {
    return kind("Module", map({{"name", std::move(name)}, {"attrs", std::move(attrs)}, {"id", nul()}, {"file", std::move(file)}}));
}

TEST(SnapshotHeapTest, ForgedPayloadsAreRefused) {
    const Item list = seq("L", {}, false);
    const Item frozen = kind("F", arr({}));
    struct Case {
        const char* name;
        Item input;
        std::string error;
    } cases[] = {
        // Flags that hide references.
        {"a list whose flag hides a reference", heap({slot(2, str("a")), slot(1, seq("L", {ref(0)}, false))}),
         "snapshot list holds references but says it holds none"},
        {"a tuple whose flag hides a reference", heap({slot(2, str("a")), slot(1, seq("T", {i(1), ref(0), i(2)}, false))}),
         "snapshot tuple holds references but says it holds none"},
        {"a named tuple whose flag hides a reference",
         heap({slot(2, str("a")), slot(1, named_tuple({interned(120)}, {ref(0)}, false))}),
         "snapshot named tuple holds references but says it holds none"},
        {"module attributes whose flag hides a reference",
         heap({slot(2, str("a")), slot(1, module(u(17), dict_record({{inline_str("vv"), ref(0)}}, false)))}),
         "snapshot dict holds references but says it holds none"},
        // Ids of the wrong kind.
        {"a list iterator over a dict", heap({slot(2, kind("D", empty_dict())), slot(1, list_iterator(0))}),
         "snapshot heap entry 1 names entry 0 of kind `D` where `L` is required"},
        {"an instance whose class is a list", heap({slot(2, list), slot(1, instance(0, empty_dict()))}),
         "snapshot heap entry 1 names entry 0 of kind `L` where `A` is required"},
        {"a closure cell that is a str",
         heap({slot(2, str("a")), slot(1, kind("C", map({{"F", u(0)}, {"C", arr({u(0)})}, {"D", arr({})}, {"G", nul()}})))}),
         "snapshot heap entry 1 names entry 0 of kind `S` where `K` is required"},
        {"function globals that are a list",
         heap({slot(2, list), slot(1, kind("U", map({{"F", u(0)}, {"D", arr({})}, {"G", u(0)}})))}),
         "snapshot heap entry 1 names entry 0 of kind `L` where `D` is required"},
        {"a tuple iterator whose tuple is a named tuple",
         heap({slot(2, named_tuple({}, {}, false)),
               slot(1, kind("TupleIterator", map({{"source", map({{"Tuple", u(0)}})}, {"index", u(0)}})))}),
         "snapshot heap entry 1 names entry 0 of kind `N` where `T` is required"},
        {"a set iterator whose set is a frozenset", heap({slot(2, frozen), slot(1, set_iterator("Set", 0))}),
         "snapshot heap entry 1 names entry 0 of kind `F` where `E` is required"},
        {"a string iterator over bytes",
         heap({slot(2, kind("B", raw({0x41, 0x61}))), slot(1, string_iterator(map({{"Heap", u(0)}}), 0, true))}),
         "snapshot heap entry 1 names entry 0 of kind `B` where `S` is required"},
        {"a class whose base is a list", heap({slot(2, list), slot(1, class_payload(empty_dict(), {map({{"Class", u(0)}})}))}),
         "snapshot heap entry 1 names entry 0 of kind `L` where `A` or `NamedTupleClass` or `HostClassType` is required"},
        {"a module whose namespace is a list",
         heap({slot(2, list), slot(1, module(t("m"), empty_dict(), map({{"namespace", u(0)}, {"origin", t("/m.py")}})))}),
         "snapshot heap entry 1 names entry 0 of kind `L` where `D` is required"},
        {"an attribute table that is a Counter", heap({slot(1, class_payload(dict_record({}, false, t("Counter"))))}),
         "snapshot attribute table is a defaultdict or Counter"},
        // Ids that name nothing, or cannot be held.
        {"a list iterator past the slots", heap({slot(1, list_iterator(9))}),
         "snapshot heap entry 0 refers to heap entry 9, which does not exist"},
        {"an instance of a freed class", heap({nul(), slot(1, instance(0, empty_dict()))}),
         "snapshot heap entry 1 refers to heap entry 0, which does not exist"},
        {"a list iterator id of 2^32", heap({slot(1, list_iterator(uint64_t{1} << 32))}),
         "invalid value: integer `4294967296`, expected a heap id of at most 4294967295"},
        {"a module name of 2^32", heap({slot(1, module(u(uint64_t{1} << 32), empty_dict()))}),
         "data did not match any variant of untagged enum ModuleName"},
        // Record invariants.
        {"a named tuple of 2 names and 3 items",
         heap({slot(1, named_tuple({interned(120), interned(121)}, {i(1), i(2), i(3)}, false))}),
         "snapshot named tuple has 2 field names and 3 items"},
        {"a range of step 0", heap({slot(1, kind("Range", map({{"start", u(0)}, {"stop", u(5)}, {"step", u(0)}})))}),
         "snapshot range has a step of 0"},
        {"a range iterator of step 0",
         heap({slot(1, kind("RangeIterator", map({{"next", u(0)}, {"step", u(0)}, {"remaining", u(3)}})))}),
         "snapshot range iterator has a step of 0"},
        {"a range iterator past 2^63",
         heap({slot(1, kind("RangeIterator", map({{"next", s(INT64_MAX - 1)}, {"step", u(1)}, {"remaining", u(3)}})))}),
         "snapshot range iterator runs past the 64-bit integers"},
        {"an inline string offset inside a character",
         heap({slot(1, string_iterator(map({{"Inline", t("h\xC3\xA9llo")}}), 2, false))}),
         "snapshot string iterator's offset is not on a character boundary"},
        {"a heap string offset inside a character",
         heap({slot(2, str("h\xC3\xA9llo")), slot(1, string_iterator(map({{"Heap", u(0)}}), 2, false))}),
         "snapshot heap entry 1: a string iterator's offset is not on a character boundary"},
        {"a heap string offset past its end",
         heap({slot(2, str("abc")), slot(1, string_iterator(map({{"Heap", u(0)}}), 4, true))}),
         "snapshot heap entry 1: a string iterator's offset is not on a character boundary"},
        {"an inline string with a false ASCII flag", heap({slot(1, string_iterator(map({{"Inline", t("abc")}}), 0, false))}),
         "snapshot string iterator has a wrong ASCII flag"},
        {"a heap string with a false ASCII flag",
         heap({slot(2, str("h\xC3\xA9llo")), slot(1, string_iterator(map({{"Heap", u(0)}}), 0, true))}),
         "snapshot heap entry 1: a string iterator has a wrong ASCII flag"},
        {"a method resolution order naming a class that is no base",
         heap({slot(1, class_payload(empty_dict())),
               slot(1, kind("A", map({{"name", map({{"Inline", t("D")}})}, {"namespace", empty_dict()}, {"bases", arr({})},
                                      {"mro", arr({map({{"Class", u(0)}})})}, {"uuid", nul()}})))}),
         "snapshot heap entry 1 has entry 0 in its method resolution order but not among its bases"},
        {"two instances of one identity",
         heap({slot(3, class_payload(empty_dict())), slot(1, instance(0, empty_dict(), bytes16(7))),
               slot(1, instance(0, empty_dict(), bytes16(7)))}),
         "snapshot heap entry 2 repeats another object's identity"},
        {"a deque over its maxlen",
         heap({slot(1, kind("Q", map({{"items", arr({i(1), i(2)})}, {"maxlen", u(1)}, {"contains_refs", boolean(false)}, {"state", u(0)}})))}),
         "snapshot deque holds more items than its maxlen"},
        {"a deque iterator over a list",
         heap({slot(2, list), slot(1, kind("DequeIterator", map({{"deque", u(0)}, {"index", u(0)}, {"state", u(0)}})))}),
         "snapshot heap entry 1 names entry 0 of kind `L` where `Q` is required"},
        {"a deque without its mutation counter",
         heap({slot(1, kind("Q", map({{"items", arr({})}, {"maxlen", nul()}, {"contains_refs", boolean(false)}})))}),
         "missing field `state`"},
        {"a deque iterator without the counter it was made at",
         heap({slot(2, kind("Q", map({{"items", arr({})}, {"contains_refs", boolean(false)}, {"state", u(3)}}))),
               slot(1, kind("DequeIterator", map({{"deque", u(0)}, {"index", u(0)}})))}),
         "missing field `state`"},
        {"a union over a list", heap({slot(2, list), slot(1, kind("Union", map({{"args", ref(0)}})))}),
         "snapshot heap entry 1 names entry 0 of kind `L` where `T` is required"},
        {"a union over an integer", heap({slot(1, kind("Union", map({{"args", i(3)}})))}),
         "snapshot heap entry 0: a union's member tuple is not a reference to a heap object"},
        {"a generic alias over a str",
         heap({slot(2, str("a")), slot(1, kind("GenericAlias", map({{"origin", t("List")}, {"args", ref(0)}})))}),
         "snapshot heap entry 1 names entry 0 of kind `S` where `T` is required"},
        {"a map over an iterator instead of a list of iterators",
         heap({slot(2, list), slot(2, list_iterator(0)),
               slot(1, kind("MapFilter", map({{"Map", map({{"function", t("O")}, {"iterators", ref(1)}, {"strict", boolean(false)}})}})))}),
         "snapshot heap entry 2 names entry 1 of kind `ListIterator` where `L` is required"},
        {"a map over None", heap({slot(1, kind("MapFilter", map({{"Map", map({{"function", t("O")}, {"iterators", t("O")}, {"strict", boolean(true)}})}})))}),
         "snapshot heap entry 0: a map's list of iterators is not a reference to a heap object"},
        {"a class method of int", heap({slot(1, kind("M", map({{"instance", map({{"A", map({{"Type", t("Int")}})}})}, {"func", map({{"K", t("now")}})}})))}),
         "snapshot bound method names a class method its type does not have"},
        {"a date method that does not exist",
         heap({slot(1, kind("M", map({{"instance", map({{"A", map({{"Type", t("Date")}})}})}, {"func", map({{"K", t("now")}})}})))}),
         "snapshot bound method names a class method its type does not have"},
        {"two external functions of one name", heap({slot(1, kind("ExtFunction", t("f"))), slot(1, kind("ExtFunction", map({{"n", t("f")}})))}),
         "snapshot heap entry 1 repeats another object's identity"},
        // Forms.
        {"an external function as a number", heap({slot(1, kind("ExtFunction", u(3)))}),
         "data did not match any variant of untagged enum DumpedExtFunction"},
        {"a coroutine state Paused",
         heap({slot(1, kind("O", map({{"func_id", u(0)}, {"namespace", arr({})}, {"state", t("Paused")}, {"globals", nul()}})))}),
         "unknown variant `Paused`, expected one of `New`, `Running`, `Completed`"},
        {"a map or filter named Zip", heap({slot(1, kind("MapFilter", map({{"Zip", map({})}})))}),
         "unknown variant `Zip`, expected `Map` or `Filter`"},
        {"a generic alias over no known origin",
         heap({slot(1, kind("GenericAlias", map({{"origin", t("Nope")}, {"args", t("N")}})))}),
         "data did not match any variant of untagged enum AliasOrigin"},
        {"a host instance id as text",
         heap({slot(1, kind("HostClass", map({{"instance_id", t("0123456789abcdef")}, {"class_id", u(0)}, {"attrs", empty_dict()}})))}),
         "expected bytes (definite length)"},
        {"a dataclass method of a kind that does not exist",
         heap({slot(1, kind("DataclassMethod", map({{"class_name", t("P")}, {"kind", map({{"Order", arr({})}})}})))}),
         "unknown variant `Order`, expected one of `Init`, `Repr`, `Eq`, `Hash`, `FrozenSetattr`, `FrozenDelattr`"},
        {"a frozen __setattr__ in the map form",
         heap({slot(1, kind("DataclassMethod", map({{"class_name", t("P")}, {"kind", map({{"FrozenSetattr", nul()}})}})))}),
         "invalid type: newtype variant, expected unit variant"},
        {"an __init__ without its frozen flag",
         heap({slot(1, kind("DataclassMethod", map({{"class_name", t("P")},
                                                    {"kind", map({{"Init", map({{"fields", arr({})}, {"post_init", boolean(false)}})}})}})))}),
         "missing field `frozen`"},
        {"an __init__ field filled by nothing known",
         heap({slot(1, kind("DataclassMethod",
                            map({{"class_name", t("P")},
                                 {"kind", map({{"Init", map({{"fields", arr({map({{"name", u(120)}, {"init", t("Missing")}})})},
                                                             {"post_init", boolean(false)},
                                                             {"frozen", boolean(false)}})}})}})))}),
         "unknown variant `Missing`, expected one of `Unsupplied`, `Default`, `Factory`"},
        {"a dataclass field named by an interned string that does not exist",
         heap({slot(1, kind("DataclassField", map({{"name", u(300)}})))}), "interned string id 300 does not exist"},
        {"a dataclass field named by a string id past 2^31",
         heap({slot(1, kind("DataclassField", map({{"name", u(uint64_t{1} << 31)}})))}),
         "invalid value: integer `2147483648`, expected a string id of at most 2147483647"},
        // Dates and times within their types' ranges, in the writer's text forms.
        {"a date of February 30", heap({slot(1, kind("Date", t("2023-02-30")))}), "decode error: input is out of range"},
        {"a date of the year 0", heap({slot(1, kind("Date", t("0000-01-01")))}), "decode error: input is out of range"},
        {"a date with a time", heap({slot(1, kind("Date", t("2023-02-03T00:00:00")))}), "decode error: trailing input"},
        {"a date cut short", heap({slot(1, kind("Date", t("2023-02")))}), "decode error: premature end of input"},
        {"a date with slashes", heap({slot(1, kind("Date", t("2023/02/03")))}), "decode error: input contains invalid characters"},
        {"a datetime at hour 24", heap({slot(1, kind("DateTime", map({{"naive", t("2023-02-03T24:00:00")}})))}),
         "decode error: input is out of range"},
        {"a datetime at second 60", heap({slot(1, kind("DateTime", map({{"naive", t("2023-02-03T23:59:60")}})))}),
         "decode error: input is out of range"},
        {"a datetime finer than a microsecond",
         heap({slot(1, kind("DateTime", map({{"naive", t("2023-02-03T01:02:03.0000005")}})))}),
         "decode error: snapshot datetime has a fraction finer than a microsecond"},
        {"a datetime with an offset and no tzinfo",
         heap({slot(1, kind("DateTime", map({{"naive", t("2023-02-03T01:02:03")}, {"offset_seconds", s(3600)}})))}),
         "decode error: snapshot datetime has an offset but no tzinfo"},
        {"a datetime whose tzinfo is a str",
         heap({slot(2, str("a")), slot(1, kind("DateTime", map({{"naive", t("2023-02-03T01:02:03")}, {"tzinfo_ref", u(0)}})))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `S` where `TimeZone` is required"},
        {"a time at hour 200",
         heap({slot(1, kind("Time", map({{"hour", u(200)}, {"minute", u(0)}, {"second", u(0)}, {"microsecond", u(0)}, {"fold", u(0)}})))}),
         "decode error: snapshot time is out of range"},
        {"a time of fold 2",
         heap({slot(1, kind("Time", map({{"hour", u(1)}, {"minute", u(0)}, {"second", u(0)}, {"microsecond", u(0)}, {"fold", u(2)}})))}),
         "decode error: snapshot time is out of range"},
        {"a time of a million microseconds",
         heap({slot(1, kind("Time", map({{"hour", u(1)}, {"minute", u(0)}, {"second", u(0)}, {"microsecond", u(1000000)}, {"fold", u(0)}})))}),
         "decode error: snapshot time is out of range"},
        {"a timedelta of 9e18 seconds", heap({slot(1, kind("TimeDelta", arr({s(9'000'000'000'000'000'000), u(0)})))}),
         "decode error: TimeDelta out of bounds"},
        {"a timedelta a microsecond past its greatest",
         heap({slot(1, kind("TimeDelta", arr({s(86'399'999'999'999 + 1), u(0)})))}), "decode error: TimeDelta out of bounds"},
        {"a timedelta a microsecond before its least",
         heap({slot(1, kind("TimeDelta", arr({s(-86'399'999'913'600), s(-1000)})))}), "decode error: TimeDelta out of bounds"},
        {"a timedelta of a nanosecond", heap({slot(1, kind("TimeDelta", arr({s(0), u(1)})))}),
         "decode error: snapshot timedelta has a fraction finer than a microsecond"},
        {"a timedelta of three numbers", heap({slot(1, kind("TimeDelta", arr({s(0), u(0), u(0)})))}),
         "invalid length Some(3), was expecting: 2"},
        {"a timezone a day ahead", heap({slot(1, kind("TimeZone", map({{"offset_seconds", s(86400)}})))}),
         "decode error: snapshot timezone's offset is not strictly within a day"},
        {"a timezone a day behind", heap({slot(1, kind("TimeZone", map({{"offset_seconds", s(-86400)}, {"name", nul()}})))}),
         "decode error: snapshot timezone's offset is not strictly within a day"},
        {"dataclass parameters without frozen",
         heap({slot(1, kind("DataclassParams", map({{"options", map({{"eq", boolean(true)}})}})))}), "missing field `frozen`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = read(c.input);
        EXPECT_TRUE(got.ends_with(c.error)) << got;
    }
}

// Payload records: keys in any order and unknown keys (of any depth) read alike and write back in
// the writer's order; the first missing key in field order and a repeated key are named.
TEST(SnapshotHeapTest, PayloadRecordsReadInAnyOrderAndNameTheirMissingAndRepeatedKeys) {
    const Item nested = map({{"a", arr({u(1), map({{"b", arr({nul()})}})})}});
    struct Same {
        const char* name;
        Item written, given;  // the writer's form, and one the reader takes for it
    } same[] = {
        {"a list", seq("L", {}, false), kind("L", map({{"C", boolean(false)}, {"x", nested}, {"I", arr({})}}))},
        {"a range", kind("Range", map({{"start", s(0)}, {"stop", s(5)}, {"step", s(-1)}})),
         kind("Range", map({{"step", s(-1)}, {"stop", s(5)}, {"start", s(0)}, {"extra", nested}}))},
        {"a slice of no parts", kind("Slice", map({{"start", nul()}, {"stop", nul()}, {"step", nul()}})), kind("Slice", map({}))},
        {"a slice of a start", kind("Slice", map({{"start", s(1)}, {"stop", nul()}, {"step", nul()}})),
         kind("Slice", map({{"step", nul()}, {"start", s(1)}}))},
        {"a class of a name and namespace",
         kind("A", map({{"name", map({{"Inline", t("C")}})}, {"namespace", empty_dict()}, {"bases", arr({})}, {"mro", arr({})}, {"uuid", nul()}})),
         kind("A", map({{"namespace", empty_dict()}, {"name", map({{"Inline", t("C")}})}}))},
        {"a module of a name and attributes", module(u(17), empty_dict()), kind("Module", map({{"attrs", empty_dict()}, {"name", u(17)}}))},
        {"a deque without maxlen",
         kind("Q", map({{"items", arr({})}, {"maxlen", nul()}, {"contains_refs", boolean(false)}, {"state", u(4)}})),
         kind("Q", map({{"state", u(4)}, {"contains_refs", boolean(false)}, {"items", arr({})}}))},
        {"an external function by its name alone", kind("ExtFunction", map({{"n", t("f")}, {"a", boolean(false)}})),
         kind("ExtFunction", t("f"))},
        {"a filter of None", kind("MapFilter", map({{"Filter", map({{"function", t("O")}, {"iterator", i(3)}})}})),
         kind("MapFilter", map({{"Filter", map({{"iterator", i(3)}, {"function", t("O")}})}}))},
    };
    for (const Same& c : same) {
        SCOPED_TRACE(c.name);
        const Item input = heap({slot(1, c.given)});
        SnapshotDecoder d(input);
        auto h = read_heap(d);
        ASSERT_TRUE(h.has_value()) << h.error().text();
        cbor::Encoder e;
        ASSERT_TRUE(write_heap_entries(e, h->entries(), nullptr).has_value());
        EXPECT_EQ(e.take(), arr({slot(1, c.written)}));
    }
    struct Refused {
        const char* name;
        Item payload;
        const char* error;
    } refused[] = {
        {"a list of no keys", kind("L", map({})), "decode error: missing field `I`"},
        {"a list without its flag", kind("L", map({{"I", arr({})}})), "decode error: missing field `C`"},
        {"a range of a step alone", kind("Range", map({{"step", s(1)}})), "decode error: missing field `start`"},
        {"a range without a stop", kind("Range", map({{"start", s(1)}, {"step", s(1)}})), "decode error: missing field `stop`"},
        {"an instance of no keys", kind("I", map({{"U", nul()}})), "decode error: missing field `C`"},
        {"a map with the key of a filter",
         kind("MapFilter", map({{"Map", map({{"function", t("O")}, {"iterator", i(1)}, {"strict", boolean(false)}})}})),
         "decode error: missing field `iterators`"},
        {"a deque's counter twice",
         kind("Q", map({{"items", arr({})}, {"contains_refs", boolean(false)}, {"state", u(0)}, {"state", u(1)}})),
         "decode error: duplicate field `state`"},
        {"a bound method's function twice", kind("M", map({{"instance", t("O")}, {"func", t("O")}, {"func", t("O")}})),
         "decode error: duplicate field `func`"},
        {"a dict view without its dict", kind("DictKeysView", map({})), "decode error: missing field `dict_id`"},
        {"a tuple without its flag", kind("T", map({{"I", arr({})}})), "decode error: missing field `C`"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(heap({slot(1, c.payload)})), c.error);
    }
}

// A reference cycle through every container kind, each member also held by one root list:
// L -> T -> N -> D -> E -> F -> K -> I -> A -> Module -> Partial -> M -> Q -> U -> L. The
// instance names the class twice (its class and an attribute).
std::vector<Item> cycle_slots(std::vector<uint64_t> counts) {
    const std::vector<Item> payloads = {
        seq("L", {ref(1)}, true),
        seq("T", {ref(2)}, true),
        named_tuple({interned(120)}, {ref(3)}, true),
        kind("D", dict_record({{i(1), ref(4)}}, true)),
        kind("E", arr({map({{"V", ref(5)}, {"H", u(5)}})})),
        kind("F", arr({map({{"V", ref(6)}, {"H", u(6)}})})),
        kind("K", ref(7)),
        instance(8, dict_record({{inline_str("xx"), ref(8)}}, true)),
        class_payload(dict_record({{inline_str("mm"), ref(9)}}, true)),
        module(u(17), dict_record({{inline_str("vv"), ref(10)}}, true)),
        kind("Partial", map({{"func", ref(11)}, {"args", arr({})}, {"keywords", arr({})}})),
        kind("M", map({{"instance", ref(12)}, {"func", i(1)}})),
        kind("Q", map({{"items", arr({ref(13)})}, {"maxlen", nul()}, {"contains_refs", boolean(true)}, {"state", u(0)}})),
        kind("U", map({{"F", u(0)}, {"D", arr({ref(0)})}, {"G", nul()}})),
    };
    std::vector<Item> slots, all;
    for (size_t k = 0; k < payloads.size(); ++k) {
        slots.push_back(slot(counts[k], payloads[k]));
        all.push_back(ref(k));
    }
    slots.push_back(slot(1, seq("L", std::move(all), true)));
    return slots;
}

TEST(SnapshotHeapTest, ACycleThroughEveryContainerKindLoadsAndNoMemberMayCountLess) {
    std::vector<uint64_t> counts(14, 2);
    counts[8] = 3;
    const Item intact = heap(cycle_slots(counts));
    {
        SnapshotDecoder d(intact);
        auto h = read_heap(d);
        ASSERT_TRUE(h.has_value()) << h.error().text();
        EXPECT_TRUE(h->audit().empty());
        // Written again, the entries are the ones read, byte for byte.
        cbor::Encoder e;
        ASSERT_TRUE(write_heap_entries(e, h->entries(), nullptr).has_value());
        EXPECT_EQ(e.take(), arr(cycle_slots(counts)));
    }
    for (size_t k = 0; k < counts.size(); ++k) {
        SCOPED_TRACE(k);
        std::vector<uint64_t> short_counts = counts;
        --short_counts[k];
        EXPECT_EQ(read(heap(cycle_slots(short_counts))),
                  fmt::format("decode error: snapshot heap is inconsistent: HeapId({}) has count {} but is held {} time(s) by entries",
                              k, counts[k] - 1, counts[k]));
    }
}

// Once the session's own references are known, every count must be exactly its holders.
TEST(SnapshotHeapTest, CountsAreExactlyTheHeapsAndTheSessionsReferences) {
    std::vector<uint64_t> counts(14, 2);
    counts[8] = 3;
    const Item input = heap(cycle_slots(counts));
    SnapshotDecoder d(input);
    auto h = read_heap(d);
    ASSERT_TRUE(h.has_value()) << h.error().text();
    auto check = [&](std::vector<HeapId> outside) {
        auto r = check_heap_counts(*h, outside);
        return r ? std::string("ok") : r.error().text();
    };
    // The root list (entry 14) is held by the session alone.
    EXPECT_EQ(check({HeapId(14)}), "ok");
    EXPECT_EQ(check({}), "decode error: snapshot heap entry 14 has a count of 1 but is held 0 time(s)");
    EXPECT_EQ(check({HeapId(14), HeapId(3)}), "decode error: snapshot heap entry 3 has a count of 2 but is held 3 time(s)");
    EXPECT_EQ(check({HeapId(14), HeapId(99)}), "decode error: snapshot refers to a heap entry that does not exist");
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

namespace orvik::snapshot {
namespace {

// An exception record, a raise or a run error read from `input`: "ok" and what it writes back,
// or the refusal.
enum class Form { Exception, Raise, RunError };
std::string read_form(Form form, const Item& input) {
    SnapshotDecoder d(input);
    cbor::Encoder e;
    switch (form) {
        case Form::Exception: {
            auto r = read_simple_exception(d);
            if (!r) return r.error().text();
            write_simple_exception(e, *r);
            break;
        }
        case Form::Raise: {
            auto r = read_exception_raise(d);
            if (!r) return r.error().text();
            if (!write_exception_raise(e, *r)) return "(not written)";
            break;
        }
        case Form::RunError: {
            auto r = read_run_error(d);
            if (!r) return r.error().text();
            if (!write_run_error(e, *r)) return "(not written)";
            break;
        }
    }
    if (!d.at_end()) return "(input left)";
    return e.take() == input ? "ok" : "ok, written otherwise";
}

Item exc(std::string_view type, Item data = t("None"), Item chain = nul()) {
    return map({{"exc_type", t(type)}, {"arg", nul()}, {"data", std::move(data)}, {"chain", std::move(chain)}});
}
Item frame(uint32_t file, Item parent = nul(), Item name = nul()) {
    return map({{"position", map({{"F", u(file)}, {"S", u(0)}, {"E", u(1)}})}, {"frame_name", std::move(name)},
                {"parent", std::move(parent)}, {"hide_caret", boolean(false)}});
}
Item raise(Item e, Item f = nul(), Item snippet = nul()) {
    return map({{"exc", std::move(e)}, {"frame", std::move(f)}, {"snippet_frame", std::move(snippet)}, {"hide_caret", boolean(true)}});
}
Item loc(uint32_t line, uint32_t column) { return map({{"L", u(line)}, {"C", u(column)}}); }
Item snippet(std::vector<std::pair<std::string, Item>> extra = {}) {
    std::vector<std::pair<std::string, Item>> fields = {{"filename", t("<string>")}, {"start", loc(1, 0)},     {"end", loc(1, 2)},
                                                        {"frame_name", t("f")},       {"preview_line", nul()}, {"hide_caret", boolean(false)}};
    for (auto& f : extra) fields.push_back(std::move(f));
    return map(std::move(fields));
}

TEST(SnapshotHeapTest, ExceptionsRaisesAndRunErrorsReadBackAndTheirForgeriesAreRefused) {
    const Item unicode = map({{"Unicode", map({{"encoding", t("utf-8")}, {"object", map({{"Str", t("\xC3\xA9")}})}, {"start", u(0)},
                                               {"end", u(1)}, {"reason", t("bad")}})}});
    const Item chain = map({{"cause", u(4)}, {"context", u(5)}, {"suppress_context", boolean(false)}});
    const Item inner_first = map({{"parent", frame(2)}, {"hide_caret", boolean(false)}, {"position", map({{"S", u(0)}, {"F", u(1)}, {"E", u(1)}})}});
    struct Case {
        const char* name;
        Form form;
        Item input;
        const char* result;
    } cases[] = {
        {"an exception with a chain", Form::Exception, exc("ValueError", t("None"), chain), "ok"},
        {"a Unicode error's data", Form::Exception, exc("UnicodeEncodeError", unicode), "ok"},
        {"a raise of three frames and a snippet", Form::Raise,
         raise(exc("KeyError"), frame(1, frame(2, frame(3), u(300)), u(129)), snippet({{"hide_frame_name", boolean(true)}})), "ok"},
        {"a frame whose parent comes before its position", Form::Raise, raise(exc("KeyError"), inner_first),
         "ok, written otherwise"},
        {"an uncatchable error", Form::RunError, map({{"UncatchableExc", raise(exc("TimeoutError"))}}), "ok"},
        {"an internal error", Form::RunError, map({{"Internal", t("x")}}), "ok"},
        // Refused.
        {"an exception of no type or data", Form::Exception, map({{"arg", nul()}}), "decode error: missing field `exc_type`"},
        {"an exception without data", Form::Exception, map({{"exc_type", t("ValueError")}}), "decode error: missing field `data`"},
        {"Unicode data on a ValueError", Form::Exception, exc("ValueError", unicode),
         "decode error: snapshot exception carries data its type does not have"},
        {"data of no known form", Form::Exception, exc("ValueError", map({{"Other", nul()}})),
         "decode error: unknown variant `Other`, expected one of `None`, `Unicode`, `Json`"},
        {"no data in the map form", Form::Exception, exc("ValueError", map({{"None", nul()}})),
         "decode error at position 31: invalid type: newtype variant, expected unit variant"},
        {"a Unicode object of no known form", Form::Exception,
         exc("UnicodeDecodeError", map({{"Unicode", map({{"encoding", t("utf-8")}, {"object", map({{"Text", t("x")}})}})}})),
         "decode error: unknown variant `Text`, expected `Bytes` or `Str`"},
        {"a chain without its flag", Form::Exception, exc("ValueError", t("None"), map({})),
         "decode error: missing field `suppress_context`"},
        {"a chain naming heap id 2^32", Form::Exception,
         exc("ValueError", t("None"), map({{"cause", u(uint64_t{1} << 32)}, {"suppress_context", boolean(true)}})),
         "decode error: invalid value: integer `4294967296`, expected a heap id of at most 4294967295"},
        {"a raise of nothing", Form::Raise, map({}), "decode error: missing field `exc`"},
        {"a raise whose exception has a chain", Form::Raise, raise(exc("ValueError", t("None"), chain)),
         "decode error: snapshot raised exception carries a chain, which only heap exceptions hold"},
        {"a frame without a position", Form::Raise, raise(exc("KeyError"), map({{"hide_caret", boolean(false)}})),
         "decode error: missing field `position`"},
        {"a parent without its caret flag", Form::Raise,
         raise(exc("KeyError"), frame(1, map({{"position", map({{"F", u(0)}, {"S", u(0)}, {"E", u(0)}})}}))),
         "decode error: missing field `hide_caret`"},
        {"a frame's caret flag twice", Form::Raise,
         raise(exc("KeyError"), map({{"hide_caret", boolean(false)}, {"hide_caret", boolean(false)}})),
         "decode error: duplicate field `hide_caret`"},
        {"a frame name past the string ids", Form::Raise, raise(exc("KeyError"), frame(1, nul(), u(uint64_t{1} << 31))),
         "decode error: invalid value: integer `2147483648`, expected a string id of at most 2147483647"},
        {"a snippet without its frame-name flag", Form::Raise, raise(exc("KeyError"), nul(), snippet()),
         "decode error: missing field `hide_frame_name`"},
        {"a snippet position of other keys", Form::Raise,
         raise(exc("KeyError"), nul(), map({{"filename", t("f")}, {"start", map({{"line", u(3)}, {"column", u(0)}})}})),
         "decode error: missing field `L`"},
        {"a run error of a lower-case name", Form::RunError, map({{"exc", raise(exc("KeyError"))}}),
         "decode error: unknown variant `exc`, expected one of `Internal`, `Exc`, `UncatchableExc`"},
        {"a run error of two entries", Form::RunError, map({{"Internal", t("x")}, {"Exc", t("y")}}),
         "decode error at position 0: invalid enum map length"},
        {"a frame cut short", Form::Raise, raw({0xA1, 0x63, 'e', 'x', 'c'}), "end of input bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_form(c.form, c.input), c.result);
    }
}

// A traceback far deeper than any recursion limit is read, written and freed without recursion.
Item deep_raise(size_t depth) {
    const Item position = map({{"F", u(1)}, {"S", u(0)}, {"E", u(1)}});
    Item open = map({});
    open[0] = 0xA4;  // the frame's map of four: position, frame name and the key "parent"
    for (const Item& part : {t("position"), position, t("frame_name"), nul(), t("parent")}) open.insert(open.end(), part.begin(), part.end());
    const Item close = [] {
        Item c = t("hide_caret");
        c.push_back(0xF4);
        return c;
    }();
    Item input = raw({0xA4});
    for (const Item& part : {t("exc"), exc("RecursionError"), t("frame")}) input.insert(input.end(), part.begin(), part.end());
    for (size_t k = 0; k < depth; ++k) input.insert(input.end(), open.begin(), open.end());
    input.push_back(0xF6);
    for (size_t k = 0; k < depth; ++k) input.insert(input.end(), close.begin(), close.end());
    for (const Item& part : {t("snippet_frame"), nul(), t("hide_caret"), boolean(false)}) input.insert(input.end(), part.begin(), part.end());
    return input;
}

TEST(SnapshotHeapTest, ATracebackOfAMillionFramesIsReadWrittenAndFreedWithoutRecursion) {
    constexpr size_t kDepth = 1'000'000;
    const Item input = deep_raise(kDepth);
    SnapshotDecoder d(input);
    auto r = read_exception_raise(d);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->frame_count(), kDepth);
    cbor::Encoder e;
    ASSERT_TRUE(write_exception_raise(e, *r).has_value());
    EXPECT_EQ(e.take(), input);
    // Cut before its last byte the same input is refused, and what was read is freed.
    const Item cut(input.begin(), input.end() - 1);
    SnapshotDecoder c(cut);
    EXPECT_EQ(read_exception_raise(c).error().text(), "end of input bytes");
}

// A heap exception's chain names exception objects.
TEST(SnapshotHeapTest, AHeapExceptionsChainNamesExceptions) {
    const Item chained = map({{"X", exc("KeyError", t("None"), map({{"cause", u(0)}, {"context", nul()}, {"suppress_context", boolean(true)}}))}});
    EXPECT_EQ(read(heap({slot(2, map({{"X", exc("ValueError")}})), slot(1, chained)})), "ok 2 slots");
    EXPECT_EQ(read(heap({slot(2, str("a")), slot(1, chained)})),
              "decode error: snapshot heap entry 1 names entry 0 of kind `S` where `X` is required");
    const Item twice = map({{"X", exc("KeyError", t("None"), map({{"cause", u(0)}, {"context", u(0)}, {"suppress_context", boolean(true)}}))}});
    EXPECT_EQ(read(heap({slot(1, map({{"X", exc("ValueError")}})), slot(1, twice)})),
              "decode error: snapshot heap is inconsistent: HeapId(0) has count 1 but is held 2 time(s) by entries");
}

}  // namespace
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace {

Item seq(std::vector<Item> items) { return arr(std::move(items)); }
Item key_u16(uint16_t k) { return raw({0x19, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)}); }
// A map whose keys are items of their own (integers, byte strings).
Item map_of(std::vector<std::pair<Item, Item>> entries) {
    Item out = {static_cast<uint8_t>(0xA0 + entries.size())};
    for (const auto& [k, v] : entries) {
        out.insert(out.end(), k.begin(), k.end());
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}
Item bytes_key(std::string_view s) {
    cbor::Encoder e;
    e.write_bytes(s);
    return e.take();
}

// The raise read by the buffered route: its chain, frames and snippet as text, or the refusal.
std::string read_buffered(const Item& input, bool whole_raise) {
    SnapshotDecoder d(input);
    auto tree = cbor::BufferedValue::read(d);
    if (!tree) return tree.error().text();
    auto show_chain = [](const SimpleException& x) {
        if (!x.chain) return std::string("no chain");
        return fmt::format("cause {} context {} suppress {}", x.chain->cause ? std::to_string(x.chain->cause->value) : "-",
                           x.chain->context ? std::to_string(x.chain->context->value) : "-", x.chain->suppress_context);
    };
    if (!whole_raise) {
        auto x = read_buffered_simple_exception(tree->root());
        if (!x) return x.error().text();
        return "ok " + show_chain(*x);
    }
    auto r = read_buffered_exception_raise(tree->root(), d);
    if (!r) return r.error().text();
    std::string frames;
    for (const RawStackFrame* f = r->frame.get(); f; f = f->parent.get())
        frames += fmt::format("[{} {}-{} {}]", f->position->filename, f->position->start_byte, f->position->end_byte,
                              f->frame_name ? std::to_string(f->frame_name->value) : "-");
    return fmt::format("ok {} {} snippet {}", frames, r->hide_caret,
                       r->snippet_frame ? r->snippet_frame->filename + " " + std::to_string(r->snippet_frame->start.line) : "-");
}

TEST(SnapshotHeapTest, BufferedRaisesReadRecordsAsMapsOrSequences) {
    auto with_chain = [](Item chain) {
        return map({{"exc_type", t("ValueError")}, {"data", t("None")}, {"chain", std::move(chain)}});
    };
    const Item range = seq({u(2), u(5), u(9)});
    struct Case {
        const char* name;
        Item input;
        bool whole_raise;
        const char* result;
    } cases[] = {
        {"a chain by position", with_chain(seq({nul(), u(5), boolean(false)})), false, "ok cause - context 5 suppress false"},
        {"a chain of two elements", with_chain(seq({u(1), u(2)})), false,
         "decode error: invalid length 2, expected struct ExceptionChain with 3 elements"},
        {"a chain of four elements", with_chain(seq({nul(), nul(), boolean(true), nul()})), false,
         "decode error: invalid length 4, expected 3 elements in sequence"},
        {"a chain keyed by field numbers", with_chain(map_of({{u(0), u(7)}, {u(2), boolean(true)}, {u(3), u(1)}, {t("other"), u(1)}})),
         false, "ok cause 7 context - suppress true"},
        {"a chain key in two bytes", with_chain(map_of({{key_u16(1), u(7)}, {u(2), boolean(true)}})), false,
         "decode error: invalid type: integer `1`, expected field identifier"},
        {"a chain cause of -1", with_chain(map({{"cause", raw({0x20})}, {"suppress_context", boolean(true)}})), false,
         "decode error: invalid value: integer `-1`, expected usize"},
        {"a chain without its flag", with_chain(map({{"cause", u(1)}})), false, "decode error: missing field `suppress_context`"},
        {"an exception type by index", map_of({{u(0), u(17)}, {u(2), t("None")}}), false, "ok no chain"},
        {"frames and a snippet by position", seq({seq({t("KeyError"), nul(), t("None"), nul()}),
                                                  seq({range, u(200), seq({range, nul(), nul(), boolean(true)}), boolean(false)}),
                                                  seq({t("<string>"), seq({u(3), u(0)}), map({{"L", u(3)}, {"C", u(1)}}), nul(), nul(),
                                                       boolean(false), boolean(false)}),
                                                  boolean(true)}),
         true, "ok [2 5-9 200][2 5-9 -] true snippet <string> 3"},
        {"a frame keyed by byte strings",
         map({{"exc", exc("KeyError")}, {"frame", map_of({{bytes_key("position"), range}, {bytes_key("hide_caret"), boolean(false)}})},
              {"hide_caret", boolean(false)}}),
         true, "ok [2 5-9 -] false snippet -"},
        {"a frame of three elements", map({{"exc", exc("KeyError")}, {"frame", seq({range, nul(), nul()})}, {"hide_caret", boolean(false)}}),
         true, "decode error: invalid length 3, expected struct RawStackFrame with 4 elements"},
        {"a frame of text", map({{"exc", exc("KeyError")}, {"frame", t("here")}, {"hide_caret", boolean(false)}}), true,
         "decode error: invalid type: string \"here\", expected struct RawStackFrame"},
        {"a snippet without its frame-name flag", map({{"exc", exc("KeyError")}, {"snippet_frame", snippet()}, {"hide_caret", boolean(false)}}),
         true, "decode error: missing field `hide_frame_name`"},
        {"a snippet position of other keys",
         map({{"exc", exc("KeyError")},
              {"snippet_frame", map({{"filename", t("f")}, {"start", map({{"line", u(3)}, {"column", u(0)}})}, {"end", loc(1, 1)},
                                     {"hide_caret", boolean(false)}, {"hide_frame_name", boolean(false)}})},
              {"hide_caret", boolean(false)}}),
         true, "decode error: missing field `L`"},
        {"a raise whose exception has a chain", map({{"exc", with_chain(seq({nul(), u(5), boolean(false)}))}, {"hide_caret", boolean(false)}}),
         true, "decode error: snapshot raised exception carries a chain, which only heap exceptions hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_buffered(c.input, c.whole_raise), c.result);
    }
}

}  // namespace
}  // namespace orvik::snapshot

namespace orvik::snapshot {
namespace {

Item byte_string(std::string_view b) {
    cbor::Encoder e;
    e.write_bytes(b);
    return e.take();
}
Item words(size_t n, uint64_t w = 0) { return arr(std::vector<Item>(n, u(w))); }
// A SHA-256 state: the initial words are not checked, the counts and the buffer's tail are.
Item sha256_state(size_t length, uint8_t waiting, size_t dirty_at = 0) {
    std::string b(length, '\0');
    if (length > 40) b[40] = static_cast<char>(waiting);
    if (dirty_at) b[dirty_at] = 1;
    return byte_string(b);
}
Item hash_object(std::string_view algorithm, std::string_view core, Item state) {
    return kind("HashObject", map({{"algorithm", t(algorithm)}, {"core", kind(core, std::move(state))}}));
}
Item md5(Item pending, uint64_t length) { return map({{"state", words(4)}, {"pending", std::move(pending)}, {"length", u(length)}}); }
Item keccak(size_t lanes, uint64_t rate, uint64_t suffix) {
    return map({{"state", words(lanes)}, {"rate", u(rate)}, {"suffix", u(suffix)}, {"pending", byte_string("")}});
}
Item blake2(Item counter, uint64_t digest_size, size_t pending = 0) {
    return map({{"h", words(8)}, {"counter", std::move(counter)}, {"pending", byte_string(std::string(pending, 'p'))},
                {"last_node", boolean(false)}, {"digest_size", u(digest_size)}});
}
Item decimal(Item coeff, int64_t exp) {
    return kind("Decimal", map({{"sign", boolean(false)}, {"coeff", std::move(coeff)}, {"exp", s(exp)}, {"special", t("Finite")}}));
}
Item context(int64_t prec, int64_t emin, std::string_view rounding = "HalfEven", uint64_t traps = 0) {
    return kind("DecimalContext", map({{"prec", s(prec)}, {"rounding", t(rounding)}, {"emin", s(emin)}, {"emax", s(99)},
                                       {"capitals", boolean(true)}, {"clamp", boolean(false)}, {"flags", u(0)}, {"traps", u(traps)}}));
}
Item match(uint64_t start, uint64_t end, Item subject, bool ascii, Item groups = arr({}), Item spans = arr({}), Item names = arr({})) {
    return kind("ReMatch", map({{"full_match", t(std::string(end > start ? end - start : 0, 'a'))}, {"start", u(start)}, {"end", u(end)},
                                {"groups", std::move(groups)}, {"group_spans", std::move(spans)}, {"named_groups", std::move(names)},
                                {"subject", std::move(subject)}, {"all_ascii", boolean(ascii)}}));
}
Item dialect(uint64_t delimiter, Item quotechar, bool with_strict = true) {
    std::vector<std::pair<std::string, Item>> fields = {
        {"delimiter", u(delimiter)}, {"quotechar", std::move(quotechar)}, {"escapechar", nul()}, {"doublequote", boolean(true)},
        {"skipinitialspace", boolean(false)}, {"lineterminator", t("\r\n")}, {"quoting", t("Minimal")}};
    if (with_strict) fields.emplace_back("strict", boolean(false));
    return map(std::move(fields));
}
Item itertools(std::string_view variant, Item record) { return kind("Itertools", kind(variant, std::move(record))); }
Item list() { return seq("L", {}, false); }

// Module objects a snapshot could not have come from are refused with the reason, before any
// module code meets them.
TEST(SnapshotHeapTest, ForgedModuleRecordsAreRefused) {
    const Item u128_17 = raw({0xC2, 0x51, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* name;
        Item input;
        std::string error;
    } cases[] = {
        // Hash states.
        {"a SHA-256 state of 103 bytes", heap({slot(1, hash_object("Sha256", "Sha256", sha256_state(103, 0)))}),
         "decode error: could not convert slice to array"},
        {"a SHA-256 state waiting 64 bytes", heap({slot(1, hash_object("Sha256", "Sha256", sha256_state(104, 64)))}),
         "decode error: Deserialization error"},
        {"a SHA-256 buffer with a byte past the waiting ones", heap({slot(1, hash_object("Sha256", "Sha256", sha256_state(104, 3, 44)))}),
         "decode error: Deserialization error"},
        {"a SHA-256 buffer clean past the waiting ones", heap({slot(1, hash_object("Sha256", "Sha256", sha256_state(104, 3, 43)))}),
         "ok 1 slots"},
        {"an MD5 core under SHA-1", heap({slot(1, hash_object("Sha1", "Md5", md5(byte_string(""), 0)))}),
         "decode error: snapshot hash object of `Sha1` holds a `Md5` core"},
        {"an MD5 state pending 65 bytes", heap({slot(1, hash_object("Md5", "Md5", md5(byte_string(std::string(65, 'm')), 65)))}),
         "decode error: snapshot hash state holds more pending bytes than its block"},
        {"an MD5 state whose pending bytes are not its length's",
         heap({slot(1, hash_object("Md5", "Md5", md5(byte_string("ab"), 67)))}),
         "decode error: snapshot MD5 state's pending bytes do not match its length"},
        {"an MD5 state without pending", heap({slot(1, hash_object("Md5", "Md5", map({{"state", words(4)}})))}),
         "decode error: missing field `pending`"},
        {"a Keccak state of 24 lanes", heap({slot(1, hash_object("Sha3_256", "Keccak", keccak(24, 136, 6)))}),
         "decode error at position 68: invalid length Some(24), was expecting: 25"},
        {"a Keccak rate of 137 for SHA3-256", heap({slot(1, hash_object("Sha3_256", "Keccak", keccak(25, 137, 6)))}),
         "decode error: snapshot Keccak state's rate or suffix is not that of `Sha3_256`"},
        {"a Keccak rate of 201", heap({slot(1, hash_object("Sha3_256", "Keccak", keccak(25, 201, 6)))}),
         "decode error: snapshot hash state holds more pending bytes than its block"},
        {"a SHAKE suffix under SHA3-256", heap({slot(1, hash_object("Sha3_256", "Keccak", keccak(25, 136, 31)))}),
         "decode error: snapshot Keccak state's rate or suffix is not that of `Sha3_256`"},
        {"a BLAKE2b digest size of 65", heap({slot(1, hash_object("Blake2b", "Blake2b", blake2(u(0), 65)))}),
         "decode error: snapshot BLAKE2 state has a digest size outside 1 to 64"},
        {"a BLAKE2s digest size of 0", heap({slot(1, hash_object("Blake2s", "Blake2s", blake2(u(0), 0)))}),
         "decode error: snapshot BLAKE2 state has a digest size outside 1 to 32"},
        {"a BLAKE2b state pending 129 bytes", heap({slot(1, hash_object("Blake2b", "Blake2b", blake2(u(0), 64, 129)))}),
         "decode error: snapshot hash state holds more pending bytes than its block"},
        {"a BLAKE2s counter of 2^64",
         heap({slot(1, hash_object("Blake2s", "Blake2s", blake2(raw({0xC2, 0x49, 1, 0, 0, 0, 0, 0, 0, 0, 0}), 32)))}),
         "decode error: snapshot BLAKE2s state has counted more bytes than 2^64"},
        {"a BLAKE2b counter of 17 bytes", heap({slot(1, hash_object("Blake2b", "Blake2b", blake2(u128_17, 64)))}),
         "decode error at position 81: bignum exceeds 128 bits"},
        // Decimals.
        {"a coefficient word of 10^19", heap({slot(1, decimal(arr({u(10'000'000'000'000'000'000u)}), 0))}),
         "decode error: snapshot decimal has a coefficient word of 10^19 or more"},
        {"an exponent of 2^62", heap({slot(1, decimal(arr({u(1)}), int64_t{1} << 62))}),
         "decode error: snapshot decimal has an exponent outside the decimal module's range"},
        {"a precision of 0", heap({slot(1, context(0, -99))}),
         "decode error: snapshot decimal context has a precision outside [1, MAX_PREC]"},
        {"an Emin of 1", heap({slot(1, context(9, 1))}), "decode error: snapshot decimal context has an Emin outside [MIN_EMIN, 0]"},
        {"traps beyond the conditions", heap({slot(1, context(9, -9, "HalfEven", 0x2000))}),
         "decode error: snapshot decimal context has flags or traps beyond its thirteen conditions"},
        {"a rounding by its Python name", heap({slot(1, context(9, -9, "ROUND_HALF_EVEN"))}),
         "decode error: unknown variant `ROUND_HALF_EVEN`, expected one of `Ceiling`, `Floor`, `Up`, `Down`, `HalfUp`, `HalfDown`, "
         "`HalfEven`, `Up05`"},
        {"a signal dict over a list", heap({slot(1, list()), slot(1, kind("DecimalSignalDict", map({{"context", u(0)}, {"traps", boolean(true)}})))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `L` where `DecimalContext` is required"},
        // Patterns and matches.
        {"a pattern that does not compile", heap({slot(1, kind("RePattern", arr({t("("), u(0)})))}),
         "decode error: re.PatternError: missing ), unterminated subpattern at position 0"},
        {"a pattern of three items", heap({slot(1, kind("RePattern", arr({t("a"), u(0), u(0)})))}),
         "decode error at position 27: invalid length Some(3), was expecting: 2"},
        {"a pattern's flags of 65536", heap({slot(1, kind("RePattern", arr({t("a"), u(65536)})))}),
         "65536 overflows target type at position 30: when converting u32 to u16"},
        {"a match past its subject", heap({slot(1, match(1, 9, inline_str("hallo"), true))}),
         "decode error: snapshot a match's span lies outside its subject or inside a character"},
        {"a match with a wrong ASCII flag", heap({slot(1, match(1, 2, inline_str("hallo"), false))}),
         "decode error: snapshot a match has a wrong ASCII flag"},
        {"a match inside a character of a heap subject", heap({slot(1, str("h\xC3\xA9llo")), slot(1, match(1, 2, ref(0), false))}),
         "decode error: snapshot heap entry 1: a match's span lies outside its subject or inside a character"},
        {"a match whose text is not as long as its span", heap({slot(1, match(1, 3, inline_str("hallo"), true, arr({t("a")}), arr({arr({u(1), u(3)})})))}),
         "decode error: snapshot match's text is not as long as its span"},
        {"a match naming a group it lacks",
         heap({slot(1, match(1, 2, inline_str("hallo"), true, arr({nul()}), arr({nul()}), arr({arr({t("g"), u(2)})})))}),
         "decode error: snapshot match names a group it does not have"},
        {"a match with more groups than spans", heap({slot(1, match(1, 2, inline_str("hallo"), true, arr({nul()})))}),
         "decode error: snapshot match has as many groups as spans"},
        // Csv objects.
        {"a dialect delimiter of 0xD800", heap({slot(1, kind("Csv", kind("Dialect", dialect(0xD800, nul()))))}),
         "decode error: invalid value: integer `55296`, expected a character"},
        {"a dialect without strict", heap({slot(1, kind("Csv", kind("Dialect", dialect(44, u(34), false))))}),
         "decode error: missing field `strict`"},
        {"a dialect whose delimiter is its quotechar", heap({slot(1, kind("Csv", kind("Dialect", dialect(44, u(44)))))}),
         "decode error: snapshot csv dialect: bad delimiter or quotechar value"},
        {"a csv sniffer", heap({slot(1, kind("Csv", kind("Sniffer", map({}))))}),
         "decode error: unknown variant `Sniffer`, expected one of `Reader`, `Writer`, `DictReader`, `DictWriter`, `Dialect`"},
        {"a dict reader over a dialect",
         heap({slot(2, kind("Csv", kind("Dialect", dialect(44, u(34))))),
               slot(1, kind("Csv", kind("DictReader", map({{"reader", ref(0)}, {"restkey", t("O")}, {"restval", t("O")},
                                                           {"dialect", t("O")}, {"line_num", u(0)}}))))}),
         "decode error: snapshot heap entry 1: a dict reader's reader is no csv reader"},
        // Files and scans.
        {"a text file whose contents are bytes",
         heap({slot(1, kind("B", byte_string("x"))),
               slot(1, kind("OpenFile", map({{"path", t("a")}, {"mode", kind("Read", boolean(false))}, {"first_write_done", boolean(false)},
                                             {"closed", boolean(false)}, {"position", u(0)}, {"buffer", u(0)}, {"eof", boolean(false)},
                                             {"file_length", u(1)}})))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `B` where `S` is required"},
        {"a scandir iterator past its entries",
         heap({slot(1, kind("DirScan", kind("Scandir", map({{"dir", t("d")}, {"entries", arr({})}, {"position", u(1)}}))))}),
         "decode error: snapshot scandir iterator stands past its entries"},
        // Itertools states.
        {"a count without step", heap({slot(1, itertools("Count", map({{"current", i(0)}})))}), "decode error: missing field `step`"},
        {"an islice of step 0",
         heap({slot(1, itertools("Islice", map({{"consumed", u(0)}, {"next_index", u(0)}, {"step", u(0)}})))}),
         "decode error: snapshot itertools state: an islice with a step of 0"},
        {"a batched of size 0", heap({slot(1, itertools("Batched", map({{"n", u(0)}, {"strict", boolean(false)}})))}),
         "decode error: snapshot itertools state: a batched of size 0"},
        {"a permutations index past its pool",
         heap({slot(1, itertools("Permutations", map({{"pool", arr({i(1), i(2)})}, {"indices", arr({u(0), u(2)})}, {"cycles", arr({u(2)})},
                                                      {"r", u(1)}, {"phase", t("Running")}})))}),
         "decode error: snapshot itertools state: a permutations whose indices do not fit its pool"},
        {"a permutations with more cycles than r",
         heap({slot(1, itertools("Permutations", map({{"pool", arr({i(1), i(2)})}, {"indices", arr({u(0), u(1)})},
                                                      {"cycles", arr({u(2), u(1)})}, {"r", u(1)}, {"phase", t("Running")}})))}),
         "decode error: snapshot itertools state: a permutations whose indices do not fit its pool"},
        {"a combinations phase of no name",
         heap({slot(1, itertools("Combinations", map({{"pool", arr({})}, {"indices", arr({})}, {"replacement", boolean(false)},
                                                      {"phase", t("Later")}})))}),
         "decode error: unknown variant `Later`, expected one of `Fresh`, `Running`, `Done`"},
        {"a zip_longest counting three of two", heap({slot(1, itertools("ZipLongest", map({{"sources", arr({nul(), i(1)})}, {"fillvalue", t("O")}, {"active", u(3)}})))}),
         "decode error: snapshot itertools state: a zip_longest counting more running iterators than it holds"},
        {"a tee past its block",
         heap({slot(1, itertools("TeeBlock", map({{"source", t("O")}, {"items", arr({})}, {"running", boolean(false)}}))),
               slot(1, itertools("Tee", map({{"block", ref(0)}, {"index", u(58)}})))}),
         "decode error: snapshot itertools state: a tee past the end of its block"},
        {"a tee over a count",
         heap({slot(1, itertools("Count", map({{"current", i(0)}, {"step", i(1)}}))), slot(1, itertools("Tee", map({{"block", ref(0)}, {"index", u(0)}})))}),
         "decode error: snapshot heap entry 1: a tee's block is no tee block"},
        {"a group whose parent is a list", heap({slot(1, list()), slot(1, itertools("Grouper", map({{"parent", ref(0)}, {"target_key", i(1)}})))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `L` where `Itertools` is required"},
        {"a group whose parent is no groupby",
         heap({slot(1, itertools("Repeat", map({{"object", i(0)}}))), slot(1, itertools("Grouper", map({{"parent", ref(0)}, {"target_key", i(1)}})))}),
         "decode error: snapshot heap entry 1: a group's parent is no groupby"},
        {"an accumulate pending without a total",
         heap({slot(1, itertools("Accumulate", map({{"source", t("O")}, {"func", t("O")}, {"pending", boolean(true)}})))}),
         "decode error: snapshot itertools state: an accumulate with a pending initial value it does not hold"},
        // Dates and aliases.
        {"a datetime of fold 2", heap({slot(1, kind("DateTime", map({{"naive", t("2024-01-02T03:04:05")}, {"fold", u(2)}})))}),
         "decode error: snapshot datetime has a fold other than 0 or 1"},
        {"a tagged alias origin that is no static string",
         heap({slot(1, seq("T", {}, false)), slot(1, kind("GenericAlias", map({{"origin", kind("Static", t("Listing"))}, {"args", ref(0)}})))}),
         "decode error: data did not match any variant of untagged enum AliasOrigin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.input), c.error);
    }
    // What the forms leave open reads: a repeat without `remaining`, a stopped takewhile, a
    // finished chain.
    EXPECT_EQ(read(heap({slot(1, itertools("Repeat", map({{"object", i(0)}}))), slot(1, itertools("TakeWhile", map({}))),
                         slot(1, itertools("Chain", map({{"sources", kind("Args", map({{"iterables", arr({})}, {"next", u(0)}}))},
                                                         {"current", nul()}, {"done", boolean(true)}})))})),
              "ok 3 slots");
}

Item flags(bool dir, bool file) { return map({{"is_dir", boolean(dir)}, {"is_file", boolean(file)}, {"is_symlink", boolean(false)}}); }
// A walk payload with the given tree, stack and further keys.
Item walk(Item tree, Item stack, std::vector<std::pair<std::string, Item>> more = {}) {
    std::vector<std::pair<std::string, Item>> keys{{"tree", std::move(tree)}, {"path_flavor", boolean(false)}, {"topdown", boolean(true)},
                                                   {"followlinks", boolean(false)}, {"onerror", t("O")}, {"stack", std::move(stack)}};
    for (auto& k : more) keys.push_back(std::move(k));
    return kind("DirScan", kind("Walk", map(std::move(keys))));
}
Item no_tree() { return map({{"entries", map({})}, {"children", map({})}}); }
Item forward_ref(std::vector<std::pair<std::string, Item>> keys) { return kind("ForwardRef", map(std::move(keys))); }
std::vector<std::pair<std::string, Item>> forward_ref_keys() {
    return {{"arg", t("T")}, {"module", t("O")}, {"owner", t("O")}, {"is_argument", boolean(true)}, {"is_class", boolean(false)},
            {"precedence", t("Atom")}};
}

TEST(SnapshotHeapTest, WalksAndForwardReferencesReadTheirOpenFormsAndRefuseForgeries) {
    auto without = [](std::vector<std::pair<std::string, Item>> keys, std::initializer_list<std::string_view> drop) {
        std::erase_if(keys, [&](const auto& k) { return std::find(drop.begin(), drop.end(), k.first) != drop.end(); });
        return keys;
    };
    auto with = [](std::vector<std::pair<std::string, Item>> keys, std::vector<std::pair<std::string, Item>> more) {
        for (auto& k : more) keys.push_back(std::move(k));
        return keys;
    };
    struct Case {
        const char* name;
        Item input;
        std::string error;
    } cases[] = {
        {"a walk without running, pending or root error", heap({slot(1, walk(no_tree(), arr({})))}), "ok 1 slots"},
        {"a walk with null pending and root error",
         heap({slot(1, walk(no_tree(), arr({}), {{"pending", nul()}, {"root_error", nul()}, {"running", boolean(true)}}))}), "ok 1 slots"},
        {"a visit with its spelling alone and one with a null relative path",
         heap({slot(1, walk(no_tree(), arr({kind("Visit", map({{"spelled", t("a")}})),
                                             kind("Visit", map({{"spelled", t("b")}, {"relative", nul()}}))})))}),
         "ok 1 slots"},
        {"an empty result", heap({slot(1, walk(no_tree(), arr({kind("Yield", map({{"spelled", t("a")}, {"dirs", arr({})}, {"files", arr({})}}))})))}),
         "ok 1 slots"},
        {"a walk without stack",
         heap({slot(1, kind("DirScan", kind("Walk", map({{"tree", no_tree()}, {"path_flavor", boolean(false)}, {"topdown", boolean(true)},
                                                          {"followlinks", boolean(false)}, {"onerror", t("O")}}))))}),
         "decode error: missing field `stack`"},
        {"a walk with a stack twice", heap({slot(1, walk(no_tree(), arr({}), {{"stack", arr({})}}))}), "decode error: duplicate field `stack`"},
        {"a result without files", heap({slot(1, walk(no_tree(), arr({kind("Yield", map({{"spelled", t("a")}, {"dirs", arr({})}}))})))}),
         "decode error: missing field `files`"},
        {"a step of another name", heap({slot(1, walk(no_tree(), arr({kind("Jump", map({}))})))}),
         "decode error: unknown variant `Jump`, expected `Visit` or `Yield`"},
        {"a tree without children", heap({slot(1, walk(map({{"entries", map({})}}), arr({})))}), "decode error: missing field `children`"},
        {"a listing entry of one item",
         heap({slot(1, walk(map({{"entries", map({})}, {"children", map({{"", arr({arr({t("a")})})}})}}), arr({})))}),
         "decode error at position 59: invalid length Some(1), was expecting: 2"},
        {"a walk whose names are a str",
         heap({slot(1, str("ab")),
               slot(1, walk(no_tree(), arr({}), {{"pending", map({{"relative", t("")}, {"spelled", t("top")}, {"dirnames", u(0)}})}}))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `S` where `L` is required"},
        {"a walk whose root error is a list",
         heap({slot(1, list()), slot(1, walk(no_tree(), arr({}), {{"root_error", ref(0)}}))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `L` where `X` is required"},
        {"a walk whose root error is no reference", heap({slot(1, walk(no_tree(), arr({}), {{"root_error", map({{"I", u(1)}})}}))}),
         "decode error: snapshot heap entry 0: a walk's root error is not a reference to a heap object"},
        {"a forward reference without globals", heap({slot(1, forward_ref(forward_ref_keys()))}), "ok 1 slots"},
        {"a forward reference of module globals and other keys first",
         heap({slot(1, forward_ref(with({{"later", arr({u(1)})}, {"globals", t("Slots")}}, forward_ref_keys())))}), "ok 1 slots"},
        {"a forward reference without precedence", heap({slot(1, forward_ref(without(forward_ref_keys(), {"precedence"})))}),
         "decode error: missing field `precedence`"},
        {"a forward reference without owner and is_class", heap({slot(1, forward_ref(without(forward_ref_keys(), {"owner", "is_class"})))}),
         "decode error: missing field `owner`"},
        {"a forward reference with globals twice, the first null",
         heap({slot(1, forward_ref(with(forward_ref_keys(), {{"globals", nul()}, {"globals", t("Slots")}})))}),
         "decode error: duplicate field `globals`"},
        {"a forward reference of a precedence of no name",
         heap({slot(1, forward_ref(with(without(forward_ref_keys(), {"precedence"}), {{"precedence", t("Lambda")}})))}),
         "decode error: unknown variant `Lambda`, expected one of `Tuple`, `Test`, `BitOr`, `BitXor`, `BitAnd`, `Shift`, `Arith`, `Term`, "
         "`Factor`, `Power`, `Await`, `Atom`"},
        {"a forward reference whose globals are a list",
         heap({slot(1, list()), slot(1, forward_ref(with(forward_ref_keys(), {{"globals", kind("Dict", u(0))}})))}),
         "decode error: snapshot heap entry 1 names entry 0 of kind `L` where `D` is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.input), c.error);
    }
    // A path or a directory named twice keeps its later flags or listing.
    const Item twice = heap({slot(1, walk(map({{"entries", map({{"a", flags(true, false)}, {"a", flags(false, true)}})},
                                              {"children", map({{"", arr({arr({t("x"), flags(false, true)})})}, {"", arr({})}})}}),
                                         arr({})))});
    SnapshotDecoder d(twice);
    auto h = read_heap(d);
    ASSERT_TRUE(h.has_value()) << h.error().text();
    const auto& tree = *std::get<DirScanState::Walk>(h->entries().slot_ptr(0)->data<DirScan>().scan->data).tree;
    EXPECT_TRUE(tree.entry("a")->is_file);
    EXPECT_TRUE(tree.children("")->empty());
}

}  // namespace
}  // namespace orvik::snapshot
