#include "orvik_platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>

namespace {

struct Seen {
    size_t stack_size;
    char name[16];
};

uint32_t probe(void* arg) {
    auto* seen = static_cast<Seen*>(arg);
    const auto& bounds = orvik::platform::current_stack_bounds();
    seen->stack_size = bounds.high - bounds.low;
    pthread_getname_np(pthread_self(), seen->name, sizeof seen->name);
    uintptr_t sp = orvik::platform::current_stack_pointer();
    EXPECT_GT(sp, bounds.low);
    EXPECT_LT(sp, bounds.high);
    return 42;
}

TEST(Thread, RunsWithTheRequestedStackAndName) {
    Seen seen{};
    auto result = orvik::platform::run_on_thread("orvik-worker", 16u << 20, probe, &seen);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42u);
    EXPECT_GE(seen.stack_size, 16u << 20);
    EXPECT_STREQ(seen.name, "orvik-worker");
}

}  // namespace
