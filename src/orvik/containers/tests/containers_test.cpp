// The hash table, dict storage and protocols, list methods, equality and the value protocols.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/probe.h"
#include "orvik/containers/set_ops.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/heap/heap_data.h"
#include "orvik/intern/storage.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/identity.h"
#include "orvik/objects/items.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_hash.h"

namespace orvik {
namespace {

class ContainersTest : public testing::CallFixture {
protected:
    Value s(std::string_view text) { return keep(str_value_from_slice(text, heap)); }
    Value keep(Value v) {
        held.push_back(v);
        return v;
    }
    Value clone(Value v) { return clone_value(v, heap); }
    Value list_of(std::vector<Value> items) { return keep(allocate_list(std::move(items), heap)); }
    Value new_dict() { return keep(heap.allocate_value(Dict{})); }
    Dict& dict_data(Value d) { return d.entry()->data<Dict>(); }
    List& list_data(Value l) { return l.entry()->data<List>(); }
    void set(Value d, Value k, Value v) { ASSERT_TRUE(dict_setitem(d, clone(k), clone(v), *vm)); }
    // The keys of a dict in iteration order, as the goldens write them.
    std::string keys(Value d) {
        std::string out;
        Value it = dict_iter(d, DictIterKind::Keys, heap);
        while (true) {
            auto next = dict_iter_next(it, *vm);
            EXPECT_TRUE(next);
            if (!next || !*next) break;
            out += (out.empty() ? "" : " ") + repr(**next);
            heap.release(**next);
        }
        heap.release(it);
        return out;
    }
    bool eq(Value a, Value b) {
        auto r = py_eq_bool(*vm, a, b);
        EXPECT_TRUE(r);
        return r && *r;
    }
    std::string method_error(Value list, std::string_view name, ArgValues args) {
        auto r = call_list_method(list, *vm, StrKey::owned(std::string(name)), std::move(args));
        if (r) {
            heap.release(*r);
            return "ok";
        }
        return error_text(r.error());
    }
    Value method(Value list, std::string_view name, ArgValues args) {
        auto r = call_list_method(list, *vm, StrKey::owned(std::string(name)), std::move(args));
        EXPECT_TRUE(r) << (r ? "" : error_text(r.error()));
        return r ? *r : Value::none();
    }
};

TEST_F(ContainersTest, InsertionOrderSurvivesRemovalAndReplacement) {
    Value d = new_dict();
    set(d, s("a"), Value::integer(1));
    set(d, s("b"), Value::integer(2));
    set(d, s("c"), Value::integer(3));
    ASSERT_TRUE(dict_delitem(d, s("b"), *vm));
    set(d, s("b"), Value::integer(4));
    set(d, s("a"), Value::integer(5));  // replacing keeps the position
    EXPECT_EQ(keys(d), "'a' 'c' 'b'");
    EXPECT_EQ(repr(d), "{'a': 5, 'c': 3, 'b': 4}");
    auto missing = dict_delitem(d, s("zz"), *vm);
    ASSERT_FALSE(missing);
    EXPECT_EQ(error_text(missing.error()), "KeyError: 'zz'");
}

TEST_F(ContainersTest, CompactionRunsAtHalfTombstonesOfEightOrMore) {
    struct Case {
        int entries, removed;
        size_t length_after_insert;
    };
    for (const Case& c : {Case{8, 4, 5}, Case{7, 6, 8}, Case{9, 4, 6}, Case{9, 3, 10}, Case{10, 5, 6}}) {
        DictStorage t;
        for (int i = 0; i < c.entries; ++i) t.append_new(Value::integer(i), Value::none(), int_hash(i));
        for (int i = 0; i < c.removed; ++i) t.remove_at(static_cast<uint64_t>(i));
        t.append_new(Value::integer(100), Value::none(), int_hash(100));
        EXPECT_EQ(t.entries.size(), c.length_after_insert) << c.entries << " entries, " << c.removed << " removed";
        EXPECT_EQ(t.live_count(), static_cast<uint64_t>(c.entries - c.removed + 1));
        // Every live key is still found at its (possibly moved) position.
        for (uint64_t p = 0; p < t.entries.size(); ++p) {
            if (t.entries[p].removed()) continue;
            auto found = table_probe(t, t.entries[p].key, t.entries[p].hash, *vm);
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, std::optional<uint64_t>(p));
        }
    }
}

TEST_F(ContainersTest, ManyKeysGrowTheIndexAndStayFindable) {
    DictStorage t;
    for (int i = 0; i < 5000; ++i) t.append_new(Value::integer(i * 7), Value::integer(i), int_hash(i * 7));
    for (int i = 0; i < 5000; i += 2) {
        auto found = table_probe(t, Value::integer(i * 7), int_hash(i * 7), *vm);
        ASSERT_TRUE(found);
        t.remove_at(**found);
    }
    for (int i = 0; i < 5000; ++i) {
        auto found = table_probe(t, Value::integer(i * 7), int_hash(i * 7), *vm);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->has_value(), i % 2 == 1) << i;
    }
    EXPECT_EQ(t.live_count(), 2500u);
    // 2^k buckets, room for seven eighths of them.
    EXPECT_EQ((t.index().bucket_mask() + 1) & t.index().bucket_mask(), 0u);
    EXPECT_GE(HashIndex::room_of(t.index().bucket_mask() + 1), 2500u);
}

