// The small enumerations that syntax-tree nodes carry: operators, expression contexts,
// escape-command kinds and match singletons.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace yarl::ast {

class DebugWriter;

enum class ExpressionContext : uint8_t { Load = 0, Store = 1, Del = 2, Invalid = 3 };

enum class BooleanOperator : uint8_t { And = 0, Or = 1 };

enum class BinaryOperator : uint8_t {
    Add = 0,
    Sub = 1,
    Mult = 2,
    MatMult = 3,
    Div = 4,
    Mod = 5,
    Pow = 6,
    LShift = 7,
    RShift = 8,
    BitOr = 9,
    BitXor = 10,
    BitAnd = 11,
    FloorDiv = 12,
};

enum class UnaryOperator : uint8_t { Invert = 0, Not = 1, UAdd = 2, USub = 3 };

// The syntax tree's comparison operators; the interpreter has its own enumeration.
enum class ComparisonOperator : uint8_t {
    Eq = 0,
    NotEq = 1,
    Lt = 2,
    LtE = 3,
    Gt = 4,
    GtE = 5,
    Is = 6,
    IsNot = 7,
    In = 8,
    NotIn = 9,
};

// IPython escape commands, recognised only in the lexer's IPython mode.
enum class EscapeCommandKind : uint8_t {
    Shell = 0,   // !
    ShCap = 1,   // !!
    Help = 2,    // ?
    Help2 = 3,   // ??
    Magic = 4,   // %
    Magic2 = 5,  // %%
    Quote = 6,   // ,
    Quote2 = 7,  // ;
    Paren = 8,   // /
};

enum class SingletonConstant : uint8_t { None = 0, True = 1, False = 2 };

// Operator texts ("+", "not", "is not", ...).
std::string_view as_str(BinaryOperator op);
std::string_view as_str(UnaryOperator op);
std::string_view as_str(ComparisonOperator op);
std::string_view as_str(BooleanOperator op);

// The text that introduces an escape command ("!", "!!", "?", ...).
std::string_view escape_text(EscapeCommandKind kind);

// The kind introduced by one escape character; the doubled kinds are never produced. Any
// other character gives "Unexpected magic escape: " followed by the character.
std::expected<EscapeCommandKind, std::string> escape_command_kind_from_char(char32_t c);

// Member names (debug texts).
std::string_view member_name(ExpressionContext v);
std::string_view member_name(BooleanOperator v);
std::string_view member_name(BinaryOperator v);
std::string_view member_name(UnaryOperator v);
std::string_view member_name(ComparisonOperator v);
std::string_view member_name(EscapeCommandKind v);
std::string_view member_name(SingletonConstant v);

void debug(DebugWriter& w, ExpressionContext v);
void debug(DebugWriter& w, BooleanOperator v);
void debug(DebugWriter& w, BinaryOperator v);
void debug(DebugWriter& w, UnaryOperator v);
void debug(DebugWriter& w, ComparisonOperator v);
void debug(DebugWriter& w, EscapeCommandKind v);
void debug(DebugWriter& w, SingletonConstant v);

}  // namespace yarl::ast
