#include "orvik/bytecode/op.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvik {
namespace {

// One row per opcode: its byte, its name, a sample operand in its form, the encoded width of
// that sample, and the net stack effect the sample must give.
struct OpcodeRow {
    uint8_t byte;
    std::string_view name;
    Operand sample;
    unsigned width;
    int32_t effect;
};

Operand none() { return Operand::none(); }

const std::vector<OpcodeRow>& opcode_rows() {
    using O = Operand;
    static const std::vector<OpcodeRow> rows = {
        {0, "Pop", none(), 0, -1},
        {1, "Dup", none(), 0, 1},
        {2, "Rot2", none(), 0, 0},
        {3, "Rot3", none(), 0, 0},
        {4, "LoadConst", O::u16(513), 2, 1},
        {5, "LoadNone", none(), 0, 1},
        {6, "LoadTrue", none(), 0, 1},
        {7, "LoadFalse", none(), 0, 1},
        {8, "LoadSmallInt", O::i8(-128), 1, 1},
        {9, "LoadLocal0", none(), 0, 1},
        {10, "LoadLocal1", none(), 0, 1},
        {11, "LoadLocal2", none(), 0, 1},
        {12, "LoadLocal3", none(), 0, 1},
        {13, "LoadLocal", O::u8(200), 1, 1},
        {14, "LoadLocalW", O::u16(300), 2, 1},
        {15, "StoreLocal", O::u8(7), 1, -1},
        {16, "StoreLocalW", O::u16(65535), 2, -1},
        {17, "LoadGlobal", O::u16(9), 2, 1},
        {18, "StoreGlobal", O::u16(9), 2, -1},
        {19, "LoadCell", O::u16(2), 2, 1},
        {20, "StoreCell", O::u16(2), 2, -1},
        {21, "DeleteLocal", O::u8(4), 1, 0},
        {22, "LoadGlobalCallable", O::u16u16(3, 4000), 4, 1},
        {23, "BinaryAdd", none(), 0, -1},
        {24, "BinarySub", none(), 0, -1},
        {25, "BinaryMul", none(), 0, -1},
        {26, "BinaryDiv", none(), 0, -1},
        {27, "BinaryFloorDiv", none(), 0, -1},
        {28, "BinaryMod", none(), 0, -1},
        {29, "BinaryPow", none(), 0, -1},
        {30, "BinaryAnd", none(), 0, -1},
        {31, "BinaryOr", none(), 0, -1},
        {32, "BinaryXor", none(), 0, -1},
        {33, "BinaryLShift", none(), 0, -1},
        {34, "BinaryRShift", none(), 0, -1},
        {35, "BinaryMatMul", none(), 0, -1},
        {36, "CompareEq", none(), 0, -1},
        {37, "CompareNe", none(), 0, -1},
        {38, "CompareLt", none(), 0, -1},
        {39, "CompareLe", none(), 0, -1},
        {40, "CompareGt", none(), 0, -1},
        {41, "CompareGe", none(), 0, -1},
        {42, "CompareIs", none(), 0, -1},
        {43, "CompareIsNot", none(), 0, -1},
        {44, "CompareIn", none(), 0, -1},
        {45, "CompareNotIn", none(), 0, -1},
        {46, "UnaryNot", none(), 0, 0},
        {47, "UnaryNeg", none(), 0, 0},
        {48, "UnaryPos", none(), 0, 0},
        {49, "UnaryInvert", none(), 0, 0},
        {50, "InplaceAdd", none(), 0, -1},
        {51, "InplaceSub", none(), 0, -1},
        {52, "InplaceMul", none(), 0, -1},
        {53, "InplaceDiv", none(), 0, -1},
        {54, "InplaceFloorDiv", none(), 0, -1},
        {55, "InplaceMod", none(), 0, -1},
        {56, "InplacePow", none(), 0, -1},
        {57, "InplaceAnd", none(), 0, -1},
        {58, "InplaceOr", none(), 0, -1},
        {59, "InplaceXor", none(), 0, -1},
        {60, "InplaceLShift", none(), 0, -1},
        {61, "InplaceRShift", none(), 0, -1},
        {62, "BuildList", O::u16(5), 2, -4},
        {63, "BuildTuple", O::u16(0), 2, 1},
        {64, "BuildDict", O::u16(3), 2, -5},
        {65, "BuildSet", O::u16(2), 2, -1},
        {66, "FormatValue", O::u8(4), 1, -1},
        {67, "BuildFString", O::u16(4), 2, -3},
        {68, "BuildSlice", none(), 0, -2},
        {69, "ListExtend", none(), 0, -1},
        {70, "ListToTuple", none(), 0, 0},
        {71, "DictMerge", O::u16(0xFFFF), 2, -1},
        {72, "ListAppend", O::u8(2), 1, -1},
        {73, "SetAdd", O::u8(2), 1, -1},
        {74, "DictSetItem", O::u8(2), 1, -2},
        {75, "BinarySubscr", none(), 0, -1},
        {76, "StoreSubscr", none(), 0, -3},
        {77, "LoadAttr", O::u16(150), 2, 0},
        {78, "LoadAttrImport", O::u16(150), 2, 0},
        {79, "StoreAttr", O::u16(150), 2, -2},
        {80, "CallFunction", O::u8(3), 1, -3},
        {81, "CallBuiltinFunction", O::u8u8(14, 1), 2, 0},
        {82, "CallBuiltinType", O::u8u8(5, 3), 2, -2},
        {83, "CallFunctionKw", O::call_kw(2, {130, 131, 132}), 8, -5},
        {84, "CallAttr", O::u16u8(140, 2), 3, -2},
        {85, "CallAttrKw", O::call_attr_kw(140, 1, {141}), 6, -2},
        {86, "CallFunctionExtended", O::u8(1), 1, -2},
        {87, "CallAttrExtended", O::u16u8(140, 0), 3, -1},
        {88, "Jump", O::offset(-3), 2, 0},
        {89, "JumpIfTrue", O::offset(10), 2, -1},
        {90, "JumpIfFalse", O::offset(10), 2, -1},
        {91, "JumpIfTrueOrPop", O::offset(10), 2, -1},
        {92, "JumpIfFalseOrPop", O::offset(10), 2, -1},
        {93, "GetIter", none(), 0, 0},
        {94, "ForIter", O::offset(32767), 2, 1},
        {95, "MakeFunction", O::u16u8(7, 2), 3, -1},
        {96, "MakeClosure", O::u16u8u8(7, 1, 3), 4, -3},
        {97, "Raise", none(), 0, -1},
        {98, "Reraise", none(), 0, 0},
        {99, "ClearException", none(), 0, 0},
        {100, "CheckExcMatch", none(), 0, 0},
        {101, "ReturnValue", none(), 0, -1},
        {102, "Await", none(), 0, 0},
        {103, "UnpackSequence", O::u8(3), 1, 2},
        {104, "UnpackEx", O::u8u8(1, 2), 2, 3},
        {105, "Nop", none(), 0, 0},
        {106, "LoadModule", O::u16(200), 2, 1},
        {107, "LoadSubmodule", O::u16u16(201, 202), 4, 0},
        {108, "Dup2", none(), 0, 2},
        {109, "DeleteGlobal", O::u16(3), 2, 0},
        {110, "DictUpdate", O::u8(1), 1, -1},
        {111, "SetExtend", O::u8(1), 1, -1},
        {112, "BeforeWith", none(), 0, 1},
        {113, "WithExit", none(), 0, 0},
        {114, "WithExceptStart", none(), 0, 1},
        {115, "LiftToTop", O::u8(2), 1, 0},
        {116, "RaiseUnboundLocal", O::u16(300), 2, 0},
        {117, "MethodDictMerge", O::u16(0xFFFF), 2, -1},
        {118, "Assert", O::u8(0x12), 1, -2},
        {119, "AssertFailed", O::u8(0), 1, -2},
        {120, "BuildCell", none(), 0, 1},
        {121, "DeleteCell", O::u16(1), 2, 0},
        {122, "LoadName", O::u16u16u8(4, 300, 1), 5, 1},
        {123, "StoreName", O::u16u16u8(4, 300, 0), 5, -1},
        {124, "DeleteName", O::u16u16u8(4, 300, 0), 5, 0},
        {125, "MatchShape", O::u16u8(2, 0), 3, 1},
        {126, "MatchKeys", O::u8(0), 1, 2},
        {127, "MatchClass", O::u8(2), 1, 1},
        {128, "MatchAttr", O::u8(0), 1, 2},
        {129, "SinkTop", O::u8(3), 1, 0},
        {130, "RaiseFrom", none(), 0, -2},
        {131, "ImportStar", O::u8(1), 1, 1},
        {132, "DeleteSubscr", none(), 0, -2},
        {133, "BinarySlice", none(), 0, -3},
        {134, "StoreSlice", none(), 0, -5},
        {135, "DeleteSlice", none(), 0, -4},
    };
    return rows;
}

TEST(Opcodes, EveryOpcodeHasItsNameWidthEffectAndRoundTrips) {
    const auto& rows = opcode_rows();
    ASSERT_EQ(rows.size(), kOpcodeCount);
    std::set<std::string_view> names;
    for (size_t i = 0; i < rows.size(); ++i) {
        const OpcodeRow& row = rows[i];
        SCOPED_TRACE(std::string(row.name));
        ASSERT_EQ(row.byte, i);
        const auto op = opcode_from_byte(row.byte);
        ASSERT_TRUE(op.has_value());
        EXPECT_EQ(opcode_name(*op), row.name);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(operand_form(*op), row.sample.form);
        EXPECT_EQ(row.sample.width(), row.width);
        EXPECT_EQ(stack_effect(*op, row.sample), row.effect);

        std::vector<uint8_t> bytes = {row.byte};
        encode_operand(bytes, row.sample);
        ASSERT_EQ(bytes.size(), 1 + row.width);
        const auto decoded = decode_instruction(bytes, 0);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->op, *op);
        EXPECT_EQ(decoded->operand, row.sample);
        EXPECT_EQ(decoded->length, 1 + row.width);
        // One byte short of the operand is not an instruction.
        if (row.width > 0) {
            bytes.pop_back();
            EXPECT_FALSE(decode_instruction(bytes, 0).has_value());
        }
    }
}

