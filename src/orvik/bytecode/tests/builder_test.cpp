#include "orvik/bytecode/builder.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

void emit_ok(CodeBuilder& b, Opcode op, const Operand& operand = Operand::none()) {
    auto r = b.emit(op, operand);
    ASSERT_TRUE(r.has_value()) << r.error().message;
}

void emit_nops(CodeBuilder& b, int n) {
    for (int i = 0; i < n; ++i) emit_ok(b, Opcode::Nop);
}

TEST(CodeBuilder, DeadCodeIsDroppedUntilALabelRevivesIt) {
    CodeBuilder b;
    emit_ok(b, Opcode::LoadTrue);
    emit_ok(b, Opcode::LoadNone);
    auto label = b.emit_jump(Opcode::JumpIfFalse);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->depth, 1);  // the tested value is gone on the jump path
    EXPECT_EQ(b.stack_depth(), 1);
    emit_ok(b, Opcode::ReturnValue);
    EXPECT_TRUE(b.is_dead());
    const auto size = b.bytecode().size();
    emit_ok(b, Opcode::LoadNone);
    emit_ok(b, Opcode::BuildList, Operand::u16(3));
    EXPECT_EQ(b.bytecode().size(), size);
    EXPECT_TRUE(b.is_dead());
    EXPECT_FALSE(b.current_target().has_value());

    // A jump written in dead code is an empty label; patching it changes nothing.
    auto dead = b.emit_jump(Opcode::Jump);
    ASSERT_TRUE(dead.has_value());
    EXPECT_TRUE(dead->empty());
    ASSERT_TRUE(b.patch_jump(*dead).has_value());
    EXPECT_TRUE(b.is_dead());

    ASSERT_TRUE(b.patch_jump(*label).has_value());
    EXPECT_EQ(b.stack_depth(), 1);
    EXPECT_EQ(b.current_target(), b.position());
    // JumpIfFalse at offset 2 lands at the end: displacement = 6 - (2 + 3).
    EXPECT_EQ(b.bytecode(), (std::vector<uint8_t>{6, 5, 90, 1, 0, 101}));
}

TEST(CodeBuilder, EveryUnconditionalExitKillsTheCode) {
    struct Case {
        Opcode op;
        Operand operand;
    };
    for (const Case& c : std::vector<Case>{{Opcode::Jump, Operand::offset(0)},
                                           {Opcode::Raise, Operand::none()},
                                           {Opcode::Reraise, Operand::none()},
                                           {Opcode::ReturnValue, Operand::none()},
                                           {Opcode::RaiseUnboundLocal, Operand::u16(1)},
                                           {Opcode::AssertFailed, Operand::u8(0)}}) {
        CodeBuilder b;
        emit_ok(b, Opcode::LoadNone);
        emit_ok(b, Opcode::LoadNone);
        emit_ok(b, Opcode::LoadNone);
        emit_ok(b, c.op, c.operand);
        EXPECT_TRUE(b.is_dead()) << opcode_name(c.op);
    }
    CodeBuilder live;
    emit_ok(live, Opcode::LoadNone);
    emit_ok(live, Opcode::JumpIfTrue, Operand::offset(0));
    EXPECT_FALSE(live.is_dead());
}

TEST(CodeBuilder, ForwardJumpReachesExactly32767Bytes) {
    for (int extra : {0, 1}) {
        CodeBuilder b;
        emit_ok(b, Opcode::LoadTrue);
        b.set_location(CodeRange{3, 40, 50});
        auto label = b.emit_jump(Opcode::JumpIfFalse);
        ASSERT_TRUE(label.has_value());
        b.set_location(CodeRange{3, 60, 70});
        emit_nops(b, 32767 + extra);
        auto patched = b.patch_jump(*label);
        if (extra == 0) {
            ASSERT_TRUE(patched.has_value());
            EXPECT_EQ(b.bytecode()[2], 0xFF);
            EXPECT_EQ(b.bytecode()[3], 0x7F);
        } else {
            ASSERT_FALSE(patched.has_value());
            EXPECT_EQ(patched.error().message, "function too large: jump offset exceeds i16 range");
            EXPECT_EQ(patched.error().exc_type, ExcType::SyntaxError);
            // The error points at the jump, not at where the patch happened.
            EXPECT_EQ(patched.error().position, (CodeRange{3, 40, 50}));
        }
    }
}

