#include "orvik/errors/run_error.h"

#include <gtest/gtest.h>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

Duration ns(uint64_t n) { return Duration::from_nanos(n); }

TEST(RunError, ResourceErrorTexts) {
    struct Case {
        ResourceError error;
        std::string text;
        ExcType type;
        bool catchable;
    };
    const std::vector<Case> cases = {
        {{ResourceError::Time{ns(10'000'000), ns(10'500'000), TimeLimitKind::Feed}},
         "feed time limit exceeded: 10.5ms > 10ms", ExcType::TimeoutError, false},
        {{ResourceError::Time{ns(1'000'000'000), ns(1'500'000'000), TimeLimitKind::Turn}},
         "turn time limit exceeded: 1.5s > 1s", ExcType::TimeoutError, false},
        {{ResourceError::Memory{1048576, 1048577}},
         "memory limit exceeded: 1048577 bytes > 1048576 bytes", ExcType::MemoryError, false},
        {{ResourceError::Recursion{}}, "maximum recursion depth exceeded", ExcType::RecursionError,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resource_error_text(c.error), c.text);
        RunError e = resource_error_into_exception(c.error);
        EXPECT_EQ(e.exc_type(), c.type);
        EXPECT_EQ(e.is_catchable(), c.catchable);
        EXPECT_FALSE(e.is_internal());
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(e.raise().frame, nullptr);
    }
}

