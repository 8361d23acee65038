#include "yarl_python_ast/operators.h"

#include <array>

#include "yarl_python_ast/debug_writer.h"

namespace yarl::ast {

namespace {

template <class E, size_t N>
std::string_view lookup(const std::array<std::string_view, N>& table, E value) {
    return table.at(static_cast<size_t>(value));
}

constexpr std::array<std::string_view, 13> kBinaryText = {
    "+", "-", "*", "@", "/", "%", "**", "<<", ">>", "|", "^", "&", "//"};
constexpr std::array<std::string_view, 13> kBinaryName = {
    "Add",    "Sub",    "Mult",  "MatMult", "Div",    "Mod",     "Pow",
    "LShift", "RShift", "BitOr", "BitXor",  "BitAnd", "FloorDiv"};
constexpr std::array<std::string_view, 4> kUnaryText = {"~", "not", "+", "-"};
constexpr std::array<std::string_view, 4> kUnaryName = {"Invert", "Not", "UAdd", "USub"};
constexpr std::array<std::string_view, 10> kCompareText = {
    "==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};
constexpr std::array<std::string_view, 10> kCompareName = {
    "Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
constexpr std::array<std::string_view, 2> kBoolText = {"and", "or"};
constexpr std::array<std::string_view, 2> kBoolName = {"And", "Or"};
constexpr std::array<std::string_view, 4> kContextName = {"Load", "Store", "Del", "Invalid"};
constexpr std::array<std::string_view, 9> kEscapeText = {"!", "!!", "?", "??", "%",
                                                         "%%", ",", ";", "/"};
constexpr std::array<std::string_view, 9> kEscapeName = {
    "Shell", "ShCap", "Help", "Help2", "Magic", "Magic2", "Quote", "Quote2", "Paren"};
constexpr std::array<std::string_view, 3> kSingletonName = {"None", "True", "False"};

}  // namespace

std::string_view as_str(BinaryOperator op) { return lookup(kBinaryText, op); }
std::string_view as_str(UnaryOperator op) { return lookup(kUnaryText, op); }
std::string_view as_str(ComparisonOperator op) { return lookup(kCompareText, op); }
std::string_view as_str(BooleanOperator op) { return lookup(kBoolText, op); }
std::string_view escape_text(EscapeCommandKind kind) { return lookup(kEscapeText, kind); }

std::expected<EscapeCommandKind, std::string> escape_command_kind_from_char(char32_t c) {
    switch (c) {
        case U'!': return EscapeCommandKind::Shell;
        case U'?': return EscapeCommandKind::Help;
        case U'%': return EscapeCommandKind::Magic;
        case U',': return EscapeCommandKind::Quote;
        case U';': return EscapeCommandKind::Quote2;
        case U'/': return EscapeCommandKind::Paren;
        default: break;
    }
    std::string message = "Unexpected magic escape: ";
    // The character as UTF-8.
    if (c < 0x80) {
        message.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        message.push_back(static_cast<char>(0xC0 | (c >> 6)));
        message.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        message.push_back(static_cast<char>(0xE0 | (c >> 12)));
        message.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        message.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        message.push_back(static_cast<char>(0xF0 | (c >> 18)));
        message.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        message.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        message.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return std::unexpected(std::move(message));
}

std::string_view member_name(ExpressionContext v) { return lookup(kContextName, v); }
std::string_view member_name(BooleanOperator v) { return lookup(kBoolName, v); }
std::string_view member_name(BinaryOperator v) { return lookup(kBinaryName, v); }
std::string_view member_name(UnaryOperator v) { return lookup(kUnaryName, v); }
std::string_view member_name(ComparisonOperator v) { return lookup(kCompareName, v); }
std::string_view member_name(EscapeCommandKind v) { return lookup(kEscapeName, v); }
std::string_view member_name(SingletonConstant v) { return lookup(kSingletonName, v); }

void debug(DebugWriter& w, ExpressionContext v) { w.raw(member_name(v)); }
void debug(DebugWriter& w, BooleanOperator v) { w.raw(member_name(v)); }
void debug(DebugWriter& w, BinaryOperator v) { w.raw(member_name(v)); }
void debug(DebugWriter& w, UnaryOperator v) { w.raw(member_name(v)); }
void debug(DebugWriter& w, ComparisonOperator v) { w.raw(member_name(v)); }
void debug(DebugWriter& w, EscapeCommandKind v) { w.raw(member_name(v)); }
void debug(DebugWriter& w, SingletonConstant v) { w.raw(member_name(v)); }

}  // namespace yarl::ast
