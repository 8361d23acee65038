#include "orvik/bytecode/op.h"

#include <limits>

#include "orvik_platform/panic.h"

namespace orvik {

std::string_view operand_form_name(OperandForm form) {
    switch (form) {
#define ORVIK_X(name, width) \
    case OperandForm::name:  \
        return #name;
        ORVIK_OPERAND_FORMS(ORVIK_X)
#undef ORVIK_X
    }
    ORVIK_UNREACHABLE("operand form {}", static_cast<int>(form));
}

int32_t stack_effect(Opcode op, const Operand& operand) {
    const OpcodeInfo& info = opcode_info(op);
    if (operand.form != info.form) [[unlikely]] {
        platform::panic(fmt::format("wrong operand shape for {}: expected {}, got {}", info.name,
                                    operand_form_name(info.form),
                                    operand_form_name(operand.form)));
    }
    const int32_t first = operand.first;
    const int32_t second = operand.second;
    const int32_t third = operand.third;
    const int32_t k = info.k;
    switch (info.rule) {
        case EffectRule::Fixed:
            return k;
        case EffectRule::OneMinusFirst:
            return 1 - first;
        case EffectRule::OneMinusTwiceFirst:
            return 1 - 2 * first;
        case EffectRule::MinusFirst:
            return -first;
        case EffectRule::OneMinusSecond:
            return 1 - second;
        case EffectRule::MinusSecond:
            return -second;
        case EffectRule::OneMinusSecondThird:
            return 1 - (second + third);
        case EffectRule::MinusKeywordCall: {
            if (operand.kwname_ids.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                [[unlikely]] {
                platform::panic("keyword count exceeds i32");
            }
            return -(static_cast<int32_t>(operand.pos_count()) +
                     static_cast<int32_t>(operand.kwname_ids.size()));
        }
        case EffectRule::FirstMinusOne:
            return first - 1;
        case EffectRule::FirstPlusSecond:
            return first + second;
        case EffectRule::FirstBit0:
            return k - (first & 1);
        case EffectRule::FirstBit2:
            return k - ((first >> 2) & 1);
        case EffectRule::FirstBit4:
            return k - ((first >> 4) & 1);
        case EffectRule::SecondBit0:
            return k - (second & 1);
        case EffectRule::MatchKeysMode:
            return first == 1 ? -1 : 2;
        case EffectRule::ImportStarMode:
            return first == 2 ? -2 : 1;
    }
    platform::panic(fmt::format(
        "Opcode::stack_effect: opcode {} paired with wrong operand variant {} (or missing arm)",
        info.name, operand_form_name(operand.form)));
}

namespace {

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

uint16_t get_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8));
}

}  // namespace

void encode_operand(std::vector<uint8_t>& out, const Operand& operand) {
    const auto u8 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); };
    switch (operand.form) {
        case OperandForm::None:
            return;
        case OperandForm::U8:
        case OperandForm::I8:
            u8(operand.first);
            return;
        case OperandForm::U16:
        case OperandForm::Offset:
            put_u16(out, operand.first);
            return;
        case OperandForm::U8U8:
            u8(operand.first);
            u8(operand.second);
            return;
        case OperandForm::U16U8:
            put_u16(out, operand.first);
            u8(operand.second);
            return;
        case OperandForm::U16U16:
            put_u16(out, operand.first);
            put_u16(out, operand.second);
            return;
        case OperandForm::U16U16U8:
            put_u16(out, operand.first);
            put_u16(out, operand.second);
            u8(operand.third);
            return;
        case OperandForm::U16U8U8:
            put_u16(out, operand.first);
            u8(operand.second);
            u8(operand.third);
            return;
        case OperandForm::CallKw:
        case OperandForm::CallAttrKw:
            ORVIK_ASSERT(operand.kwname_ids.size() <= 255);
            if (operand.form == OperandForm::CallAttrKw) {
                put_u16(out, operand.first);
                u8(operand.second);
            } else {
                u8(operand.first);
            }
            u8(static_cast<uint16_t>(operand.kwname_ids.size()));
            for (uint16_t id : operand.kwname_ids) put_u16(out, id);
            return;
    }
}

std::optional<Instruction> decode_instruction(std::span<const uint8_t> code, uint32_t offset) {
    if (offset >= code.size()) return std::nullopt;
    std::optional<Opcode> op = opcode_from_byte(code[offset]);
    if (!op) return std::nullopt;
    const OperandForm form = operand_form(*op);
    const size_t start = size_t{offset} + 1;
    size_t width = operand_base_width(form);
    if (start + width > code.size()) return std::nullopt;
    const uint8_t* p = code.data() + start;
    Instruction ins;
    ins.offset = offset;
    ins.op = *op;
    Operand& o = ins.operand;
    o.form = form;
    switch (form) {
        case OperandForm::None:
            break;
        case OperandForm::U8:
        case OperandForm::I8:
            o.first = p[0];
            break;
        case OperandForm::U16:
        case OperandForm::Offset:
            o.first = get_u16(p);
            break;
        case OperandForm::U8U8:
            o.first = p[0];
            o.second = p[1];
            break;
        case OperandForm::U16U8:
            o.first = get_u16(p);
            o.second = p[2];
            break;
        case OperandForm::U16U16:
            o.first = get_u16(p);
            o.second = get_u16(p + 2);
            break;
        case OperandForm::U16U16U8:
            o.first = get_u16(p);
            o.second = get_u16(p + 2);
            o.third = p[4];
            break;
        case OperandForm::U16U8U8:
            o.first = get_u16(p);
            o.second = p[2];
            o.third = p[3];
            break;
        case OperandForm::CallKw:
        case OperandForm::CallAttrKw: {
            size_t count_at;
            if (form == OperandForm::CallAttrKw) {
                o.first = get_u16(p);
                o.second = p[2];
                count_at = 3;
            } else {
                o.first = p[0];
                count_at = 1;
            }
            const size_t k = p[count_at];
            if (start + width + 2 * k > code.size()) return std::nullopt;
            o.kwname_ids.reserve(k);
            for (size_t i = 0; i < k; ++i) o.kwname_ids.push_back(get_u16(p + width + 2 * i));
            width += 2 * k;
            break;
        }
    }
    ins.length = static_cast<uint32_t>(1 + width);
    return ins;
}

}  // namespace orvik