// Positions stored under one hash fill a long run of its probe sequence; erasing some (as empty or
// deleted buckets) and storing more keeps every position reported exactly once, from the smallest
// index to one that grew many times, with and without other hashes among them.
TEST_F(ContainersTest, IndexReportsEveryPositionOfOneHashThroughErasures) {
    struct Case {
        uint64_t same_hash, others;
    };
    for (const Case& c : {Case{3, 0}, Case{7, 0}, Case{15, 0}, Case{40, 0}, Case{40, 200}, Case{100, 1000}}) {
        HashIndex index;
        std::vector<uint64_t> hashes;
        auto hash_at = [&](uint64_t p) { return hashes[p]; };
        auto store = [&](uint64_t hash) {
            hashes.push_back(hash);
            index.insert(hash, hashes.size() - 1, hash_at);
        };
        auto reported = [&](uint64_t hash) {
            std::vector<uint64_t> out;
            // Tags are 7 bits: other hashes may share them, as the table's walk filters.
            index.for_each_candidate(hash, [&](uint64_t p) {
                if (hashes[p] == hash) out.push_back(p);
                return false;
            });
            return out;
        };
        const uint64_t h = 0x5151;
        std::vector<uint64_t> expected;
        for (uint64_t i = 0; i < c.same_hash; ++i) {
            store(h);
            expected.push_back(hashes.size() - 1);
            for (uint64_t j = 0; j < c.others / c.same_hash; ++j) store(int_hash(static_cast<int64_t>(hashes.size())));
        }
        std::vector<uint64_t> got = reported(h);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << c.same_hash << " of one hash, " << c.others << " others";
        // Every third position of the hash erased, then as many stored again.
        std::vector<uint64_t> kept;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (i % 3 == 0) {
                index.erase(h, expected[i]);
            } else {
                kept.push_back(expected[i]);
            }
        }
        got = reported(h);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, kept);
        const uint64_t before = index.items();
        for (size_t i = 0; i < expected.size(); i += 3) store(h);
        EXPECT_EQ(index.items(), before + (expected.size() + 2) / 3);
        got = reported(h);
        std::sort(got.begin(), got.end());
        std::vector<uint64_t> all = kept;
        for (uint64_t p = expected.back() + 1; p < hashes.size(); ++p)
            if (hashes[p] == h) all.push_back(p);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(got, all);
        // The other hashes are still found, and a hash never stored reports nothing.
        for (uint64_t p = 0; p < hashes.size(); ++p) {
            if (hashes[p] == h) continue;
            std::vector<uint64_t> found = reported(hashes[p]);
            EXPECT_NE(std::find(found.begin(), found.end(), p), found.end()) << p;
        }
        EXPECT_TRUE(reported(int_hash(-77)).empty());
    }
}

// The byte-at-a-time group and the one the build uses agree on every mask, for control bytes of
// every kind (empty, deleted, tags at both ends of their range).
TEST(HashIndexGroup, PortableAndBuiltGroupsAgree) {
    const uint8_t kinds[] = {HashIndex::kEmpty, HashIndex::kDeleted, 0x00, 0x01, 0x3C, 0x7F};
    std::vector<std::array<uint8_t, 16>> patterns;
    for (uint8_t a : kinds) {
        std::array<uint8_t, 16> row{};
        for (size_t j = 0; j < 16; ++j) row[j] = (j % 3 == 0) ? a : kinds[(j * 5 + a) % 6];
        patterns.push_back(row);
        row.fill(a);
        patterns.push_back(row);
    }
    for (const auto& row : patterns) {
        const PortableCtrlGroup portable(row.data());
        const CtrlGroup built(row.data());
        EXPECT_EQ(portable.match_free(), built.match_free());
        for (uint8_t tag : kinds) EXPECT_EQ(portable.match(tag), built.match(tag)) << int(tag);
    }
}

