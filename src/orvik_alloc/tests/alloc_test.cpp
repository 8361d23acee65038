#include "orvik_alloc/alloc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// A heap failure must reach our failure path, not the sanitizer's report.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace orvik::alloc {
namespace {

constexpr uint64_t MiB = 1024 * 1024;

// The optimiser may drop a new-expression whose memory is never used, and with it the count the
// test reads: the pointer is handed to code it cannot see through.
template <typename T>
T* used(T* p) {
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

TEST(Limit, Arithmetic) {
    struct Case {
        uint64_t baseline;
        std::optional<uint64_t> max;
        bool type_check;
        uint64_t limit;
    };
    const Case cases[] = {
        {1000, std::nullopt, false, NO_LIMIT},
        {1000, std::nullopt, true, NO_LIMIT},
        {1000, 0, false, 1000 + 4 * MiB},
        {1000, 0, true, 1000 + 32 * MiB},
        {0, 128 * MiB, false, 132 * MiB},
        {5, NO_LIMIT - 10, false, NO_LIMIT},  // near 2^64: saturates rather than wraps
        {NO_LIMIT - 1, 0, false, NO_LIMIT},
        {1, NO_LIMIT - 4 * MiB - 1, false, NO_LIMIT},
        {0, NO_LIMIT - 4 * MiB, false, NO_LIMIT},
        {0, NO_LIMIT - 4 * MiB - 1, false, NO_LIMIT - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limit_for(c.baseline, SessionLimits{c.max, c.type_check}), c.limit)
            << c.baseline << " " << c.max.value_or(0) << " " << c.type_check;
}

TEST(GlobalNew, CountsTheRequestedSizeOfEveryForm) {
    struct alignas(64) Wide {
        char bytes[100];
    };
    const uint64_t before = allocated_bytes();

    char* plain = used(new char[1000]);
    EXPECT_EQ(allocated_bytes() - before, 1000u);
    auto* one = used(new std::string);  // 32 bytes, deleted below without a size
    EXPECT_EQ(allocated_bytes() - before, 1000u + sizeof(std::string));
    void* nothrow = ::operator new(7, std::nothrow);
    Wide* wide = used(new Wide);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    void* page = ::operator new (10, std::align_val_t{4096});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
    void* page_nothrow = ::operator new[](3, std::align_val_t{256}, std::nothrow);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page_nothrow) % 256, 0u);
    void* empty = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(allocated_bytes() - before,
              1000u + sizeof(std::string) + 7 + sizeof(Wide) + 10 + 3 + 0);

    std::memset(plain, 1, 1000);
    std::memset(page, 2, 10);
    delete[] plain;
    ::operator delete(static_cast<void*>(one));  // unsized: the header knows
    ::operator delete(nothrow, std::nothrow);
    delete wide;
    ::operator delete (page, std::align_val_t{4096});
    ::operator delete[](page_nothrow, std::align_val_t{256}, std::nothrow);
    ::operator delete (empty, std::size_t{0});
    EXPECT_EQ(allocated_bytes(), before);
}

TEST(SizedFunctions, AllocReallocDealloc) {
    const uint64_t before = allocated_bytes();
    auto* p = static_cast<uint8_t*>(alloc(100, 8));
    std::memset(p, 7, 100);
    p = static_cast<uint8_t*>(realloc(p, 8, 100, 300));
    EXPECT_EQ(p[99], 7);
    EXPECT_EQ(allocated_bytes() - before, 300u);
    p = static_cast<uint8_t*>(realloc(p, 8, 300, 50));
    EXPECT_EQ(allocated_bytes() - before, 50u);
    dealloc(p, 50, 8);

    auto* z = static_cast<uint8_t*>(alloc_zeroed(128, 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % 128, 0u);
    EXPECT_EQ(std::count(z, z + 128, 0), 128);
    z[0] = 9;
    z = static_cast<uint8_t*>(realloc(z, 128, 128, 4000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % 128, 0u);
    EXPECT_EQ(z[0], 9);
    EXPECT_EQ(allocated_bytes() - before, 4000u);
    dealloc(z, 4000, 128);
    EXPECT_EQ(allocated_bytes(), before);
}

TEST(GlobalNew, OtherThreadsPublishTheirCountsWhenTheyEnd) {
    const uint64_t before = allocated_bytes();
    char* made = nullptr;
    // A thread whose only allocation stays below the batch: published at its end.
    std::thread([&made] { made = used(new char[1000]); }).join();
    EXPECT_EQ(allocated_bytes() - before, 1000u);
    // A thread that frees what this one counted.
    std::thread([made] { delete[] made; }).join();
    EXPECT_EQ(allocated_bytes(), before);
    // Large allocations are published at once, seen by other threads while they live.
    std::atomic<bool> done{false};
    std::atomic<bool> made_big{false};
    std::thread holder([&] {
        std::unique_ptr<char[]> big(used(new char[3 * 65536]));
        made_big = true;
        while (!done) std::this_thread::yield();
    });
    while (!made_big) std::this_thread::yield();
    EXPECT_GE(allocated_bytes() - before, 3u * 65536);
    done = true;
    holder.join();
    EXPECT_EQ(allocated_bytes(), before);
}

TEST(GlobalNew, AThreadThatHasCountedNothingSeesThePublishedCount) {
    delete[] used(new char[2 * detail::PUBLISH_BATCH]);  // publishes what this thread has pending
    const uint64_t published = allocated_bytes();
    ASSERT_GT(published, 0u);
    uint64_t seen = 0;
    // The first thing the thread does is read the count (what the memory checks and the limit's
    // update read): nothing of its own is pending yet.
    std::thread([&] {
        seen = allocated_bytes();
    }).join();
    EXPECT_EQ(seen, published);
}

// Each death test runs in a child process, so the limits it sets go with it.

TEST(LimitDeathTest, ExactlyTheLimitPassesOneByteMoreExits65) {
    EXPECT_EXIT(
        {
            ASSERT_TRUE(update_memory_limit(SessionLimits{0, false}).has_value());
            // The headroom above the idle count is what may be allocated.
            void* all = alloc(memory_limit() - allocated_bytes(), 8);
            ASSERT_EQ(allocated_bytes(), memory_limit());
            static_cast<uint8_t*>(all)[0] = 1;
            const char passed[] = "the exact limit passed\n";
            ASSERT_GT(::write(2, passed, sizeof passed - 1), 0);
            alloc(1, 8);
        },
        ::testing::ExitedWithCode(65),
        "^the exact limit passed\norvik worker: allocation of 1 bytes exceeds the memory limit\n$");
}

TEST(LimitDeathTest, OperatorNewIsRefusedToo) {
    EXPECT_EXIT(
        {
            ASSERT_TRUE(update_memory_limit(SessionLimits{0, false}).has_value());
            std::vector<char> big(5 * MiB);
            used(big.data());
        },
        ::testing::ExitedWithCode(65),
        "^orvik worker: allocation of 5242880 bytes exceeds the "
        "memory limit\n$");
}

TEST(LimitDeathTest, AnExemptionCountsButDoesNotRefuseUntilItCloses) {
    EXPECT_EXIT(
        {
            ASSERT_TRUE(update_memory_limit(SessionLimits{0, false}).has_value());
            const uint64_t before = allocated_bytes();
            {
                LimitExemption outer;
                std::unique_ptr<char[]> over(used(new char[5 * MiB]));
                over[0] = 1;
                {
                    LimitExemption inner;
                }
                // Still exempt while the outer scope is open, and still counted.
                std::unique_ptr<char[]> more(used(new char[MiB]));
                more[0] = 1;
                ASSERT_GE(allocated_bytes(), before + 6 * MiB);
            }
            ASSERT_EQ(allocated_bytes(), before);
            const char passed[] = "the exempt allocations passed\n";
            ASSERT_GT(::write(2, passed, sizeof passed - 1), 0);
            std::vector<char> big(5 * MiB);
            used(big.data());
        },
        ::testing::ExitedWithCode(65),
        "^the exempt allocations passed\norvik worker: allocation of 5242880 bytes exceeds the "
        "memory limit\n$");
}

TEST(LimitDeathTest, TypeCheckingAllowsThirtyTwoMebibytes) {
    EXPECT_EXIT(
        {
            ASSERT_TRUE(update_memory_limit(SessionLimits{0, true}).has_value());
            std::unique_ptr<char[]> fits(used(new char[20 * MiB]));
            fits[0] = 1;
            fits.reset();
            std::unique_ptr<char[]> over(used(new char[33 * MiB]));
        },
        ::testing::ExitedWithCode(65),
        "^orvik worker: allocation of 34603008 bytes exceeds the "
        "memory limit\n$");
}

TEST(LimitDeathTest, ReallocGrowthReportsTheGrowth) {
    EXPECT_EXIT(
        {
            void* p = alloc(1000, 8);
            ASSERT_TRUE(update_memory_limit(SessionLimits{0, false}).has_value());
            realloc(p, 8, 1000, 1000 + 5 * MiB);
        },
        ::testing::ExitedWithCode(65),
        "^orvik worker: allocation of 5242880 bytes exceeds the "
        "memory limit\n$");
}

TEST(LimitDeathTest, HeapFailuresReportTheSize) {
    // (The sanitizer's own warning may come first.)
    EXPECT_EXIT(alloc(uint64_t{1} << 60, 8), ::testing::ExitedWithCode(65),
                "orvik worker: allocation of 1152921504606846976 bytes failed\n$");
    EXPECT_EXIT(
        {
            void* p = alloc(10, 8);
            realloc(p, 8, 10, uint64_t{1} << 60);
        },
        ::testing::ExitedWithCode(65),
        "orvik worker: allocation of 1152921504606846976 bytes failed\n$");
}

TEST(LimitDeathTest, OnlyTheFirstFailureReports) {
    EXPECT_EXIT(
        {
            // Eight threads fail at once: one line, and the process still exits 65.
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (uint64_t i = 1; i <= 8; ++i)
                threads.emplace_back([&go, i] {
                    while (!go.load()) {
                    }
                    allocation_failure_exit(FailureKind::Failed, i);
                });
            go.store(true);
            for (auto& t : threads)
                t.join();
        },
        ::testing::ExitedWithCode(65), "^orvik worker: allocation of [1-8] bytes failed\n$");
}

TEST(Baseline, FollowsTheLowestCountAndMovesOnRequest) {
    EXPECT_EXIT(
        {
            if (memory_baseline() != NO_LIMIT) std::_Exit(10);
            if (memory_in_use() != 0) std::_Exit(11);
            raise_memory_baseline(5);  // nothing while unset
            if (memory_baseline() != NO_LIMIT) std::_Exit(12);
            if (!update_memory_limit(SessionLimits{}).has_value()) std::_Exit(13);
            if (memory_limit() != NO_LIMIT) std::_Exit(14);
            const uint64_t floor = memory_baseline();
            if (floor == NO_LIMIT || floor > allocated_bytes()) std::_Exit(15);
            void* extra = alloc(1000, 8);
            // A higher count does not raise the baseline.
            if (!update_memory_limit(SessionLimits{}).has_value()) std::_Exit(16);
            if (memory_baseline() != floor) std::_Exit(17);
            if (memory_in_use() < 1000) std::_Exit(18);
            raise_memory_baseline(100);
            if (memory_baseline() != floor + 100) std::_Exit(19);
            lower_memory_baseline(floor + 1000);
            if (memory_baseline() != 0) std::_Exit(20);
            raise_memory_baseline(NO_LIMIT);
            if (memory_baseline() != NO_LIMIT) std::_Exit(21);
            dealloc(extra, 1000, 8);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvik::alloc
