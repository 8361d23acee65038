// The frozen helpers: compiled once per run, frames that leave the depth alone, and user
// iterators whose __next__ runs as Python code, so that it may stop the run for the host.
#include <gtest/gtest.h>

#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/compiler/frozen.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/function.h"

namespace orvik {
namespace {

TEST(FrozenHelpers, EachCompilesOnceAndKeepsItsId) {
    Interns interns;
    for (size_t k = 0; k <= static_cast<size_t>(FrozenFunctionKind::BuiltinsForIter); ++k) {
        const auto kind = static_cast<FrozenFunctionKind>(k);
        const uint64_t before = interns.function_count();
        std::expected<FunctionId, RunError> first = compile_frozen(kind, interns);
        ASSERT_TRUE(first) << frozen_function_name(kind);
        EXPECT_EQ(interns.function_count(), before + 1) << frozen_function_name(kind);
        std::expected<FunctionId, RunError> again = compile_frozen(kind, interns);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *first);
        EXPECT_EQ(interns.function_count(), before + 1);
        EXPECT_TRUE(interns.is_frozen(*first));
        const FunctionRecord& record = interns.get_function(*first);
        EXPECT_TRUE(record.cell_var_slots.empty() && record.free_var_slots.empty()) << frozen_function_name(kind);
    }
}

// A name no code binds is asked of the host: inside __next__ that stops the run, which only
// works when __next__ runs as a frame of the machine rather than as a native call.
TEST(FrozenHelpers, AUserNextMayStopTheRunForTheHost) {
    const char* const programs[] = {
        "class It:\n    def __iter__(self): return self\n    def __next__(self): return host_value\n"
        "for v in It():\n    pass\n",
        "class It:\n    def __iter__(self): return self\n    def __next__(self): return host_value\n"
        "print(next(It(), 0))\n",
        "class It:\n    def __iter__(self): return host_value\n"
        "print(iter(It()))\n",
        "class It:\n    def __iter__(self): return host_value\n"
        "print(map(str, It()))\n",
        "class It:\n    def __iter__(self): return host_value\n"
        "print(filter(None, It()))\n",
    };
    for (const char* source : programs) {
        const testing::ProgramRun run = testing::run_program(source);
        EXPECT_EQ(run.failure.value_or(""), "the run asked the host for something") << source;
    }
}

// store(cache, key, value) of a cache miss: a cache of size 0 keeps nothing (every call of the
// wrapper then calls the function); a full bounded cache gives up its least recently used entry.
TEST(FrozenHelpers, StoreKeepsWhatTheCacheSizeAllows) {
    struct Case {
        std::optional<uint64_t> maxsize;
        std::vector<int64_t> keys;
        std::vector<int64_t> kept;
    } cases[] = {
        {0, {1, 2}, {}},
        {1, {1, 2}, {2}},
        {2, {1, 2, 1, 3}, {2, 3}},  // a replaced value keeps its entry's recency
        {std::nullopt, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Heap heap;
        const Value empty_tuple = heap.allocate_value(Tuple{});
        Interns interns;
        NameMap names;
        std::expected<Code, std::string> code = testing::compile_source("pass\n", interns, names);
        ASSERT_TRUE(code);
        {
            VM vm(std::vector<Value>(names.size(), Value::undefined()), *code, names, interns, heap);
            LruCache lru;
            lru.maxsize = c.maxsize;
            const Value cache = heap.allocate_value(std::move(lru));
            for (const int64_t key : c.keys) {
                CallOutcome r = call_vm_builtin(vm, static_cast<uint32_t>(FrozenFunction::Store),
                                                ArgValues::from_vec({clone_value(cache, heap), Value::integer(key), Value::integer(key * 10)}));
                ASSERT_TRUE(r);
                ASSERT_TRUE(std::holds_alternative<Value>(*r));
                EXPECT_TRUE(std::get<Value>(*r).is_none());
            }
            std::vector<int64_t> kept;
            for (const auto& entry : cache.entry()->data<LruCache>().cache.entries) {
                if (entry.removed()) continue;
                kept.push_back(entry.key.as_int());
                EXPECT_EQ(entry.value.as_int(), entry.key.as_int() * 10);
            }
            EXPECT_EQ(kept, c.kept) << "maxsize " << c.maxsize.value_or(999);
            CallOutcome refused = call_vm_builtin(vm, static_cast<uint32_t>(FrozenFunction::Store),
                                                  ArgValues::from_vec({Value::integer(1), Value::integer(2), Value::integer(3)}));
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().message().value_or(""), "store() requires a cache wrapper");
            heap.release(cache);
        }
        heap.release(empty_tuple);
        heap.collect_garbage();
        EXPECT_EQ(heap.live_count(), 0u);
    }
}

}  // namespace
}  // namespace orvik