// Random insertions, erasures and clears against a model of what is stored, from a handful of
// hashes (long runs of equal tags, buckets erased inside full groups) to many (the index growing
// and re-hashing in place), with the erasure's hint left right or wrong by a walk before it: every
// stored position is reported exactly once and the counts agree.
TEST(HashIndexModel, RandomTrafficKeepsEveryPosition) {
    struct Case {
        uint64_t hashes, steps;
    };
    for (const Case& c : {Case{1, 300}, Case{3, 2000}, Case{17, 4000}, Case{500, 20000}, Case{100000, 30000}}) {
        uint64_t state = 0x2545F4914F6CDD1DULL ^ c.hashes;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        HashIndex index;
        std::vector<uint64_t> hashes;
        std::vector<uint64_t> live;
        auto hash_at = [&](uint64_t p) { return hashes[p]; };
        for (uint64_t step = 0; step < c.steps; ++step) {
            const uint64_t r = next() % 16;
            if (r < 9 || live.empty()) {
                hashes.push_back(int_hash(static_cast<int64_t>(next() % c.hashes)));
                index.insert(hashes.back(), hashes.size() - 1, hash_at);
                live.push_back(hashes.size() - 1);
            } else if (r < 15) {
                const size_t k = next() % live.size();
                // A walk that stops at a live position leaves its bucket as the hint the erasure
                // tries first: sometimes the bucket about to go, sometimes another one.
                const uint64_t stop = next() % 2 == 0 ? live[k] : live[next() % live.size()];
                index.for_each_candidate(hashes[stop], [&](uint64_t q) { return q == stop; });
                index.erase(hashes[live[k]], live[k]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            } else if (step % 5 == 0) {
                index.clear();
                live.clear();
            }
            ASSERT_EQ(index.items(), live.size()) << c.hashes << " hashes, step " << step;
            if (step % 61 != 0 && step + 1 != c.steps) continue;
            for (uint64_t p : live) {
                int seen = 0;
                index.for_each_candidate(hashes[p], [&](uint64_t q) {
                    seen += q == p;
                    return false;
                });
                ASSERT_EQ(seen, 1) << c.hashes << " hashes, step " << step << ", position " << p;
            }
        }
    }
}

// With the time limit already passed, a slice read or extended slice assignment of fewer than 64
// items finishes, and one of 64 or more stops at its first check with the uncatchable
// TimeoutError; the list assigned to is whole afterwards.
TEST_F(ContainersTest, LongSlicesCheckTheTimeEvery64Items) {
    ResourceTracker& t = heap.tracker();
    testing::ManualClock clock(t);
    t.limits.max_turn_duration = Duration::from_nanos(1000);
    t.start_clock();
    clock.now += 5000;
    auto list_of_n = [&](int64_t n) {
        List l;
        for (int64_t i = 0; i < n; ++i) l.items.push_back(Value::integer(i));
        return heap.allocate_value(std::move(l));
    };
    auto every_other = [&] {
        auto s = slice_from_bounds(*vm, Value::none(), Value::none(), Value::integer(2));
        EXPECT_TRUE(s);
        return *s;
    };
    for (const int64_t n : {126, 128}) {
        const bool stops = n / 2 >= 64;
        const Value a = list_of_n(n);
        const Value key = every_other();
        auto read = py_getitem(*vm, a, key);
        heap.release(key);
        ASSERT_EQ(!read, stops) << n;
        if (read) {
            heap.release(*read);
        } else {
            EXPECT_EQ(read.error().kind(), RunError::Kind::UncatchableExc);
        }
        auto written = list_setitem(*vm, a, every_other(), list_of_n(n / 2));
        ASSERT_EQ(!written, stops) << n;
        if (!written) {
            EXPECT_EQ(written.error().exc_type(), ExcType::TimeoutError);
        }
        EXPECT_EQ(a.entry()->data<List>().items.size(), static_cast<size_t>(n));
        heap.release(a);
    }
    t.stop_clock();
}

TEST_F(ContainersTest, GrowthEstimateCountsTheVectorAndAFullIndexTwice) {
    DictStorage t;
    EXPECT_EQ(t.growth_estimate(), 4u * 40);  // an empty table: 4 entries, no index yet
    for (int i = 0; i < 3; ++i) t.append_new(Value::integer(i), Value::none(), int_hash(i));
    // 4 entries of capacity, 3 used; the index of 4 buckets has no room left (3 of 4).
    EXPECT_EQ(t.entries.capacity(), 4u);
    EXPECT_EQ(t.index().growth_left(), 0u);
    EXPECT_EQ(t.growth_estimate(), 2u * (9 * 4 + 16));
    t.append_new(Value::integer(3), Value::none(), int_hash(3));
    // The vector is full: a new one of 8 entries, the old one held meanwhile; 8 buckets have
    // room for 7.
    EXPECT_EQ(t.growth_estimate(), 8u * 40);
    SetStorage set;
    EXPECT_EQ(set.growth_estimate(), 4u * 24);
}

TEST_F(ContainersTest, CursorDetectsSizeAndKeyChanges) {
    DictStorage t;
    for (int i = 0; i < 3; ++i) t.append_new(Value::integer(i), Value::none(), int_hash(i));
    TableCursor c = TableCursor::start(t.live_count());
    EXPECT_EQ(c.next(t), CursorStep::Entry);
    t.append_new(Value::integer(9), Value::none(), int_hash(9));
    EXPECT_EQ(c.next(t), CursorStep::SizeChanged);
    EXPECT_EQ(c.next(t), CursorStep::SizeChanged);  // sticky

    // An already produced key removed and another added: the count stays, the walk finds more.
    DictStorage u;
    for (int i = 0; i < 2; ++i) u.append_new(Value::integer(i), Value::none(), int_hash(i));
    TableCursor d = TableCursor::start(u.live_count());
    EXPECT_EQ(d.next(u), CursorStep::Entry);
    u.remove_at(0);
    u.append_new(Value::integer(5), Value::none(), int_hash(5));
    EXPECT_EQ(d.next(u), CursorStep::Entry);
    EXPECT_EQ(d.next(u), CursorStep::KeysChanged);
    EXPECT_EQ(d.next(u), CursorStep::End);
}

TEST_F(ContainersTest, DictIteratorReportsChangesWithTheirTexts) {
    Value d = new_dict();
    set(d, s("a"), Value::integer(1));
    set(d, s("b"), Value::integer(2));
    Value it = keep(dict_iter(d, DictIterKind::Items, heap));
    auto first = dict_iter_next(it, *vm);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(repr(**first), "('a', 1)");
    heap.release(**first);
    set(d, s("c"), Value::integer(3));
    for (int i = 0; i < 2; ++i) {
        auto next = dict_iter_next(it, *vm);
        ASSERT_FALSE(next);
        EXPECT_EQ(error_text(next.error()), "RuntimeError: dictionary changed size during iteration");
    }
}

TEST_F(ContainersTest, NumericKeysOfOtherFormsFindOneEntry) {
    Value d = new_dict();
    set(d, Value::integer(1), s("int"));
    set(d, Value::boolean(true), s("bool"));
    set(d, Value::floating(1.0), s("float"));
    EXPECT_EQ(repr(d), "{1: 'float'}");
    set(d, Value::floating(0.0), s("zero"));
    auto negative_zero = dict_getitem(d, Value::floating(-0.0), *vm);
    ASSERT_TRUE(negative_zero);
    EXPECT_EQ(repr(*negative_zero), "'zero'");
    heap.release(*negative_zero);
    // An inline and a heap string of one text are one key.
    set(d, s("a fairly long key text"), Value::integer(7));
    auto inline_key = dict_contains(dict_data(d), Value::inline_string("a fairly long k"), *vm);
    ASSERT_TRUE(inline_key);
    EXPECT_FALSE(*inline_key);
    auto same = dict_get_str(dict_data(d).table, "a fairly long key text", heap, interns);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->as_int(), 7);
}

