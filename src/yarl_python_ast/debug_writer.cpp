#include "yarl_python_ast/debug_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace yarl::ast {

void DebugWriter::newline_indent(size_t depth) {
    out_.push_back('\n');
    out_.append(depth * 4, ' ');
}

void DebugWriter::begin_struct(std::string_view name) {
    raw(name);
    open_.push_back({Frame::Struct, 0});
}

void DebugWriter::field(std::string_view name) {
    Open& open = open_.back();
    ORVIK_ASSERT(open.frame == Frame::Struct);
    if (style_.pretty) {
        raw(open.items == 0 ? " {" : ",");
        newline_indent(open_.size());
    } else {
        raw(open.items == 0 ? " { " : ", ");
    }
    ++open.items;
    raw(name);
    raw(": ");
}

void DebugWriter::end_struct() {
    Open open = open_.back();
    ORVIK_ASSERT(open.frame == Frame::Struct);
    open_.pop_back();
    if (open.items == 0) return;
    if (style_.pretty) {
        raw(",");
        newline_indent(open_.size());
        raw("}");
    } else {
        raw(" }");
    }
}

void DebugWriter::begin_tuple(std::string_view name) {
    raw(name);
    open_.push_back({Frame::Tuple, 0});
}

void DebugWriter::end_tuple() {
    Open open = open_.back();
    ORVIK_ASSERT(open.frame == Frame::Tuple);
    open_.pop_back();
    if (open.items == 0) return;
    if (style_.pretty) {
        raw(",");
        newline_indent(open_.size());
    }
    raw(")");
}

void DebugWriter::begin_list() { open_.push_back({Frame::List, 0}); }

void DebugWriter::end_list() {
    Open open = open_.back();
    ORVIK_ASSERT(open.frame == Frame::List);
    open_.pop_back();
    if (open.items == 0) {
        raw("[]");
        return;
    }
    if (style_.pretty) {
        raw(",");
        newline_indent(open_.size());
    }
    raw("]");
}

void DebugWriter::item() {
    Open& open = open_.back();
    ORVIK_ASSERT(open.frame != Frame::Struct);
    if (open.items == 0) {
        raw(open.frame == Frame::Tuple ? "(" : "[");
    } else {
        raw(style_.pretty ? "," : ", ");
    }
    if (style_.pretty) newline_indent(open_.size());
    ++open.items;
}

void DebugWriter::unsigned_int(uint64_t value) {
    if (style_.hex)
        fmt::format_to(std::back_inserter(out_), "{:x}", value);
    else
        fmt::format_to(std::back_inserter(out_), "{}", value);
}

void DebugWriter::signed_int(int64_t value) {
    if (style_.hex)
        fmt::format_to(std::back_inserter(out_), "{:x}", static_cast<uint64_t>(value));
    else
        fmt::format_to(std::back_inserter(out_), "{}", value);
}

void DebugWriter::float64(double value) {
    if (std::isnan(value)) {
        raw("NaN");
        return;
    }
    if (std::isinf(value)) {
        raw(value < 0 ? "-inf" : "inf");
        return;
    }
    // Shortest round-trip digits and their decimal exponent.
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(result.ptr - buf));
    bool negative = !sci.empty() && sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits.push_back(c);
    int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (negative) out_.push_back('-');
    double magnitude = std::fabs(value);
    if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        out_.push_back(digits[0]);
        if (digits.size() > 1) {
            out_.push_back('.');
            out_.append(digits, 1);
        }
        fmt::format_to(std::back_inserter(out_), "e{}", exponent);
        return;
    }
    if (magnitude == 0.0) {
        raw("0.0");
        return;
    }
    int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        raw("0.");
        out_.append(static_cast<size_t>(-point), '0');
        out_.append(digits);
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out_.append(digits);
        out_.append(static_cast<size_t>(point) - digits.size(), '0');
        raw(".0");
    } else {
        out_.append(digits, 0, static_cast<size_t>(point));
        out_.push_back('.');
        out_.append(digits, static_cast<size_t>(point));
    }
}

void DebugWriter::quoted(std::string_view text) {
    out_.push_back('"');
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': raw("\\\""); break;
            case '\\': raw("\\\\"); break;
            case '\n': raw("\\n"); break;
            case '\r': raw("\\r"); break;
            case '\t': raw("\\t"); break;
            case '\0': raw("\\0"); break;
            default:
                if (c < 0x20 || c == 0x7f)
                    fmt::format_to(std::back_inserter(out_), "\\u{{{:x}}}", c);
                else
                    out_.push_back(ch);
        }
    }
    out_.push_back('"');
}

}  // namespace yarl::ast
