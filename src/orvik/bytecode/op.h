// The instruction set: opcodes, their operand forms and their stack effects.
//
// An instruction is one opcode byte followed by the operand bytes its form always takes; there is
// no padding, prefix or extension byte and multi-byte integers are little-endian. Everything that
// knows about opcodes (the enum, the operand forms, the names, the stack effects, the decoder,
// the disassembler and the dispatch table of the virtual machine) derives from the one table
// below, ORVIK_OPCODES.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvik {

// The operand forms and their byte layouts (after the opcode byte).
//   None      nothing
//   U8        one unsigned byte
//   I8        one signed byte
//   U16       unsigned 16-bit
//   Offset    signed 16-bit jump displacement, counted from the end of the instruction
//   U8U8      byte, byte
//   U16U8     u16, byte
//   U16U16    u16, u16
//   U16U16U8  u16, u16, byte
//   U16U8U8   u16, byte, byte
//   CallKw    pos_count (byte), keyword count k (byte), k keyword name ids (u16 each)
//   CallAttrKw attr_name_id (u16), pos_count (byte), k (byte), k keyword name ids (u16 each)
#define ORVIK_OPERAND_FORMS(X) \
    X(None, 0)                 \
    X(U8, 1)                   \
    X(I8, 1)                   \
    X(U16, 2)                  \
    X(Offset, 2)               \
    X(U8U8, 2)                 \
    X(U16U8, 3)                \
    X(U16U16, 4)               \
    X(U16U16U8, 5)             \
    X(U16U8U8, 4)              \
    X(CallKw, 2)               \
    X(CallAttrKw, 4)

enum class OperandForm : uint8_t {
#define ORVIK_X(name, width) name,
    ORVIK_OPERAND_FORMS(ORVIK_X)
#undef ORVIK_X
};

// How an opcode's net stack effect follows from its operand. "first", "second" and "third" are
// the operand's fields in byte order; k is the table's constant.
//   Fixed          k
//   OneMinusFirst  1 - first                      (element counts)
//   OneMinusTwiceFirst 1 - 2 * first              (BuildDict pairs)
//   MinusFirst     -first                         (CallFunction)
//   OneMinusSecond 1 - second                     (builtin calls, MakeFunction defaults)
//   MinusSecond    -second                        (CallAttr)
//   OneMinusSecondThird 1 - (second + third)      (MakeClosure)
//   MinusKeywordCall -(pos_count + keyword count)
//   FirstMinusOne  first - 1                      (UnpackSequence)
//   FirstPlusSecond first + second                (UnpackEx)
//   FirstBit0      k - 1 when bit 0 of first is set, else k
//   FirstBit2      k - 1 when bit 2 of first is set, else k
//   FirstBit4      k - 1 when bit 4 of first is set, else k
//   SecondBit0     k - 1 when bit 0 of second is set, else k
//   MatchKeysMode  -1 when first is 1, else +2
//   ImportStarMode -2 when first is 2, else +1
enum class EffectRule : uint8_t {
    Fixed,
    OneMinusFirst,
    OneMinusTwiceFirst,
    MinusFirst,
    OneMinusSecond,
    MinusSecond,
    OneMinusSecondThird,
    MinusKeywordCall,
    FirstMinusOne,
    FirstPlusSecond,
    FirstBit0,
    FirstBit2,
    FirstBit4,
    SecondBit0,
    MatchKeysMode,
    ImportStarMode,
};