TEST_F(ContainersTest, UnhashableKeysAreRefusedAndTheDictKeepsItsLength) {
    Value d = new_dict();
    set(d, s("a"), Value::integer(1));
    auto r = dict_setitem(d, clone(list_of({})), Value::integer(2), *vm);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "TypeError: cannot use 'list' as a dict key (unhashable type: 'list')");
    EXPECT_EQ(dict_data(d).table.live_count(), 1u);
    // A tuple holding a list is unhashable too, and names the tuple.
    Value t = keep(tuple({Value::integer(1), clone(list_of({}))}));
    auto g = dict_getitem(d, t, *vm);
    ASSERT_FALSE(g);
    EXPECT_EQ(error_text(g.error()), "TypeError: cannot use 'tuple' as a dict key (unhashable type: 'list')");
}

TEST_F(ContainersTest, FromPairsKeepsFirstPositionAndLastValue) {
    std::vector<ValuePair> pairs;
    pairs.emplace_back(clone(s("k")), Value::integer(1));
    pairs.emplace_back(clone(s("j")), Value::integer(2));
    pairs.emplace_back(clone(s("k")), Value::integer(3));
    auto d = dict_from_pairs(std::move(pairs), *vm);
    ASSERT_TRUE(d);
    Value v = keep(heap.allocate_value(std::move(*d)));
    EXPECT_EQ(repr(v), "{'k': 3, 'j': 2}");
    // Pop and store again: the key moves to the end; the clone has only the live pairs.
    auto popped = dict_pop(dict_data(v), s("k"), *vm);
    ASSERT_TRUE(popped && *popped);
    heap.release((*popped)->first);
    set(v, s("k"), Value::integer(4));
    auto pairs_out = dict_clone_pairs(dict_data(v), heap);
    ASSERT_TRUE(pairs_out);
    ASSERT_EQ(pairs_out->size(), 2u);
    EXPECT_EQ(pairs_out->capacity(), 2u);
    EXPECT_EQ(repr((*pairs_out)[0].first) + repr((*pairs_out)[1].first), "'j''k'");
    for (auto& [k, val] : *pairs_out) {
        heap.release(k);
        heap.release(val);
    }
}