TEST(CodeBuilder, BackwardJumpReachesExactly32768Bytes) {
    for (int extra : {0, 1}) {
        CodeBuilder b;
        const auto start = b.current_target();
        emit_nops(b, 32765 + extra);
        auto r = b.emit_jump_to(start);
        if (extra == 0) {
            ASSERT_TRUE(r.has_value());
            const auto ins = decode_instruction(b.bytecode(), 32765);
            ASSERT_TRUE(ins.has_value());
            EXPECT_EQ(ins->op, Opcode::Jump);
            EXPECT_EQ(ins->operand.as_offset(), -32768);
            EXPECT_TRUE(b.is_dead());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message, "function too large: jump offset exceeds i16 range");
        }
    }
}

TEST(CodeBuilder, StackDepthLimits) {
    CodeBuilder b;
    emit_ok(b, Opcode::Pop);  // at depth 0 the depth stays 0
    EXPECT_EQ(b.stack_depth(), 0);
    for (int i = 0; i < 65535; ++i) emit_ok(b, Opcode::LoadNone);
    EXPECT_EQ(b.stack_depth(), 65535);
    EXPECT_EQ(b.max_stack(), 65535u);
    auto r = b.emit(Opcode::LoadNone);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "function too large: required stack exceeds u16::MAX");
    EXPECT_EQ(r.error().position, CodeRange{});

    CodeBuilder empty;
    auto iter = empty.emit_jump(Opcode::ForIter);  // ForIter's exit pops the iterator
    ASSERT_FALSE(iter.has_value());
    EXPECT_EQ(iter.error().message, "function too large: required stack exceeds u16::MAX");
}

TEST(CodeBuilder, MaxStackFollowsTheDeepestPoint) {
    CodeBuilder b;
    emit_ok(b, Opcode::LoadNone);
    emit_ok(b, Opcode::UnpackSequence, Operand::u8(5));
    emit_ok(b, Opcode::BuildTuple, Operand::u16(5));
    emit_ok(b, Opcode::Pop);
    EXPECT_EQ(b.max_stack(), 5u);
    emit_ok(b, Opcode::ReturnValue);
    b.enter_region(9);
    EXPECT_EQ(b.max_stack(), 9u);
    EXPECT_EQ(std::move(b).build().max_stack, 9u);
}

TEST(CodeBuilder, The65536thConstantIsTheLast) {
    CodeBuilder b;
    for (uint32_t i = 0; i < 65535; ++i) ASSERT_EQ(b.add_const(Value::integer(7)), i);
    // Equal values are not shared.
    EXPECT_EQ(b.add_const(Value::integer(7)), 65535);
    b.set_location(CodeRange{2, 5, 6});
    auto r = b.add_const(Value::none());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "function has too many constants; maximum is 65536 per function");
    EXPECT_EQ(r.error().position, (CodeRange{2, 5, 6}));
    EXPECT_EQ(std::move(b).build().constants.size(), 65536u);
}

TEST(CodeBuilder, LoadLocalPicksTheShortestForm) {
    struct Case {
        uint16_t slot;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : std::vector<Case>{{0, {9}},
                                           {3, {12}},
                                           {4, {13, 4}},
                                           {255, {13, 255}},
                                           {256, {14, 0, 1}},
                                           {65535, {14, 255, 255}}}) {
        CodeBuilder b;
        ASSERT_TRUE(b.emit_load_local(c.slot).has_value());
        EXPECT_EQ(b.bytecode(), c.bytes) << c.slot;
        EXPECT_EQ(b.stack_depth(), 1);
    }
}

