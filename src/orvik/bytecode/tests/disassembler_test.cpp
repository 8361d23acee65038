#include "orvik/bytecode/disassembler.h"

#include <gtest/gtest.h>

#include "orvik/bytecode/builder.h"

namespace orvik {
namespace {

TEST(Disassembler, ListsInstructionsTablesAndNames) {
    CodeBuilder b;
    b.set_location(CodeRange{129, 0, 12});
    Region region = Region::open_at(b.position(), 0, 0);
    ASSERT_TRUE(b.emit(Opcode::LoadGlobalCallable, Operand::u16u16(0, 130)).has_value());
    ASSERT_TRUE(b.emit(Opcode::LoadSmallInt, Operand::i8(-5)).has_value());
    ASSERT_TRUE(b.emit(Opcode::LoadNone).has_value());
    ASSERT_TRUE(b.add_const(Value::intern_string(StringId(131))).has_value());
    ASSERT_TRUE(b.add_const(Value::floating(2.5)).has_value());
    ASSERT_TRUE(b.emit(Opcode::CallFunctionKw, Operand::call_kw(0, {131, 7})).has_value());
    auto skip = b.emit_jump(Opcode::JumpIfFalse);
    ASSERT_TRUE(skip.has_value());
    b.set_location(CodeRange{129, 4, 6});
    ASSERT_TRUE(b.emit(Opcode::LoadAttr, Operand::u16(0xFFFF)).has_value());
    ASSERT_TRUE(b.patch_jump(*skip).has_value());
    ASSERT_TRUE(b.emit(Opcode::ReturnValue).has_value());
    ASSERT_TRUE(b.finish_region(region, 8, b.position(), ExceptionKind::Consuming).has_value());
    b.record_name(1, 130);
    const Code code = std::move(b).build();
    const StringIdText text = [](uint32_t id) -> std::optional<std::string> {
        if (id == 130) return "f";
        if (id == 131) return "key";
        return std::nullopt;
    };
    EXPECT_EQ(disassemble(code, text),
              "code: 22 bytes, max stack 3\n"
              "     0  LoadGlobalCallable 0 130 (f)\n"
              "     5  LoadSmallInt -5\n"
              "     7  LoadNone\n"
              "     8  CallFunctionKw 0 [131 (key), 7]\n"
              "    15  JumpIfFalse 3 (to 21)\n"
              "    18  LoadAttr 65535\n"
              "    21  ReturnValue\n"
              "constants:\n"
              "     0  InternString(StringId(131)) (key)\n"
              "     1  Float(2.5)\n"
              "names:\n"
              "     0  0\n"
              "     1  130 (f)\n"
              "locations:\n"
              "     0  file 129 0..12\n"
              "    18  file 129 4..6\n"
              "exception table:\n"
              "  0..8 -> 22 depth 0 exceptions 0 consuming\n");
}

TEST(Disassembler, BadBytesAndTruncatedOperands) {
    EXPECT_EQ(disassemble_instructions(std::vector<uint8_t>{105, 200, 4, 1}),
              "     0  Nop\n"
              "     1  <bad byte 200>\n"
              "     2  <bad byte 4>\n"
              "     3  Dup\n");
}

}  // namespace
}  // namespace orvik