TEST_F(ContainersTest, JsonItemsKeepTheFirstPositionWithTheLastValue) {
    Value d = new_dict();
    Dict& dict = dict_data(d);
    for (auto [key, n] : {std::pair{"x", 1}, std::pair{"y", 2}, std::pair{"x", 3}}) {
        auto r = dict_set_json_item(dict, str_value_from_slice(key, heap), Value::integer(n), *vm);
        ASSERT_TRUE(r);
    }
    EXPECT_EQ(repr(d), "{'x': 3, 'y': 2}");
}

TEST_F(ContainersTest, EqualityAcrossKinds) {
    Value big = keep(heap.allocate_value(LongInt{types::BigInt::from_decimal("100000000000000000000")}));
    struct Case {
        Value a, b;
        bool equal;
    };
    const Case cases[] = {
        {Value::integer(3), Value::floating(3.0), true},
        {Value::integer(3), Value::floating(3.5), false},
        {Value::boolean(true), Value::integer(1), true},
        {Value::boolean(true), Value::floating(1.0), true},
        {big, Value::floating(1e20), true},
        {big, Value::integer(7), false},
        {Value::floating(NAN), Value::floating(NAN), true},  // identical bits
        {s("abc"), s("abc"), true},
        {Value::inline_string("ab"), s("ab"), true},
        {s("1"), Value::integer(1), false},
        {Value::none(), Value::none(), true},
        {Value::none(), Value::integer(0), false},
        {keep(tuple({Value::integer(1), s("x")})), keep(tuple({Value::floating(1.0), s("x")})), true},
        {keep(tuple({Value::integer(1)})), keep(tuple({Value::integer(1), Value::integer(2)})), false},
        {list_of({Value::integer(1), clone(list_of({Value::integer(2)}))}),
         list_of({Value::integer(1), clone(list_of({Value::integer(2)}))}), true},
        {list_of({Value::integer(1)}), keep(tuple({Value::integer(1)})), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eq(c.a, c.b), c.equal) << repr(c.a) << " == " << repr(c.b);
        EXPECT_EQ(eq(c.b, c.a), c.equal) << repr(c.b) << " == " << repr(c.a);
    }
    // Dicts compare their items whatever the order; a missing key differs.
    Value d1 = new_dict(), d2 = new_dict();
    set(d1, s("a"), Value::integer(1));
    set(d1, s("b"), Value::integer(0));
    set(d2, s("b"), Value::floating(0.0));
    EXPECT_FALSE(eq(d1, d2));
    set(d2, s("a"), Value::integer(1));
    EXPECT_TRUE(eq(d1, d2));
}

TEST_F(ContainersTest, CountersTreatMissingKeysAsZero) {
    auto counter = [&](std::vector<std::pair<const char*, int>> items) {
        Value d = new_dict();
        auto flavour = std::make_unique<DictFlavour>();
        flavour->kind = DictFlavour::Kind::Counter;
        dict_set_flavour(dict_data(d), std::move(flavour));
        for (auto [k, n] : items) set(d, s(k), Value::integer(n));
        return d;
    };
    Value plain = new_dict();
    set(plain, s("a"), Value::integer(1));
    EXPECT_TRUE(eq(counter({{"a", 1}}), counter({{"a", 1}, {"b", 0}})));
    EXPECT_TRUE(eq(counter({{"a", 1}}), plain));
    EXPECT_FALSE(eq(counter({{"a", 1}, {"b", 0}}), plain));
    auto zero = dict_getitem(counter({}), s("x"), *vm);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->as_int(), 0);
}

TEST_F(ContainersTest, TruthAndLength) {
    struct Case {
        Value v;
        bool truth;
    };
    const Case cases[] = {
        {Value::integer(0), false},     {Value::integer(-1), true}, {Value::floating(0.0), false},
        {Value::floating(-0.0), false}, {Value::floating(NAN), true}, {Value::none(), false},
        {Value::intern_string(kEmptyStringId), false}, {s("x"), true}, {list_of({}), false},
        {list_of({Value::none()}), true}, {new_dict(), false}, {keep(tuple({})), false},
        {keep(heap.allocate_value(Complex{0.0, 0.0})), false}, {keep(heap.allocate_value(Complex{0.0, 1.0})), true},
    };
    for (const Case& c : cases) {
        auto t = py_bool(*vm, c.v);
        ASSERT_TRUE(t);
        EXPECT_EQ(*t, c.truth) << repr(c.v);
    }
    auto bad = py_bool(*vm, Value::not_implemented());
    ASSERT_FALSE(bad);
    EXPECT_EQ(error_text(bad.error()), "TypeError: NotImplemented should not be used in a boolean context");
    EXPECT_EQ(builtin_len(s("h\xC3\xA9llo w\xC3\xB6rld, longer"), heap, interns), 19u);
    EXPECT_EQ(builtin_len(Value::integer(3), heap, interns), std::nullopt);
}

