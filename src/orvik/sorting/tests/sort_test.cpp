// Sorting through the whole road: the programs of tests/data against CPython, and the entry's
// fast-path choice and comparer on values made directly.
#include <gtest/gtest.h>

#include <vector>

#include "orvik/sorting/sort.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/runtime/resource.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/program_goldens.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_debug.h"

namespace orvik {
namespace {

TEST(Sorting, ProgramsMatchCPython) { testing::check_program_goldens("sorting/tests/data"); }

TEST(Sorting, ExactOrderOfSmallNumbers) {
    struct Case {
        Value a, b;
        std::partial_ordering want;
    };
    const double two63 = 9223372036854775808.0;
    const Case cases[] = {
        {Value::integer(1), Value::boolean(true), std::partial_ordering::equivalent},
        {Value::boolean(false), Value::floating(-0.0), std::partial_ordering::equivalent},
        {Value::integer(9007199254740993), Value::floating(9007199254740992.0), std::partial_ordering::greater},
        {Value::floating(9007199254740992.0), Value::integer(9007199254740993), std::partial_ordering::less},
        {Value::integer(INT64_MAX), Value::floating(two63), std::partial_ordering::less},
        {Value::floating(two63), Value::integer(INT64_MAX), std::partial_ordering::greater},
        {Value::integer(INT64_MIN), Value::floating(-two63), std::partial_ordering::equivalent},
        {Value::integer(INT64_MIN), Value::floating(-1e19), std::partial_ordering::greater},
        {Value::integer(2), Value::floating(2.5), std::partial_ordering::less},
        {Value::integer(-2), Value::floating(-2.5), std::partial_ordering::greater},
        {Value::floating(-2.5), Value::integer(-3), std::partial_ordering::greater},
        {Value::integer(0), Value::floating(__builtin_nan("")), std::partial_ordering::unordered},
        {Value::floating(__builtin_nan("")), Value::floating(1.0), std::partial_ordering::unordered},
    };
    for (const Case& c : cases) {
        std::optional<std::partial_ordering> got = small_number_order(c.a, c.b);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == c.want) << value_debug_form(c.a) << " " << value_debug_form(c.b);
    }
    EXPECT_FALSE(small_number_order(Value::integer(1), Value::none()));
}

TEST(Sorting, PermutationsAreAppliedCycleByCycle) {
    std::vector<Value> items = {Value::integer(10), Value::integer(11), Value::integer(12), Value::integer(13)};
    std::vector<uint64_t> order = {1, 2, 0, 3};
    apply_permutation(items, order);
    EXPECT_EQ(items[0].as_int(), 11);
    EXPECT_EQ(items[1].as_int(), 12);
    EXPECT_EQ(items[2].as_int(), 10);
    EXPECT_EQ(items[3].as_int(), 13);
    for (uint64_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// A clock that moves by a millisecond each time it is read: the time limit of 50 ms is met after
// fifty checks, however few instructions each call of a short function runs.
uint64_t ticking_clock() {
    static uint64_t now = 0;
    return now += 1'000'000;
}

// Native loops that call a short Python function many times: the dispatch loops they nest share
// one countdown of the periodic check, so the time limit cuts every one of them.
TEST(Sorting, NativeLoopsOfShortCallsMeetTheTimeLimit) {
    const char* programs[] = {
        "def f(x):\n    return x\nsorted(range(2000000), key=f)\n",
        "def f(x):\n    return x\nlist(map(f, range(2000000)))\n",
        "def f(x):\n    return x\nsum(map(f, range(2000000)))\n",
        "def f(x):\n    return True\nlist(filter(f, range(2000000)))\n",
        "def f(x):\n    return x\nmin(range(2000000), key=f)\n",
        "class V:\n    def __lt__(self, other):\n        return False\nsorted([V() for _ in range(3000)])\n",
        "class S:\n    def key(self, x):\n        return x\ns = S()\nsorted(range(2000000), key=s.key)\n",
    };
    for (const char* source : programs) {
        SCOPED_TRACE(source);
        Heap heap;
        const Value empty_tuple = heap.allocate_value(Tuple{});
        Interns interns;
        NameMap names;
        std::expected<Code, std::string> code = testing::compile_source(source, interns, names);
        ASSERT_TRUE(code) << code.error();
        ResourceTracker& tracker = heap.tracker();
        tracker.limits.max_feed_duration = Duration::from_micros(50000);
        tracker.set_clock_source(&ticking_clock);
        tracker.start_clock();
        {
            VM vm(std::vector<Value>(names.size(), Value::undefined()), *code, names, interns, heap);
            FrameExit exit = run_dispatch_loop(vm);
            auto* error = std::get_if<frame_exit::Error>(&exit);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->error.kind(), RunError::Kind::UncatchableExc);
            EXPECT_EQ(error->error.exc_type(), ExcType::TimeoutError);
        }
        tracker.stop_clock();
        heap.release(empty_tuple);
        heap.collect_garbage();
        EXPECT_EQ(heap.live_count(), 0u);
    }
}

// Sorts nested through Python keys, each key a plain function the native call runs on the short
// road: every level holds one unit of the native call budget, so the thirteenth nesting raises
// RecursionError, which the keys let through, and the budget is whole again afterwards.
TEST(Sorting, KeysNestedThroughSortsSpendTheNativeCallBudget) {
    const char* source =
        "depth = 0\n"
        "def key(x):\n"
        "    return deep(x + 1)\n"
        "def deep(n):\n"
        "    global depth\n"
        "    depth = n\n"
        "    return sorted([n], key=key)[0]\n"
        "try:\n"
        "    deep(0)\n"
        "except RecursionError as e:\n"
        "    first = depth\n"
        "    depth = 0\n"
        "    try:\n"
        "        deep(0)\n"
        "    except RecursionError:\n"
        "        pass\n"
        "r = first * 100 + depth\n";
    Heap heap;
    const Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    std::expected<Code, std::string> code = testing::compile_source(source, interns, names);
    ASSERT_TRUE(code) << code.error();
    {
        VM vm(std::vector<Value>(names.size(), Value::undefined()), *code, names, interns, heap);
        FrameExit exit = run_dispatch_loop(vm);
        ASSERT_TRUE(std::holds_alternative<frame_exit::Returned>(exit));
        const Value r = vm.globals[names.slot_of(interns.lookup("r").value()).value()];
        ASSERT_TRUE(r.is_int());
        EXPECT_EQ(r.as_int(), 12 * 100 + 12);
        EXPECT_EQ(vm.native_call_budget, VM::kNativeCallBudget);
    }
    heap.release(empty_tuple);
    heap.collect_garbage();
    EXPECT_EQ(heap.live_count(), 0u);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

uint64_t clock_reads = 0;
uint64_t counting_clock() { return ++clock_reads; }

using SortMachineTest = testing::MachineTest;

// The comparer asks for the time on its 63rd comparison and every 64th after it; the fast
// paths never do. A strictly descending slice is one run of n - 1 comparisons.
TEST_F(SortMachineTest, TheComparerChecksTheTimeEverySixtyFourComparisons) {
    struct Case {
        bool tuples;
        size_t n;
        uint64_t reads;
    };
    const Case cases[] = {{true, 63, 0}, {true, 64, 1}, {true, 200, 3}, {true, 1000, 15}, {false, 1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<Value> items;
        for (size_t i = 0; i < c.n; ++i) {
            const Value k = Value::integer(static_cast<int64_t>(c.n - i));
            items.push_back(c.tuples ? heap_.allocate_value(Tuple(std::span<const Value>(&k, 1))) : k);
        }
        ResourceTracker& tracker = heap_.tracker();
        tracker.limits.max_feed_duration = Duration::from_micros(3'600'000'000);
        tracker.set_clock_source(&counting_clock);
        tracker.start_clock();
        clock_reads = 0;
        EXPECT_FALSE(sort_values(*vm_, items, std::nullopt, false));
        EXPECT_EQ(clock_reads, c.reads);
        tracker.stop_clock();
        tracker.limits.max_feed_duration.reset();
        tracker.set_clock_source(nullptr);
        for (size_t i = 0; i < c.n; ++i) {
            const Value first = c.tuples ? items[i].entry()->data<Tuple>().items()[0] : items[i];
            EXPECT_EQ(first.as_int(), static_cast<int64_t>(i + 1));
            heap_.release(items[i]);
        }
    }
}

}  // namespace
}  // namespace orvik
