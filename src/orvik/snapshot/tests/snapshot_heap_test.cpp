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
        {"a kind with no reader here", heap({slot(1, map({{"Path", map({})}}))}),
         "decode error: heap objects of kind `Path` have no snapshot reader"},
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