// X(byte, Name, OperandForm, EffectRule, k)
#define ORVIK_OPCODES(X)                                      \
    X(0, Pop, None, Fixed, -1)                                \
    X(1, Dup, None, Fixed, 1)                                 \
    X(2, Rot2, None, Fixed, 0)                                \
    X(3, Rot3, None, Fixed, 0)                                \
    X(4, LoadConst, U16, Fixed, 1)                            \
    X(5, LoadNone, None, Fixed, 1)                            \
    X(6, LoadTrue, None, Fixed, 1)                            \
    X(7, LoadFalse, None, Fixed, 1)                           \
    X(8, LoadSmallInt, I8, Fixed, 1)                          \
    X(9, LoadLocal0, None, Fixed, 1)                          \
    X(10, LoadLocal1, None, Fixed, 1)                         \
    X(11, LoadLocal2, None, Fixed, 1)                         \
    X(12, LoadLocal3, None, Fixed, 1)                         \
    X(13, LoadLocal, U8, Fixed, 1)                            \
    X(14, LoadLocalW, U16, Fixed, 1)                          \
    X(15, StoreLocal, U8, Fixed, -1)                          \
    X(16, StoreLocalW, U16, Fixed, -1)                        \
    X(17, LoadGlobal, U16, Fixed, 1)                          \
    X(18, StoreGlobal, U16, Fixed, -1)                        \
    X(19, LoadCell, U16, Fixed, 1)                            \
    X(20, StoreCell, U16, Fixed, -1)                          \
    X(21, DeleteLocal, U8, Fixed, 0)                          \
    X(22, LoadGlobalCallable, U16U16, Fixed, 1)               \
    X(23, BinaryAdd, None, Fixed, -1)                         \
    X(24, BinarySub, None, Fixed, -1)                         \
    X(25, BinaryMul, None, Fixed, -1)                         \
    X(26, BinaryDiv, None, Fixed, -1)                         \
    X(27, BinaryFloorDiv, None, Fixed, -1)                    \
    X(28, BinaryMod, None, Fixed, -1)                         \
    X(29, BinaryPow, None, Fixed, -1)                         \
    X(30, BinaryAnd, None, Fixed, -1)                         \
    X(31, BinaryOr, None, Fixed, -1)                          \
    X(32, BinaryXor, None, Fixed, -1)                         \
    X(33, BinaryLShift, None, Fixed, -1)                      \
    X(34, BinaryRShift, None, Fixed, -1)                      \
    X(35, BinaryMatMul, None, Fixed, -1)                      \
    X(36, CompareEq, None, Fixed, -1)                         \
    X(37, CompareNe, None, Fixed, -1)                         \
    X(38, CompareLt, None, Fixed, -1)                         \
    X(39, CompareLe, None, Fixed, -1)                         \
    X(40, CompareGt, None, Fixed, -1)                         \
    X(41, CompareGe, None, Fixed, -1)                         \
    X(42, CompareIs, None, Fixed, -1)                         \
    X(43, CompareIsNot, None, Fixed, -1)                      \
    X(44, CompareIn, None, Fixed, -1)                         \
    X(45, CompareNotIn, None, Fixed, -1)                      \
    X(46, UnaryNot, None, Fixed, 0)                           \
    X(47, UnaryNeg, None, Fixed, 0)                           \
    X(48, UnaryPos, None, Fixed, 0)                           \
    X(49, UnaryInvert, None, Fixed, 0)                        \
    X(50, InplaceAdd, None, Fixed, -1)                        \
    X(51, InplaceSub, None, Fixed, -1)                        \
    X(52, InplaceMul, None, Fixed, -1)                        \
    X(53, InplaceDiv, None, Fixed, -1)                        \
    X(54, InplaceFloorDiv, None, Fixed, -1)                   \
    X(55, InplaceMod, None, Fixed, -1)                        \
    X(56, InplacePow, None, Fixed, -1)                        \
    X(57, InplaceAnd, None, Fixed, -1)                        \
    X(58, InplaceOr, None, Fixed, -1)                         \
    X(59, InplaceXor, None, Fixed, -1)                        \
    X(60, InplaceLShift, None, Fixed, -1)                     \
    X(61, InplaceRShift, None, Fixed, -1)                     \
    X(62, BuildList, U16, OneMinusFirst, 0)                   \
    X(63, BuildTuple, U16, OneMinusFirst, 0)                  \
    X(64, BuildDict, U16, OneMinusTwiceFirst, 0)              \
    X(65, BuildSet, U16, OneMinusFirst, 0)                    \
    X(66, FormatValue, U8, FirstBit2, 0)                      \
    X(67, BuildFString, U16, OneMinusFirst, 0)                \
    X(68, BuildSlice, None, Fixed, -2)                        \
    X(69, ListExtend, None, Fixed, -1)                        \
    X(70, ListToTuple, None, Fixed, 0)                        \
    X(71, DictMerge, U16, Fixed, -1)                          \
    X(72, ListAppend, U8, Fixed, -1)                          \
    X(73, SetAdd, U8, Fixed, -1)                              \
    X(74, DictSetItem, U8, Fixed, -2)                         \
    X(75, BinarySubscr, None, Fixed, -1)                      \
    X(76, StoreSubscr, None, Fixed, -3)                       \
    X(77, LoadAttr, U16, Fixed, 0)                            \
    X(78, LoadAttrImport, U16, Fixed, 0)                      \
    X(79, StoreAttr, U16, Fixed, -2)                          \
    X(80, CallFunction, U8, MinusFirst, 0)                    \
    X(81, CallBuiltinFunction, U8U8, OneMinusSecond, 0)       \
    X(82, CallBuiltinType, U8U8, OneMinusSecond, 0)           \
    X(83, CallFunctionKw, CallKw, MinusKeywordCall, 0)        \
    X(84, CallAttr, U16U8, MinusSecond, 0)                    \
    X(85, CallAttrKw, CallAttrKw, MinusKeywordCall, 0)        \
    X(86, CallFunctionExtended, U8, FirstBit0, -1)            \
    X(87, CallAttrExtended, U16U8, SecondBit0, -1)            \
    X(88, Jump, Offset, Fixed, 0)                             \
    X(89, JumpIfTrue, Offset, Fixed, -1)                      \
    X(90, JumpIfFalse, Offset, Fixed, -1)                     \
    X(91, JumpIfTrueOrPop, Offset, Fixed, -1)                 \
    X(92, JumpIfFalseOrPop, Offset, Fixed, -1)                \
    X(93, GetIter, None, Fixed, 0)                            \
    X(94, ForIter, Offset, Fixed, 1)                          \
    X(95, MakeFunction, U16U8, OneMinusSecond, 0)             \
    X(96, MakeClosure, U16U8U8, OneMinusSecondThird, 0)       \
    X(97, Raise, None, Fixed, -1)                             \
    X(98, Reraise, None, Fixed, 0)                            \
    X(99, ClearException, None, Fixed, 0)                     \
    X(100, CheckExcMatch, None, Fixed, 0)                     \
    X(101, ReturnValue, None, Fixed, -1)                      \
    X(102, Await, None, Fixed, 0)                             \
    X(103, UnpackSequence, U8, FirstMinusOne, 0)              \
    X(104, UnpackEx, U8U8, FirstPlusSecond, 0)                \
    X(105, Nop, None, Fixed, 0)                               \
    X(106, LoadModule, U16, Fixed, 1)                         \
    X(107, LoadSubmodule, U16U16, Fixed, 0)                   \
    X(108, Dup2, None, Fixed, 2)                              \
    X(109, DeleteGlobal, U16, Fixed, 0)                       \
    X(110, DictUpdate, U8, Fixed, -1)                         \
    X(111, SetExtend, U8, Fixed, -1)                          \
    X(112, BeforeWith, None, Fixed, 1)                        \
    X(113, WithExit, None, Fixed, 0)                          \
    X(114, WithExceptStart, None, Fixed, 1)                   \
    X(115, LiftToTop, U8, Fixed, 0)                           \
    X(116, RaiseUnboundLocal, U16, Fixed, 0)                  \
    X(117, MethodDictMerge, U16, Fixed, -1)                   \
    X(118, Assert, U8, FirstBit4, -1)                         \
    X(119, AssertFailed, U8, FirstBit4, -2)                   \
    X(120, BuildCell, None, Fixed, 1)                         \
    X(121, DeleteCell, U16, Fixed, 0)                         \
    X(122, LoadName, U16U16U8, Fixed, 1)                      \
    X(123, StoreName, U16U16U8, Fixed, -1)                    \
    X(124, DeleteName, U16U16U8, Fixed, 0)                    \
    X(125, MatchShape, U16U8, Fixed, 1)                       \
    X(126, MatchKeys, U8, MatchKeysMode, 0)                   \
    X(127, MatchClass, U8, Fixed, 1)                          \
    X(128, MatchAttr, U8, Fixed, 2)                           \
    X(129, SinkTop, U8, Fixed, 0)                             \
    X(130, RaiseFrom, None, Fixed, -2)                        \
    X(131, ImportStar, U8, ImportStarMode, 0)                 \
    X(132, DeleteSubscr, None, Fixed, -2)                     \
    X(133, BinarySlice, None, Fixed, -3)                      \
    X(134, StoreSlice, None, Fixed, -5)                       \
    X(135, DeleteSlice, None, Fixed, -4)

