#include "orvik_platform/panic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace {

using orvik::platform::set_panic_frame_sink;

void sink_to_stderr(std::string_view text) noexcept {
    std::string line = "SINK[" + std::string(text) + "]";
    (void)!::write(2, line.data(), line.size());
}

TEST(PanicDeathTest, ExitsWith101AndNamesTheThread) {
    EXPECT_EXIT(
        {
            orvik::platform::set_panic_thread_name("orvik-worker");
            orvik::platform::panic("boom");
        },
        ::testing::ExitedWithCode(101), "thread 'orvik-worker' panicked at .*panic_test.cpp:[0-9]+:[0-9]+:\nboom");
}

TEST(PanicDeathTest, SinkReceivesWorkerPanickedText) {
    EXPECT_EXIT(
        {
            set_panic_frame_sink(sink_to_stderr);
            orvik::platform::panic("the message");
        },
        ::testing::ExitedWithCode(101),
        "SINK\\[worker panicked: panicked at src/orvik_platform/tests/panic_test.cpp:[0-9]+:[0-9]+:\nthe message\\]");
}

TEST(PanicDeathTest, AssertAndUnreachableTexts) {
    EXPECT_EXIT(ORVIK_ASSERT(1 + 1 == 3), ::testing::ExitedWithCode(101),
                "assertion failed: 1 \\+ 1 == 3");
    EXPECT_EXIT(ORVIK_UNREACHABLE("state {}", 7), ::testing::ExitedWithCode(101),
                "internal error: entered unreachable code: state 7");
    EXPECT_EXIT(ORVIK_ASSERT_MSG(false, "value {} <= {}", 3, 2), ::testing::ExitedWithCode(101),
                "value 3 <= 2");
}

void panicking_sink(std::string_view) noexcept { orvik::platform::panic("again"); }

TEST(PanicDeathTest, PanicInsideThePanicPathExitsSilently) {
    EXPECT_EXIT(
        {
            set_panic_frame_sink(panicking_sink);
            orvik::platform::panic("first");
        },
        ::testing::ExitedWithCode(101), "^$");
}

TEST(PanicDeathTest, EscapedExceptionBecomesAPanic) {
    EXPECT_EXIT(
        {
            orvik::platform::install_terminate_handler();
            std::terminate();
        },
        ::testing::ExitedWithCode(101), "std::terminate called");
}

}  // namespace