TEST(CodeBuilder, TooManyKeywordNames) {
    CodeBuilder b;
    for (int i = 0; i < 300; ++i) emit_ok(b, Opcode::LoadNone);
    ASSERT_TRUE(b.emit(Opcode::CallFunctionKw,
                       Operand::call_kw(0, std::vector<uint16_t>(255, 7)))
                    .has_value());
    auto r = b.emit(Opcode::CallFunctionKw, Operand::call_kw(0, std::vector<uint16_t>(256, 7)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "call has too many keyword arguments; maximum is 255 per call");
}

TEST(CodeBuilder, LocationEntriesOnlyOnChange) {
    CodeBuilder b;
    emit_ok(b, Opcode::LoadNone);  // no location set: no entry
    b.set_location(CodeRange{1, 0, 10});
    emit_ok(b, Opcode::LoadNone);
    emit_ok(b, Opcode::Pop);
    b.set_location(CodeRange{1, 0, 10});
    emit_ok(b, Opcode::LoadTrue);
    b.set_location(CodeRange{1, 2, 4});
    emit_ok(b, Opcode::Pop);
    b.set_location(CodeRange{2, 2, 4});
    emit_ok(b, Opcode::ReturnValue);
    b.set_location(CodeRange{2, 9, 9});
    emit_ok(b, Opcode::LoadNone);  // dead: no entry
    EXPECT_EQ(b.locations(),
              (std::vector<LocationEntry>{{1, CodeRange{1, 0, 10}, std::nullopt},
                                          {4, CodeRange{1, 2, 4}, std::nullopt},
                                          {5, CodeRange{2, 2, 4}, std::nullopt}}));
}

TEST(CodeBuilder, NamesFirstRecordWinsAndGapsBecomeZero) {
    CodeBuilder b;
    b.record_name(7, 300);
    b.record_name(7, 301);
    b.record_name(2, 130);
    ASSERT_EQ(b.names().size(), 8u);
    EXPECT_FALSE(b.names()[0].has_value());
    const Code code = std::move(b).build();
    EXPECT_EQ(code.names, (std::vector<uint32_t>{0, 0, 130, 0, 0, 0, 0, 300}));
}

TEST(CodeBuilder, RegionsBecomeExceptionEntriesInOrder) {
    CodeBuilder b;
    // Opened and never left: exactly one entry.
    Region whole = Region::open_at(b.position(), 0, 0);
    emit_nops(b, 4);
    ASSERT_TRUE(b.finish_region(whole, b.position(), 40, ExceptionKind::Cleanup).has_value());
    EXPECT_FALSE(whole.is_open());

    // Left twice (break-like exits), resumed, then finished: three ranges, empty ones skipped.
    Region r = Region::open_at(b.position(), 2, 1);  // 4
    emit_nops(b, 2);
    r.close(b.position());  // [4, 6)
    emit_nops(b, 3);
    r.resume(b.position());  // 9
    r.close(b.position());   // empty: dropped
    r.resume(b.position());
    emit_nops(b, 1);
    r.close(b.position());  // [9, 10)
    emit_nops(b, 1);
    r.resume(b.position());  // 11
    emit_nops(b, 2);
    ASSERT_TRUE(b.finish_region(r, b.position(), 50, ExceptionKind::Consuming).has_value());

    // Not open and never had a range: nothing.
    Region nothing;
    ASSERT_TRUE(b.finish_region(nothing, b.position(), 60, ExceptionKind::Cleanup).has_value());
    // Open, but its start equals the end: nothing.
    Region at_end = Region::open_at(b.position(), 0, 0);
    ASSERT_TRUE(b.finish_region(at_end, b.position(), 60, ExceptionKind::Cleanup).has_value());

    EXPECT_EQ(b.exception_table(),
              (std::vector<ExceptionEntry>{{0, 4, 40, 0, 0, ExceptionKind::Cleanup},
                                           {4, 6, 50, 2, 1, ExceptionKind::Consuming},
                                           {9, 10, 50, 2, 1, ExceptionKind::Consuming},
                                           {11, 13, 50, 2, 1, ExceptionKind::Consuming}}));
}

TEST(CodeBuilder, ExceptionEntryOffsetsMustFit32Bits) {
    CodeBuilder b;
    b.set_location(CodeRange{1, 2, 3});
    auto r = b.add_exception_entry(0, uint64_t{1} << 32, 0, 0, 0, ExceptionKind::Cleanup);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "function bytecode too large; maximum is 4294967296 bytes");
    EXPECT_EQ(r.error().position, (CodeRange{1, 2, 3}));
}

TEST(CodeBuilder, PendingJumpRows) {
    std::vector<std::vector<Label>> lists;
    CodeBuilder::add_pending_jump(lists, 2, Label{true, 5, {}, 1});
    CodeBuilder::add_pending_jump(lists, 0, Label{true, 9, {}, 0});
    CodeBuilder::add_pending_jump(lists, 2, Label{true, 12, {}, 1});
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].size(), 1u);
    EXPECT_TRUE(lists[1].empty());
    ASSERT_EQ(lists[2].size(), 2u);
    EXPECT_EQ(lists[2][1].offset, 12u);
}

TEST(CodeBuilderDeathTest, CompilerDefectsAreFatal) {
    EXPECT_EXIT(
        {
            CodeBuilder b;
            b.enter_region(2);
        },
        ::testing::ExitedWithCode(101),
        "enter_region: cannot start new code region at depth 2 while currently at live depth 0");
    EXPECT_EXIT(
        {
            Region r = Region::open_at(0, 0, 0);
            r.resume(3);
        },
        ::testing::ExitedWithCode(101), "Region::resume on a region that is already open");
    EXPECT_EXIT(
        {
            CodeBuilder b;
            (void)b.emit_jump_to(std::nullopt);
        },
        ::testing::ExitedWithCode(101),
        "internal error: entered unreachable code: emit_jump_to: cannot jump from live code to "
        "dead code");
}

}  // namespace
}  // namespace orvik