enum class Opcode : uint8_t {
#define ORVIK_X(byte, name, form, rule, k) name = byte,
    ORVIK_OPCODES(ORVIK_X)
#undef ORVIK_X
};

// Number of opcodes; bytes at or above it are not instructions.
inline constexpr unsigned kOpcodeCount = 0
#define ORVIK_X(byte, name, form, rule, k) +1
    ORVIK_OPCODES(ORVIK_X)
#undef ORVIK_X
    ;
static_assert(kOpcodeCount == 136);

// Static facts about one opcode.
struct OpcodeInfo {
    std::string_view name;
    OperandForm form;
    EffectRule rule;
    int8_t k;
};

namespace detail {
inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodeInfo = {{
#define ORVIK_X(byte, name, form, rule, k) \
    {#name, OperandForm::form, EffectRule::rule, static_cast<int8_t>(k)},
    ORVIK_OPCODES(ORVIK_X)
#undef ORVIK_X
}};
// The table is listed in byte order with no gaps.
constexpr bool opcodes_are_dense() {
    unsigned expected = 0;
    bool ok = true;
#define ORVIK_X(byte, name, form, rule, k) ok = ok && (byte) == expected++;
    ORVIK_OPCODES(ORVIK_X)
#undef ORVIK_X
    return ok;
}
static_assert(opcodes_are_dense());
}  // namespace detail

constexpr const OpcodeInfo& opcode_info(Opcode op) {
    return detail::kOpcodeInfo[static_cast<uint8_t>(op)];
}
constexpr std::string_view opcode_name(Opcode op) { return opcode_info(op).name; }
constexpr OperandForm operand_form(Opcode op) { return opcode_info(op).form; }

// The opcode a byte names, or nothing for bytes of kOpcodeCount and above.
constexpr std::optional<Opcode> opcode_from_byte(uint8_t byte) {
    if (byte >= kOpcodeCount) return std::nullopt;
    return static_cast<Opcode>(byte);
}

std::string_view operand_form_name(OperandForm form);

// Width in bytes of a form with no keyword names; CallKw and CallAttrKw add 2 per name.
constexpr unsigned operand_base_width(OperandForm form) {
    switch (form) {
#define ORVIK_X(name, width) \
    case OperandForm::name:  \
        return width;
        ORVIK_OPERAND_FORMS(ORVIK_X)
#undef ORVIK_X
    }
    return 0;
}

// Opcodes after which code cannot be reached by falling through.
constexpr bool is_unconditional_exit(Opcode op) {
    switch (op) {
        case Opcode::Jump:
        case Opcode::Raise:
        case Opcode::Reraise:
        case Opcode::ReturnValue:
        case Opcode::RaiseUnboundLocal:
        case Opcode::AssertFailed:
            return true;
        default:
            return false;
    }
}

// The opcodes that take a jump displacement.
constexpr bool is_jump(Opcode op) { return operand_form(op) == OperandForm::Offset; }

// One operand value in any of the forms. Fields are named by byte order: `first` is the first
// field after the opcode, and so on. For CallKw `first` is pos_count; for CallAttrKw `first` is
// attr_name_id and `second` pos_count. I8 and Offset keep their two's-complement bits in `first`.
struct Operand {
    OperandForm form = OperandForm::None;
    uint16_t first = 0;
    uint16_t second = 0;
    uint8_t third = 0;
    std::vector<uint16_t> kwname_ids;

