#include "orvik_platform/stack_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "orvik_platform/thread.h"

namespace {

using orvik::platform::grow_stack_if_needed;

// Each level keeps a little of its own stack busy, so the recursion really is deep.
uint64_t depth_sum(uint32_t n) {
    if (n == 0) return 0;
    volatile char pad[32] = {};
    pad[n % 32] = static_cast<char>(n);
    return grow_stack_if_needed([&] { return depth_sum(n - 1); }) + pad[n % 32] * 0 + 1;
}

uint32_t million_deep(void*) { return depth_sum(1'000'000) == 1'000'000 ? 1 : 0; }

TEST(StackGuard, MillionDeepRecursionOnA16MiBThread) {
    auto result = orvik::platform::run_on_thread("deep", 16u << 20, million_deep, nullptr);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, 1u);
}

uint32_t shallow(void*) {
    // No growth needed: the call runs in place, on this thread's own stack.
    const auto& bounds = orvik::platform::current_stack_bounds();
    uintptr_t inside = grow_stack_if_needed([] { return orvik::platform::current_stack_pointer(); });
    return inside >= bounds.low && inside < bounds.high ? 1 : 0;
}

TEST(StackGuard, ShallowCallsStayOnTheThreadStack) {
    auto result = orvik::platform::run_on_thread("shallow", 1u << 20, shallow, nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 1u);
}

// Recurses until the guard has moved to a segment, then throws there.
int throw_when_deep(int n, uintptr_t start) {
    uintptr_t here = orvik::platform::current_stack_pointer();
    if (here > start || start - here > (2u << 20)) throw std::runtime_error("deep " + std::to_string(n));
    return grow_stack_if_needed([&] { return throw_when_deep(n + 1, start); });
}

uint32_t exception_crosses_back(void*) {
    try {
        throw_when_deep(0, orvik::platform::current_stack_pointer());
    } catch (const std::runtime_error& e) {
        return std::string(e.what()).starts_with("deep ") ? 1 : 0;
    }
    return 0;
}

TEST(StackGuard, ExceptionOnASegmentIsRethrownOnTheCaller) {
    auto result = orvik::platform::run_on_thread("throw", 1u << 20, exception_crosses_back, nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 1u);
}

}  // namespace