TEST_F(ContainersTest, IterationOfNonIterablesNamesTheType) {
    for (auto [v, name] : {std::pair{Value::integer(5), "int"}, std::pair{Value::none(), "NoneType"}}) {
        auto r = py_iter_builtin(v, *vm);
        ASSERT_FALSE(r);
        EXPECT_EQ(error_text(r.error()), fmt::format("TypeError: '{}' object is not iterable", name));
    }
}

TEST_F(ContainersTest, Membership) {
    Value l = list_of({Value::integer(1), s("x"), Value::floating(NAN)});
    Value d = new_dict();
    set(d, s("k"), Value::none());
    Value r = keep(heap.allocate_value(Range{0, 10, 3}));
    heap.inc_ref(d.heap_id());
    Value items_view = keep(heap.allocate_value(DictItemsView{d.heap_id()}));
    heap.inc_ref(d.heap_id());
    Value keys_view = keep(heap.allocate_value(DictKeysView{d.heap_id()}));
    Set set_data;
    set_data.table.push_new(SetEntry{Value::integer(2), int_hash(2)});
    Value set = keep(heap.allocate_value(std::move(set_data)));
    struct Case {
        Value container, item;
        std::optional<bool> in;
    };
    const Case cases[] = {
        {l, Value::floating(1.0), true}, {l, s("y"), false}, {l, l.entry()->data<List>().items[2], true},
        {d, s("k"), true}, {d, Value::integer(1), false}, {r, Value::integer(9), true}, {r, Value::integer(10), false},
        {r, Value::integer(4), false}, {s("hello"), s("ell"), true}, {Value::integer(5), Value::integer(5), std::nullopt},
        {items_view, keep(tuple({clone(s("k")), Value::none()})), true}, {items_view, keep(tuple({clone(s("k")), Value::integer(0)})), false},
        {items_view, s("k"), false}, {keys_view, s("k"), true}, {set, Value::floating(2.0), true}, {set, Value::integer(3), false},
    };
    for (const Case& c : cases) {
        auto in = py_contains(*vm, c.container, c.item);
        ASSERT_EQ(in.has_value(), c.in.has_value()) << repr(c.item) << " in " << repr(c.container);
        if (in) {
            EXPECT_EQ(*in, *c.in) << repr(c.item) << " in " << repr(c.container);
        }
    }
}

TEST_F(ContainersTest, ListMethodErrors) {
    Value l = list_of({Value::integer(1), Value::integer(2), Value::integer(3)});
    EXPECT_EQ(method_error(l, "pop", ArgValues::one(Value::integer(5))), "IndexError: pop index out of range");
    EXPECT_EQ(method_error(list_of({}), "pop", ArgValues()), "IndexError: pop from empty list");
    EXPECT_EQ(method_error(list_of({}), "pop", ArgValues::one(clone(s("a")))),
              "TypeError: 'str' object cannot be interpreted as an integer");
    EXPECT_EQ(method_error(l, "index", ArgValues::two(Value::integer(1), Value::none())),
              "TypeError: slice indices must be integers or have an __index__ method");
    EXPECT_EQ(method_error(l, "index", ArgValues::from_vec({Value::integer(1), Value::integer(5), Value::integer(2)})),
              "ValueError: list.index(x): x not in list");
    EXPECT_EQ(method_error(l, "remove", ArgValues::one(Value::integer(9))), "ValueError: list.remove(x): x not in list");
    EXPECT_EQ(method_error(l, "append", ArgValues()), "TypeError: list.append() takes exactly one argument (0 given)");
    EXPECT_EQ(method_error(l, "clear", ArgValues::one(Value::integer(1))), "TypeError: list.clear() takes no arguments (1 given)");
    EXPECT_EQ(method_error(l, "insert", ArgValues::one(Value::integer(1))), "TypeError: insert expected 2 arguments, got 1");
    EXPECT_EQ(method_error(l, "nope", ArgValues()), "AttributeError: 'list' object has no attribute 'nope'");
    EXPECT_EQ(repr(keep(tuple(list_data(l).items))), "(1, 2, 3)");
}