TEST(Opcodes, OperandBytesAreLittleEndianInFieldOrder) {
    struct Case {
        Opcode op;
        Operand operand;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {Opcode::LoadSmallInt, Operand::i8(-1), {8, 0xFF}},
        {Opcode::LoadSmallInt, Operand::i8(-128), {8, 0x80}},
        {Opcode::LoadConst, Operand::u16(0x1234), {4, 0x34, 0x12}},
        {Opcode::Jump, Operand::offset(-3), {88, 0xFD, 0xFF}},
        {Opcode::CallBuiltinType, Operand::u8u8(5, 3), {82, 5, 3}},
        {Opcode::CallAttr, Operand::u16u8(0x0102, 9), {84, 0x02, 0x01, 9}},
        {Opcode::LoadSubmodule, Operand::u16u16(0x0A0B, 0x0C0D), {107, 0x0B, 0x0A, 0x0D, 0x0C}},
        {Opcode::LoadName, Operand::u16u16u8(1, 0x0200, 3), {122, 1, 0, 0, 2, 3}},
        {Opcode::MakeClosure, Operand::u16u8u8(0x0304, 1, 2), {96, 4, 3, 1, 2}},
        {Opcode::CallFunctionKw, Operand::call_kw(2, {}), {83, 2, 0}},
        {Opcode::CallFunctionKw, Operand::call_kw(1, {0x0180, 0x0181}),
         {83, 1, 2, 0x80, 1, 0x81, 1}},
        {Opcode::CallAttrKw, Operand::call_attr_kw(0x0190, 0, {0x0191}),
         {85, 0x90, 1, 0, 1, 0x91, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(opcode_name(c.op)));
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(c.op)};
        encode_operand(bytes, c.operand);
        EXPECT_EQ(bytes, c.bytes);
        const auto decoded = decode_instruction(c.bytes, 0);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->operand, c.operand);
    }
    EXPECT_EQ(decode_instruction(std::vector<uint8_t>{8, 0xFF}, 0)->operand.as_i8(), -1);
}

