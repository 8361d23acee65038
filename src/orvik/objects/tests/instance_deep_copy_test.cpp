// The memory estimate of an instance's deep copy: before any attribute is copied, the bytes in
// use plus 32 for each attribute are compared with the memory limit, once. The memory in use is
// held still by a fake meter, so the limit alone decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace {

// What `source` prints under a memory limit, and the exception that ended it ("" when none); the
// heap is empty afterwards.
std::pair<std::string, std::string> run_under_limit(std::string_view source, uint64_t limit) {
    TrackerLimits limits;
    limits.max_memory = limit;
    Heap heap{ResourceTracker(limits)};
    const Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    std::expected<Code, std::string> code = testing::compile_source(source, interns, names);
    EXPECT_TRUE(code) << code.error();
    std::pair<std::string, std::string> out;
    {
        VM vm(std::vector<Value>(names.size(), Value::undefined()), *code, names, interns, heap);
        vm.print = types::PrintSink::collect(out.first);
        FrameExit exit = run_dispatch_loop(vm);
        if (auto* error = std::get_if<frame_exit::Error>(&exit)) out.second = testing::uncaught_text(error->error);
        else release_frame_exit(std::move(exit), heap);
    }
    heap.release(empty_tuple);
    heap.release_run_caches();
    heap.collect_garbage();
    EXPECT_EQ(heap.live_count(), 0u);
    return out;
}

// An instance of 1,000 attributes whose first attribute announces its copy.
constexpr std::string_view kWideCopy = R"(import copy
class Loud:
    def __deepcopy__(self, memo):
        print('an attribute was copied')
        return self
class C:
    pass
c = C()
c.first = Loud()
for i in range(999):
    setattr(c, 'a%d' % i, [i])
print('built')
twin = copy.deepcopy(c)
print('copied', twin is not c, twin.a5 == [5], twin.a5 is not c.a5, twin.first is c.first)
)";

TEST(InstanceDeepCopy, TheMemoryEstimateRefusesTheCopyBeforeAnyAttributeIsCopied) {
    const std::string refused = "MemoryError: memory limit exceeded: ";
    struct Case {
        uint64_t in_use;
        uint64_t limit;
        std::string printed;
        // The start of the exception that ended the run ("" for none).
        std::string uncaught;
    };
    const Case cases[] = {
        // 32 bytes for each of the 1,000 attributes: one byte less refuses the copy before its
        // first attribute; exactly that lets the walk start (a later allocation of the copy then
        // meets the same tight limit).
        {0, 31'999, "built\n", refused + "32000 bytes > 31999 bytes"},
        {0, 32'000, "built\nan attribute was copied\n", refused},
        // The bytes in use count with the estimate.
        {5'000, 36'999, "built\n", refused + "37000 bytes > 36999 bytes"},
        {5'000, 37'000, "built\nan attribute was copied\n", refused},
        // Room for the whole copy.
        {5'000, 1'000'000, "built\nan attribute was copied\ncopied True True True True\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        testing::FakeMemoryMeter meter;
        testing::FakeMemoryMeter::in_use = c.in_use;
        const auto [printed, uncaught] = run_under_limit(kWideCopy, c.limit);
        EXPECT_EQ(printed, c.printed);
        if (c.uncaught.empty()) {
            EXPECT_EQ(uncaught, "");
        } else {
            EXPECT_TRUE(uncaught.starts_with(c.uncaught)) << uncaught;
        }
    }
}

}  // namespace
}  // namespace orvik