TEST_F(ContainersTest, ListMethodsChangeTheList) {
    Value l = list_of({Value::integer(1), Value::integer(2), Value::integer(3)});
    auto items = [&] { return repr(keep(tuple([&] {
        std::vector<Value> v;
        for (Value x : list_data(l).items) v.push_back(clone(x));
        return v;
    }()))); };
    method(l, "insert", ArgValues::two(Value::integer(-100), Value::integer(0)));
    method(l, "insert", ArgValues::two(Value::integer(100), Value::integer(4)));
    EXPECT_EQ(items(), "(0, 1, 2, 3, 4)");
    EXPECT_EQ(method(l, "index", ArgValues::two(Value::integer(4), Value::integer(-1))).as_int(), 4);
    EXPECT_EQ(method(l, "pop", ArgValues()).as_int(), 4);
    EXPECT_EQ(method(l, "pop", ArgValues::one(Value::integer(0))).as_int(), 0);
    method(l, "extend", ArgValues::one(clone(l)));
    EXPECT_EQ(items(), "(1, 2, 3, 1, 2, 3)");
    EXPECT_EQ(method(l, "count", ArgValues::one(Value::floating(2.0))).as_int(), 2);
    method(l, "remove", ArgValues::one(Value::integer(2)));
    method(l, "reverse", ArgValues());
    EXPECT_EQ(items(), "(3, 2, 1, 3, 1)");
    Value copy = keep(method(l, "copy", ArgValues()));
    EXPECT_TRUE(eq(copy, l));
    ASSERT_TRUE(list_inplace_repeat(l, Value::integer(2), *vm));
    EXPECT_EQ(list_data(l).items.size(), 10u);
    for (int64_t n : {0, -3}) {
        ASSERT_TRUE(list_inplace_repeat(copy, Value::integer(n), *vm));
        EXPECT_TRUE(list_data(copy).items.empty());
    }
    Value nan = Value::floating(NAN);
    EXPECT_EQ(method(list_of({nan}), "count", ArgValues::one(nan)).as_int(), 1);
}

TEST_F(ContainersTest, PercentMappingItemReplacesTheArgument) {
    Value d = new_dict();
    set(d, s("name"), s("value"));
    Value slot = clone(s("previous argument on the heap"));
    ASSERT_TRUE(percent_mapping_item(clone(s("name")), d, slot, *vm));
    EXPECT_EQ(repr(slot), "'value'");
    auto missing = percent_mapping_item(clone(s("other")), d, slot, *vm);
    ASSERT_FALSE(missing);
    EXPECT_EQ(error_text(missing.error()), "KeyError: 'other'");
    auto none = percent_mapping_item(clone(s("name")), std::nullopt, slot, *vm);
    ASSERT_FALSE(none);
    EXPECT_EQ(error_text(none.error()), "TypeError: format requires a mapping");
    heap.release(slot);
}

TEST_F(ContainersTest, KeywordCopiesAreIndependent) {
    Value list = list_of({});
    kwargs::Dict table;
    table.table.append_new(clone(s("a")), clone(list), string_hash("a"));
    table.table.append_new(clone(s("b")), Value::integer(2), string_hash("b"));
    const DictEntry removed = table.table.remove_at(0);
    heap.release(removed.key);
    heap.release(removed.value);
    table.table.append_new(clone(s("c")), clone(list), string_hash("c"));
    KwargsValues from_dict(std::move(table));
    KwargsValues copy = from_dict.clone_with_heap(heap);
    const auto* pairs = std::get_if<kwargs::Pairs>(&copy.form);
    ASSERT_NE(pairs, nullptr);  // a dict storage is copied as pairs, in entry order
    ASSERT_EQ(pairs->entries.size(), 2u);
    EXPECT_EQ(repr(pairs->entries[0].first) + repr(pairs->entries[1].first), "'b''c'");
    EXPECT_EQ(list.entry()->refcount, 3u);  // held, the dict's entry, the copy's
    kwargs::Inline in;
    in.entries.push_back(InlineKwarg{interns.intern("x"), clone(list)});
    KwargsValues inline_source(std::move(in));
    KwargsValues inline_copy = inline_source.clone_with_heap(heap);
    ASSERT_NE(std::get_if<kwargs::Inline>(&inline_copy.form), nullptr);
    EXPECT_TRUE(KwargsValues().clone_with_heap(heap).empty());
    for (KwargsValues* k : {&from_dict, &copy, &inline_source, &inline_copy}) drop_with_heap(std::move(*k), heap);
    EXPECT_EQ(list.entry()->refcount, 1u);
}

TEST_F(ContainersTest, SetElementsAreAddedOnceAndRemoved) {
    SetStorage set;
    struct Step {
        Value v;
        bool added;
    };
    for (const Step& st : {Step{Value::integer(1), true}, Step{Value::floating(1.0), false}, Step{Value::boolean(true), false},
                           Step{clone(s("one key text on the heap")), true}, Step{Value::inline_string("one"), true}}) {
        auto r = set_add_value(set, st.v, *vm);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, st.added) << repr(st.v);
    }
    EXPECT_EQ(set.live_count(), 3u);
    auto unhashable = set_add_value(set, clone(list_of({})), *vm);
    ASSERT_FALSE(unhashable);
    EXPECT_EQ(error_text(unhashable.error()), "TypeError: cannot use 'list' as a set element (unhashable type: 'list')");
    auto removed = set_remove_value(set, Value::floating(1.0), *vm);
    ASSERT_TRUE(removed && *removed);
    EXPECT_EQ(set.live_count(), 2u);
    release_set_storage(std::move(set), heap);
}