    static Operand none() { return {}; }
    static Operand u8(uint8_t v) { return {OperandForm::U8, v, 0, 0, {}}; }
    static Operand i8(int8_t v) { return {OperandForm::I8, static_cast<uint8_t>(v), 0, 0, {}}; }
    static Operand u16(uint16_t v) { return {OperandForm::U16, v, 0, 0, {}}; }
    static Operand offset(int16_t v) {
        return {OperandForm::Offset, static_cast<uint16_t>(v), 0, 0, {}};
    }
    static Operand u8u8(uint8_t a, uint8_t b) { return {OperandForm::U8U8, a, b, 0, {}}; }
    static Operand u16u8(uint16_t a, uint8_t b) { return {OperandForm::U16U8, a, b, 0, {}}; }
    static Operand u16u16(uint16_t a, uint16_t b) { return {OperandForm::U16U16, a, b, 0, {}}; }
    static Operand u16u16u8(uint16_t a, uint16_t b, uint8_t c) {
        return {OperandForm::U16U16U8, a, b, c, {}};
    }
    static Operand u16u8u8(uint16_t a, uint8_t b, uint8_t c) {
        return {OperandForm::U16U8U8, a, b, c, {}};
    }
    static Operand call_kw(uint8_t pos_count, std::vector<uint16_t> names) {
        return {OperandForm::CallKw, pos_count, 0, 0, std::move(names)};
    }
    static Operand call_attr_kw(uint16_t attr_name_id, uint8_t pos_count,
                                std::vector<uint16_t> names) {
        return {OperandForm::CallAttrKw, attr_name_id, pos_count, 0, std::move(names)};
    }

