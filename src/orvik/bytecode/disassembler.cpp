#include "orvik/bytecode/disassembler.h"

#include <fmt/format.h>

#include "orvik/value/value_debug.h"

namespace orvik {

namespace {

// Which operand fields of an opcode hold string ids.
struct NameFields {
    bool first = false;
    bool second = false;
};

NameFields name_fields(Opcode op) {
    switch (op) {
        case Opcode::DictMerge:
        case Opcode::LoadAttr:
        case Opcode::LoadAttrImport:
        case Opcode::StoreAttr:
        case Opcode::CallAttr:
        case Opcode::CallAttrKw:
        case Opcode::CallAttrExtended:
        case Opcode::LoadModule:
        case Opcode::RaiseUnboundLocal:
        case Opcode::MethodDictMerge:
            return {true, false};
        case Opcode::LoadGlobalCallable:
        case Opcode::LoadName:
        case Opcode::StoreName:
        case Opcode::DeleteName:
            return {false, true};
        case Opcode::LoadSubmodule:
            return {true, true};
        default:
            return {};
    }
}

void append_name(std::string& out, uint32_t id, const StringIdText& text) {
    if (!text) return;
    if (auto t = text(id)) fmt::format_to(std::back_inserter(out), " ({})", *t);
}

void append_field(std::string& out, uint32_t value, bool is_name, const StringIdText& text) {
    fmt::format_to(std::back_inserter(out), " {}", value);
    if (is_name && value != 0xFFFF) append_name(out, value, text);
}

void append_instruction(std::string& out, const Instruction& ins, const StringIdText& text) {
    const Operand& o = ins.operand;
    fmt::format_to(std::back_inserter(out), "{:>6}  {}", ins.offset, opcode_name(ins.op));
    const NameFields names = name_fields(ins.op);
    switch (o.form) {
        case OperandForm::None:
            break;
        case OperandForm::U8:
        case OperandForm::U16:
            append_field(out, o.first, names.first, text);
            break;
        case OperandForm::I8:
            fmt::format_to(std::back_inserter(out), " {}", o.as_i8());
            break;
        case OperandForm::Offset: {
            const int64_t target = int64_t{ins.offset} + 3 + o.as_offset();
            fmt::format_to(std::back_inserter(out), " {} (to {})", o.as_offset(), target);
            break;
        }
        case OperandForm::U8U8:
        case OperandForm::U16U8:
        case OperandForm::U16U16:
            append_field(out, o.first, names.first, text);
            append_field(out, o.second, names.second, text);
            break;
        case OperandForm::U16U16U8:
        case OperandForm::U16U8U8:
            append_field(out, o.first, names.first, text);
            append_field(out, o.second, names.second, text);
            append_field(out, o.third, false, text);
            break;
        case OperandForm::CallKw:
        case OperandForm::CallAttrKw:
            if (o.form == OperandForm::CallAttrKw) append_field(out, o.first, true, text);
            fmt::format_to(std::back_inserter(out), " {} [", o.pos_count());
            for (size_t i = 0; i < o.kwname_ids.size(); ++i) {
                if (i) out += ", ";
                fmt::format_to(std::back_inserter(out), "{}", o.kwname_ids[i]);
                append_name(out, o.kwname_ids[i], text);
            }
            out += ']';
            break;
    }
    out += '\n';
}

std::string range_text(const CodeRange& r) {
    return fmt::format("file {} {}..{}", r.filename, r.start_byte, r.end_byte);
}

}  // namespace

std::string disassemble_instructions(std::span<const uint8_t> bytecode, const StringIdText& text) {
    std::string out;
    for (size_t pos = 0; pos < bytecode.size();) {
        const auto ins = decode_instruction(bytecode, static_cast<uint32_t>(pos));
        if (!ins) {
            fmt::format_to(std::back_inserter(out), "{:>6}  <bad byte {}>\n", pos, bytecode[pos]);
            ++pos;
            continue;
        }
        append_instruction(out, *ins, text);
        pos += ins->length;
    }
    return out;
}

std::string disassemble(const Code& code, const StringIdText& text) {
    std::string out = fmt::format("code: {} bytes, max stack {}{}\n", code.bytecode.size(),
                                  code.max_stack, code.flag ? ", flag" : "");
    out += disassemble_instructions(code.bytecode, text);
    if (!code.constants.empty()) {
        out += "constants:\n";
        for (size_t i = 0; i < code.constants.size(); ++i) {
            const Value& c = code.constants[i];
            fmt::format_to(std::back_inserter(out), "{:>6}  {}", i, value_debug_form(c));
            if (c.is(ValueKind::InternString)) append_name(out, c.string_id().value, text);
            out += '\n';
        }
    }
    if (!code.names.empty()) {
        out += "names:\n";
        for (size_t i = 0; i < code.names.size(); ++i) {
            fmt::format_to(std::back_inserter(out), "{:>6}  {}", i, code.names[i]);
            append_name(out, code.names[i], text);
            out += '\n';
        }
    }
    if (!code.locations.empty()) {
        out += "locations:\n";
        for (const LocationEntry& e : code.locations) {
            fmt::format_to(std::back_inserter(out), "{:>6}  {}", e.offset, range_text(e.range));
            if (e.focus) fmt::format_to(std::back_inserter(out), " focus {}", range_text(*e.focus));
            out += '\n';
        }
    }
    if (!code.exception_table.empty()) {
        out += "exception table:\n";
        for (const ExceptionEntry& e : code.exception_table) {
            fmt::format_to(std::back_inserter(out), "  {}..{} -> {} depth {} exceptions {} {}\n",
                           e.start, e.end, e.handler, e.stack_depth, e.exception_depth,
                           e.kind == ExceptionKind::Consuming ? "consuming" : "cleanup");
        }
    }
    return out;
}

}  // namespace orvik