TEST(RunError, DurationTexts) {
    struct Case {
        Duration d;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {ns(1'500'000'000), "1.5s"},
             {ns(250'000'000), "250ms"},
             {ns(12'500), "12.5\u00b5s"},
             {ns(800), "800ns"},
             {ns(0), "0ns"},
             {ns(1'000'000'001), "1.000000001s"},
             {ns(999'999), "999.999\u00b5s"},
             {Duration{90, 0}, "90s"},
             {ns(1'020'000), "1.02ms"},
         }) {
        EXPECT_EQ(duration_text(c.d), c.text);
    }
}

// A traceback as deep as a loaded snapshot may hold: gathered, copied and freed entry by entry
// (a recursive free would run out of stack long before a million entries).
TEST(RunError, AMillionEntryTracebackIsCopiedAndFreedWithoutRecursion) {
    constexpr uint32_t kDepth = 1'000'000;
    {
        RunError e = RunError::exc(ExcType::RecursionError, "deep");
        for (uint32_t i = 0; i < kDepth; ++i) e.raise().append_frame(RawStackFrame{CodeRange{1, i, i + 1}, StringId(200), false, {}});
        ASSERT_EQ(e.raise().frame_count(), kDepth);
        RunError copy = e.copy();
        EXPECT_EQ(copy.raise().frame_count(), kDepth);
        const RawStackFrame* last = copy.raise().frame.get();
        while (last->parent) last = last->parent.get();
        EXPECT_EQ(last->position, (CodeRange{1, kDepth - 1, kDepth}));
    }
    // A chain held from a frame by value, and one moved into another frame's parent link.
    RawStackFrame head{CodeRange{1, 0, 1}, std::nullopt, false, {}};
    RawStackFrame* tail = &head;
    for (uint32_t i = 1; i < kDepth; ++i) {
        tail->parent = std::make_unique<RawStackFrame>(RawStackFrame{CodeRange{1, i, i + 1}, std::nullopt, false, {}});
        tail = tail->parent.get();
    }
    RawStackFrame outer{std::nullopt, std::nullopt, false, {}};
    outer.parent = std::make_unique<RawStackFrame>(head.deep_copy());
    head.parent.reset();
    EXPECT_EQ(outer.parent->parent->position, (CodeRange{1, 1, 2}));
}

// A run that recurses to a recursion limit of 400,000 frames and raises at the bottom gathers a
// traceback of that depth; it is dropped when a handler catches the error (or, uncaught, when
// the run's error is released). Freed entry by entry, under the sanitizers' larger frames too:
// a recursive free of this chain would overflow the thread's stack.
TEST(RunError, ATracebackAsDeepAsTheRecursionLimitIsReleased) {
    TrackerLimits limits;
    limits.max_recursion_depth = 400'000;
    const std::string down = "def down(n):\n    if n == 0:\n        raise ValueError('bottom')\n    down(n - 1)\n";
    struct Case {
        std::string source;
        std::string printed;
        std::optional<std::string> uncaught;
    } cases[] = {
        {down + "try:\n    down(399_990)\nexcept ValueError as e:\n    print('caught', e)\nprint('after')",
         "caught bottom\nafter\n", std::nullopt},
        {"def f():\n    f()\ntry:\n    f()\nexcept RecursionError as e:\n    print(e)\nprint('after')",
         "maximum recursion depth exceeded\nafter\n", std::nullopt},
        {down + "down(399_990)", "", "ValueError: bottom"},
    };
    for (const Case& c : cases) {
        const testing::ProgramRun run = testing::run_program(c.source, [](VM&, Value) {}, limits);
        EXPECT_FALSE(run.failure) << c.source << ": " << run.failure.value_or("");
        EXPECT_EQ(run.printed, c.printed) << c.source;
        EXPECT_EQ(run.uncaught, c.uncaught) << c.source;
    }
}

TEST(RunError, TracebackEntriesAndCopies) {
    RunError e = RunError::exc(ExcType::KeyError, "k");
    EXPECT_EQ(e.raise().frame_count(), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        e.raise().append_frame(RawStackFrame{CodeRange{1, i, i + 1}, StringId(200 + i), false, {}});
    }
    ASSERT_EQ(e.raise().frame_count(), 3u);
    // The first entry is the raise frame; later ones follow outward.
    EXPECT_EQ(e.raise().frame->frame_name, StringId(200));
    EXPECT_EQ(e.raise().frame->parent->parent->frame_name, StringId(202));

    RunError copy = e.copy();
    EXPECT_EQ(copy.exc_type(), ExcType::KeyError);
    EXPECT_EQ(copy.message(), "k");
    ASSERT_EQ(copy.raise().frame_count(), 3u);
    EXPECT_NE(copy.raise().frame.get(), e.raise().frame.get());
    EXPECT_EQ(copy.raise().frame->parent->position, (CodeRange{1, 1, 2}));

    RunError internal = RunError::internal("boom");
    EXPECT_TRUE(internal.is_internal());
    EXPECT_FALSE(internal.is_catchable());
    EXPECT_EQ(internal.copy().internal_message(), "boom");
    EXPECT_FALSE(RunError::uncatchable(ExcType::TimeoutError, "t").is_catchable());
    EXPECT_FALSE(RunError::exc(ExcType::ValueError).message().has_value());
}

TEST(RunError, CopySizesOfTheirParts) {
    // Traceback entries count 32 bytes each, the first one included.
    RawStackFrame one{CodeRange{1, 0, 1}, std::nullopt, false, {}};
    EXPECT_EQ(one.chain_size(), 32u);
    RunError e = RunError::exc(ExcType::ValueError, "message");  // 7 bytes
    EXPECT_EQ(e.copy_size(), 7u);
    for (uint32_t i = 0; i < 3; ++i) e.raise().append_frame(RawStackFrame{CodeRange{1, i, i + 1}, std::nullopt, false, {}});
    EXPECT_EQ(e.raise().frame->chain_size(), 96u);
    EXPECT_EQ(e.raise().frame->parent->chain_size(), 64u);
    EXPECT_EQ(e.copy_size(), 7u + 96u);
    e.raise().snippet_frame = std::make_unique<types::StackFrame>();
    e.raise().snippet_frame->filename = "<string>";
    e.raise().snippet_frame->preview_line = std::make_shared<const std::string>("x = (");
    EXPECT_EQ(e.copy_size(), 7u + 96u + 88u + 8u + 5u);

    RunError unicode = RunError::exc(ExcType::UnicodeDecodeError, "bad");
    types::UnicodeErrorData u;
    u.encoding = "utf-8";
    u.object = "\xff";
    u.reason = "invalid start byte";
    unicode.raise().exc.data = std::make_unique<ExcData>(u);
    EXPECT_EQ(unicode.copy_size(), 3u + 96u + 5u + 1u + 18u);
    RunError json = RunError::exc(ExcType::JsonDecodeError, std::nullopt);
    types::JsonErrorData j;
    j.msg = "Expecting value";
    j.doc = "[";
    json.raise().exc.data = std::make_unique<ExcData>(j);
    EXPECT_EQ(json.copy_size(), 72u + 15u + 1u);
    EXPECT_EQ(RunError::internal("boom").copy_size(), 4u);
}

}  // namespace
}  // namespace orvik