TEST(Opcodes, OperandDependentEffects) {
    struct Case {
        Opcode op;
        Operand operand;
        int32_t effect;
    };
    const std::vector<Case> cases = {
        {Opcode::BuildDict, Operand::u16(0), 1},
        {Opcode::BuildDict, Operand::u16(65535), 1 - 2 * 65535},
        {Opcode::BuildList, Operand::u16(1), 0},
        {Opcode::FormatValue, Operand::u8(0), 0},
        {Opcode::FormatValue, Operand::u8(3), 0},
        {Opcode::FormatValue, Operand::u8(4), -1},
        {Opcode::CallFunctionExtended, Operand::u8(0), -1},
        {Opcode::CallFunctionExtended, Operand::u8(3), -2},
        {Opcode::CallAttrExtended, Operand::u16u8(1, 1), -2},
        {Opcode::CallFunction, Operand::u8(0), 0},
        {Opcode::CallFunction, Operand::u8(255), -255},
        {Opcode::CallFunctionKw, Operand::call_kw(0, {}), 0},
        {Opcode::CallAttrKw, Operand::call_attr_kw(9, 3, {1, 2}), -5},
        {Opcode::MakeFunction, Operand::u16u8(1, 0), 1},
        {Opcode::MakeClosure, Operand::u16u8u8(1, 0, 0), 1},
        {Opcode::UnpackSequence, Operand::u8(0), -1},
        {Opcode::UnpackSequence, Operand::u8(1), 0},
        {Opcode::UnpackEx, Operand::u8u8(0, 0), 0},
        {Opcode::MatchKeys, Operand::u8(1), -1},
        {Opcode::MatchKeys, Operand::u8(2), 2},
        {Opcode::ImportStar, Operand::u8(0), 1},
        {Opcode::ImportStar, Operand::u8(2), -2},
        {Opcode::Assert, Operand::u8(0), -1},
        {Opcode::Assert, Operand::u8(0x10), -2},
        {Opcode::AssertFailed, Operand::u8(0x19), -3},
        {Opcode::CallBuiltinFunction, Operand::u8u8(23, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(opcode_name(c.op)));
        EXPECT_EQ(stack_effect(c.op, c.operand), c.effect);
    }
}

TEST(Opcodes, BytesBeyondTheTableAreNotOpcodes) {
    for (unsigned b = kOpcodeCount; b < 256; ++b) {
        EXPECT_FALSE(opcode_from_byte(static_cast<uint8_t>(b)).has_value()) << b;
        EXPECT_FALSE(decode_instruction(std::vector<uint8_t>{static_cast<uint8_t>(b)}, 0));
    }
    EXPECT_EQ(operand_form(Opcode::Nop), OperandForm::None);
}

TEST(Opcodes, UnconditionalExitsAndJumps) {
    std::set<Opcode> exits;
    std::set<Opcode> jumps;
    for (unsigned b = 0; b < kOpcodeCount; ++b) {
        const Opcode op = static_cast<Opcode>(b);
        if (is_unconditional_exit(op)) exits.insert(op);
        if (is_jump(op)) jumps.insert(op);
    }
    EXPECT_EQ(exits, (std::set<Opcode>{Opcode::Jump, Opcode::Raise, Opcode::Reraise,
                                       Opcode::ReturnValue, Opcode::RaiseUnboundLocal,
                                       Opcode::AssertFailed}));
    EXPECT_EQ(jumps, (std::set<Opcode>{Opcode::Jump, Opcode::JumpIfTrue, Opcode::JumpIfFalse,
                                       Opcode::JumpIfTrueOrPop, Opcode::JumpIfFalseOrPop,
                                       Opcode::ForIter}));
}

TEST(OpcodesDeathTest, WrongOperandShapeIsFatal) {
    EXPECT_EXIT(stack_effect(Opcode::LoadConst, Operand::u8(1)), ::testing::ExitedWithCode(101),
                "wrong operand shape for LoadConst");
}

}  // namespace
}  // namespace orvik