TEST_F(ContainersTest, DefaultFactoryIsTheOneDictAttribute) {
    Value plain = new_dict();
    EXPECT_EQ(dict_getattr(plain, "default_factory", heap), std::nullopt);
    auto refused = dict_setattr(plain, "default_factory", clone(list_of({})), heap);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()),
              "AttributeError: 'dict' object has no attribute 'default_factory' and no __dict__ for setting new attributes");
    Value dd = new_dict();
    dict_set_flavour(dict_data(dd), std::make_unique<DictFlavour>());
    EXPECT_TRUE(dict_getattr(dd, "default_factory", heap)->is_none());
    ASSERT_TRUE(dict_setattr(dd, "default_factory", clone(list_of({})), heap));
    Value factory = keep(*dict_getattr(dd, "default_factory", heap));
    EXPECT_EQ(factory.entry()->kind(), HeapKind::List);
    ASSERT_TRUE(dict_setattr(dd, "default_factory", Value::none(), heap));
    EXPECT_EQ(factory.entry()->refcount, 2u);  // held here and by `held`
    EXPECT_EQ(dict_getattr(dd, "other", heap), std::nullopt);
}

TEST_F(ContainersTest, SortIsStableAndHonoursReverse) {
    Value l = list_of({keep(tuple({Value::integer(2), s("a")})), keep(tuple({Value::integer(1), s("b")})),
                       keep(tuple({Value::integer(2), s("c")})), keep(tuple({Value::integer(1), s("d")}))});
    for (Value& v : list_data(l).items) v = clone(v);
    auto as_text = [&] {
        std::string out;
        for (Value v : list_data(l).items) out += repr(v);
        return out;
    };
    method(l, "sort", ArgValues());
    EXPECT_EQ(as_text(), "(1, 'b')(1, 'd')(2, 'a')(2, 'c')");
    Value nums = list_of({Value::integer(3), Value::floating(1.5), Value::integer(-2), Value::boolean(true)});
    KwargsValues reverse(kwargs::Pairs{{{clone(s("reverse")), Value::boolean(true)}}});
    method(nums, "sort", ArgValues::make({}, std::move(reverse)));
    std::string out;
    for (Value v : list_data(nums).items) out += repr(v) + " ";
    EXPECT_EQ(out, "3 <unexpected value> <unexpected value> -2 ");  // 1.5, True
    EXPECT_EQ(list_data(nums).items[1].as_float(), 1.5);
    auto mixed = call_list_method(list_of({Value::integer(1), s("x")}), *vm, StrKey::owned("sort"), ArgValues());
    ASSERT_FALSE(mixed);
    EXPECT_EQ(error_text(mixed.error()), "TypeError: '<' not supported between instances of 'str' and 'int'");
    EXPECT_EQ(method_error(nums, "sort", ArgValues::one(Value::integer(1))), "TypeError: sort() takes no positional arguments");
}

TEST_F(ContainersTest, HashesAgreeAcrossForms) {
    auto h = [&](Value v) {
        auto r = py_hash_checked(v, *vm, HashUse::SetElement);
        EXPECT_TRUE(r);
        return r ? *r : 0;
    };
    EXPECT_EQ(h(Value::integer(1)), h(Value::boolean(true)));
    EXPECT_EQ(h(Value::integer(1)), h(Value::floating(1.0)));
    EXPECT_EQ(h(s("a long text on the heap")), string_hash("a long text on the heap"));
    EXPECT_EQ(h(Value::inline_string("short")), string_hash("short"));
    EXPECT_EQ(h(keep(tuple({Value::integer(1), Value::integer(2)}))),
              h(keep(tuple({Value::integer(1), Value::integer(2)}))));
    EXPECT_NE(h(keep(tuple({Value::integer(1), Value::integer(2)}))),
              h(keep(tuple({Value::integer(2), Value::integer(1)}))));
    auto r = py_hash_checked(new_dict(), *vm, HashUse::SetElement);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "TypeError: cannot use 'dict' as a set element (unhashable type: 'dict')");
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// Host class types compare by the host's identifier; against any other value they are not
// comparable, so == falls back to identity.
TEST_F(ContainersTest, HostClassTypesCompareByTheirIdentifier) {
    const HostIdentity one{1, 2, 3}, two{9};
    const Value a = keep(heap.allocate_value(HostClassType{RcStr("P"), one, false, {}}));
    const Value same = keep(heap.allocate_value(HostClassType{RcStr("Q"), one, false, {}}));
    const Value other = keep(heap.allocate_value(HostClassType{RcStr("P"), two, false, {}}));
    const struct {
        Value right;
        bool equal;
    } cases[] = {{same, true}, {other, false}, {a, true}, {Value::integer(1), false}, {s("P"), false}};
    for (const auto& c : cases) {
        std::expected<bool, RunError> eq = py_eq_bool(*vm, a, c.right);
        ASSERT_TRUE(eq);
        EXPECT_EQ(*eq, c.equal);
    }
    EXPECT_FALSE(container_equal(*vm, a, Value::integer(1)).has_value());
    EXPECT_FALSE(container_equal(*vm, a, s("P")).has_value());
}

}  // namespace
}  // namespace orvik