    int8_t as_i8() const { return static_cast<int8_t>(static_cast<uint8_t>(first)); }
    int16_t as_offset() const { return static_cast<int16_t>(first); }
    uint8_t pos_count() const {
        return static_cast<uint8_t>(form == OperandForm::CallAttrKw ? second : first);
    }

    // Encoded length in bytes (keyword names included).
    size_t width() const { return operand_base_width(form) + 2 * kwname_ids.size(); }

    bool operator==(const Operand&) const = default;
};

// Net change of the operand-stack depth of `op` with `operand`. The operand must have the
// opcode's form: a mismatch is a broken invariant of the compiler and panics with
// "wrong operand shape for <Name>".
int32_t stack_effect(Opcode op, const Operand& operand);

// Appends the operand's bytes (not the opcode). The keyword-name count must fit one byte: the
// builder refuses longer lists before it gets here.
void encode_operand(std::vector<uint8_t>& out, const Operand& operand);

// One instruction read back from bytecode.
struct Instruction {
    uint32_t offset = 0;  // position of the opcode byte
    Opcode op = Opcode::Nop;
    Operand operand;
    uint32_t length = 0;  // opcode byte plus operand bytes
};

// Decodes the instruction at `offset`, or nothing when the byte there is not an opcode or its
// operand runs past the end of `code`.
std::optional<Instruction> decode_instruction(std::span<const uint8_t> code, uint32_t offset);

}  // namespace orvik
