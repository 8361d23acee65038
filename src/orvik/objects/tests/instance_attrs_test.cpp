// The attribute table of instances: lookups below and above the size at which it keeps an index,
// tables handed over from dict storage (tombstones and order kept) and back, the collector's walk
// over attributes, and programs that store, read and copy attributes against CPython's output.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/objects/str_table.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/attr_table.h"

namespace orvik {
namespace {

// Names whose hashes are their numbers, so that lookups only differ by what the table does.
DictEntry entry_for(int n) { return DictEntry{Value::integer(n), Value::integer(n * 10), static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ULL}; }

const DictEntry* find(const AttrTable& t, int n) {
    const uint64_t hash = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ULL;
    const DictEntry* found = nullptr;
    t.for_each_hash_match(hash, [&](uint64_t, const DictEntry& e) {
        if (e.removed() || !same_bits(e.key, Value::integer(n))) return false;
        found = &e;
        return true;
    });
    return found;
}

TEST(AttrTable, FindsEveryEntryBelowAndAboveTheIndexSize) {
    for (const int count : {0, 1, 2, 3, 8, 9, 17, 100}) {
        AttrTable t;
        for (int i = 0; i < count; ++i) t.push_new(entry_for(i));
        ASSERT_EQ(t.live_count(), static_cast<uint64_t>(count));
        ASSERT_EQ(t.entries().size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const DictEntry* e = find(t, i);
            ASSERT_NE(e, nullptr) << count << " entries, entry " << i;
            EXPECT_TRUE(same_bits(e->value, Value::integer(i * 10)));
            EXPECT_EQ(e, &t.entries()[static_cast<size_t>(i)]) << "entry order is insertion order";
        }
        EXPECT_EQ(find(t, count), nullptr);
        EXPECT_EQ(find(t, -1), nullptr);
    }
}

TEST(AttrTable, ReservedRoomIsUsedBeforeGrowing) {
    AttrTable t;
    t.reserve(5);
    EXPECT_GE(t.capacity(), 5u);
    const DictEntry* first = nullptr;
    for (int i = 0; i < 5; ++i) {
        t.push_new(entry_for(i));
        if (i == 0) first = t.entries().data();
    }
    EXPECT_EQ(t.entries().data(), first) << "no reallocation within the reserved room";
    t.push_new(entry_for(5));
    EXPECT_NE(find(t, 0), nullptr);
    EXPECT_NE(find(t, 5), nullptr);
}

// A dict table with removed positions (as a snapshot may hold) keeps them, in place, both ways;
// the stored hashes changed in place are found again after `rebuild_index`.
TEST(AttrTable, TakesOverDictStorageWithTombstonesAndHandsItBack) {
    for (const int count : {3, 12}) {
        DictStorage d;
        for (int i = 0; i < count; ++i) d.push_new(entry_for(i));
        (void)d.remove_at(1);
        AttrTable t = std::move(d);
        EXPECT_EQ(t.entries().size(), static_cast<size_t>(count));
        EXPECT_EQ(t.live_count(), static_cast<uint64_t>(count - 1));
        EXPECT_TRUE(t.entries()[1].removed());
        EXPECT_EQ(find(t, 1), nullptr);
        EXPECT_NE(find(t, count - 1), nullptr);

        t.entries()[0].hash = 12345;
        t.rebuild_index();
        bool seen = false;
        t.for_each_hash_match(12345, [&](uint64_t p, const DictEntry&) { return seen = (p == 0); });
        EXPECT_TRUE(seen) << count;

        DictStorage back = t.take_storage();
        EXPECT_TRUE(t.entries().empty());
        EXPECT_EQ(t.live_count(), 0u);
        ASSERT_EQ(back.entries.size(), static_cast<size_t>(count));
        EXPECT_TRUE(back.entries[1].removed());
        EXPECT_EQ(back.live_count(), static_cast<uint64_t>(count - 1));
        EXPECT_TRUE(same_bits(back.entries[2].value, Value::integer(20)));
    }
}

// The collector reaches instances through their attributes: a ring of instances with many
// attributes each is freed by a collection, and the heap is consistent all along.
TEST(AttrTable, RingThroughInstanceAttributesIsCollected) {
    Heap heap;
    const Value cls = testing::class_of(heap, "Node");
    std::vector<Value> nodes;
    for (int i = 0; i < 50; ++i) nodes.push_back(testing::instance_of(heap, cls));
    for (int i = 0; i < 50; ++i) {
        Instance& inst = nodes[static_cast<size_t>(i)].entry()->data<Instance>();
        for (int k = 0; k < 12; ++k) inst.attrs.push_new(entry_for(k));
        inst.attrs.append_new(Value::integer(-1), clone_value(nodes[static_cast<size_t>((i + 1) % 50)], heap), 7);
    }
    EXPECT_TRUE(heap.audit().empty());
    const uint64_t before = heap.live_count();
    for (const Value n : nodes) heap.release(n);
    EXPECT_EQ(heap.live_count(), before) << "the ring holds itself";
    EXPECT_EQ(heap.collect_garbage(), 50u);
    EXPECT_EQ(heap.live_count(), before - 50);
    EXPECT_TRUE(heap.audit().empty());
    heap.release(cls);
}

// Stores and reads through the interpreter: data/instance_attrs.py must print what CPython 3.11
// printed (data/make_goldens.py); the runner also checks that the heap ends empty.
TEST(InstanceAttributes, ProgramMatchesCPython) {
    const auto text = [](std::string_view name) {
        std::string joined;
        for (const std::string& line : testing::data_lines(name)) joined += line + "\n";
        return joined;
    };
    const testing::ProgramRun run = testing::run_program(text("objects/tests/data/instance_attrs.py"));
    EXPECT_FALSE(run.failure) << run.failure.value_or("");
    EXPECT_FALSE(run.uncaught) << run.uncaught.value_or("");
    EXPECT_EQ(run.printed, text("objects/tests/data/instance_attrs.golden"));
}

}  // namespace
}  // namespace orvik
