#include "yarl_python_ast/literals.h"

#include <charconv>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/arena.h"
#include "yarl_python_ast/debug_writer.h"

namespace yarl::ast {

namespace {

// The quote, triple-quote, raw and unclosed bits of a string-like token in the layout of a
// literal flag type.
template <class Flags>
Flags literal_bits(TokenFlags token, uint8_t unicode_bit) {
    uint8_t bits = 0;
    if (token.contains(TokenFlags::DOUBLE_QUOTES)) bits |= Flags::DOUBLE_QUOTES;
    if (token.contains(TokenFlags::TRIPLE_QUOTED_STRING)) bits |= Flags::TRIPLE_QUOTED;
    if (token.contains(TokenFlags::RAW_STRING_LOWERCASE))
        bits |= Flags::RAW_LOWERCASE;
    else if (token.contains(TokenFlags::RAW_STRING_UPPERCASE))
        bits |= Flags::RAW_UPPERCASE;
    else if (unicode_bit != 0 && token.contains(TokenFlags::UNICODE_STRING))
        bits |= unicode_bit;
    if (token.contains(TokenFlags::UNCLOSED_STRING)) bits |= Flags::UNCLOSED;
    return Flags::from_bits(bits);
}

[[noreturn]] void refuse(TokenFlags token, std::string_view into) {
    ORVIK_UNREACHABLE("Should never attempt to convert {} into {}", token.prefix().text(), into);
}

}  // namespace

StringLiteralFlags StringLiteralFlags::from_token_flags(TokenFlags flags) {
    if (flags.intersects(TokenFlags::F_STRING | TokenFlags::T_STRING)) refuse(flags, "a regular string");
    return literal_bits<StringLiteralFlags>(flags, UNICODE);
}

BytesLiteralFlags BytesLiteralFlags::from_token_flags(TokenFlags flags) {
    if (!flags.contains(TokenFlags::BYTE_STRING) || flags.intersects(TokenFlags::F_STRING | TokenFlags::T_STRING))
        refuse(flags, "a bytestring");
    return literal_bits<BytesLiteralFlags>(flags, 0);
}

FStringFlags FStringFlags::from_token_flags(TokenFlags flags) {
    if (!flags.contains(TokenFlags::F_STRING)) refuse(flags, "an f-string");
    return literal_bits<FStringFlags>(flags, 0);
}

TStringFlags TStringFlags::from_token_flags(TokenFlags flags) {
    if (!flags.contains(TokenFlags::T_STRING) || flags.contains(TokenFlags::F_STRING))
        refuse(flags, "a t-string");
    return literal_bits<TStringFlags>(flags, 0);
}

DebugText DebugText::make(Arena& arena, std::string_view leading, std::string_view expression,
                          std::string_view trailing) {
    ORVIK_ASSERT(leading.size() <= UINT32_MAX && leading.size() + expression.size() <= UINT32_MAX);
    DebugText d;
    d.expression_start_ = static_cast<uint32_t>(leading.size());
    d.expression_end_ = static_cast<uint32_t>(leading.size() + expression.size());
    size_t total = leading.size() + expression.size() + trailing.size();
    ORVIK_ASSERT(total <= UINT32_MAX);
    // The pieces are normally adjacent slices of the source: keep the view.
    const char* begin = nullptr;
    const char* end = nullptr;
    bool adjacent = true;
    for (std::string_view piece : {leading, expression, trailing}) {
        if (piece.empty()) continue;
        if (begin == nullptr) {
            begin = piece.data();
            end = begin + piece.size();
        } else if (piece.data() == end) {
            end += piece.size();
        } else {
            adjacent = false;
        }
    }
    if (begin == nullptr) return d;
    if (adjacent) {
        d.text_ = Text(std::string_view(begin, total));
        return d;
    }
    std::string joined;
    joined.reserve(total);
    joined.append(leading).append(expression).append(trailing);
    d.text_ = Text(arena.copy_str(joined));
    return d;
}

bool operator==(const DebugText& a, const DebugText& b) {
    return a.expression_start() == b.expression_start() &&
           a.expression_end() == b.expression_end() && a.text() == b.text();
}

std::expected<IntValue, IntValue::ParseError> IntValue::from_str_radix(
    Arena& arena, std::string_view digits, uint32_t radix, std::string_view literal_text) {
    ORVIK_ASSERT(radix >= 2 && radix <= 36);
    if (digits.empty()) return std::unexpected(ParseError::Empty);
    uint64_t value = 0;
    bool overflow = false;
    for (char ch : digits) {
        uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'z')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'Z')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            return std::unexpected(ParseError::InvalidDigit);
        if (d >= radix) return std::unexpected(ParseError::InvalidDigit);
        if (!overflow &&
            (__builtin_mul_overflow(value, radix, &value) || __builtin_add_overflow(value, d, &value)))
            overflow = true;
    }
    if (overflow) return big(Text(arena.copy_str(literal_text)));
    return small(value);
}

uint64_t IntValue::as_u64() const {
    ORVIK_ASSERT(!is_big_);
    return small_;
}

Text IntValue::big_text() const {
    ORVIK_ASSERT(is_big_);
    return big_;
}

std::string IntValue::to_string() const {
    if (is_big_) return std::string(big_.as_str());
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, small_);
    return std::string(buf, r.ptr);
}

bool operator==(const IntValue& a, const IntValue& b) {
    if (a.is_big_ != b.is_big_) return false;
    return a.is_big_ ? a.big_ == b.big_ : a.small_ == b.small_;
}

const IntValue& NumberValue::as_int() const {
    ORVIK_ASSERT(kind_ == Kind::Int);
    return int_;
}
double NumberValue::as_float() const {
    ORVIK_ASSERT(kind_ == Kind::Float);
    return float_;
}
double NumberValue::real() const {
    ORVIK_ASSERT(kind_ == Kind::Complex);
    return complex_.real;
}
double NumberValue::imag() const {
    ORVIK_ASSERT(kind_ == Kind::Complex);
    return complex_.imag;
}

bool operator==(const NumberValue& a, const NumberValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case NumberValue::Kind::Int: return a.int_ == b.int_;
        case NumberValue::Kind::Float: return a.float_ == b.float_;
        case NumberValue::Kind::Complex:
            return a.complex_.real == b.complex_.real && a.complex_.imag == b.complex_.imag;
    }
    return false;
}

// Debug texts.

void debug(DebugWriter& w, Quote v) { w.raw(v == Quote::Double ? "Double" : "Single"); }

void debug(DebugWriter& w, PlainStringPrefix v) {
    switch (v.kind) {
        case PlainStringPrefix::Kind::Empty: w.raw("Empty"); return;
        case PlainStringPrefix::Kind::Unicode: w.raw("Unicode"); return;
        case PlainStringPrefix::Kind::Raw:
            w.begin_struct("Raw");
            w.field("uppercase");
            w.boolean(v.uppercase);
            w.end_struct();
            return;
    }
}

void debug(DebugWriter& w, RawOrRegularPrefix v) {
    if (v.kind == RawOrRegularPrefix::Kind::Regular) {
        w.raw("Regular");
        return;
    }
    w.begin_struct("Raw");
    w.field("uppercase_r");
    w.boolean(v.uppercase_r);
    w.end_struct();
}

namespace {
// quote_style, prefix, triple_quoted, unclosed; then `invalid` when that bit is set.
template <class Flags>
void debug_flags(DebugWriter& w, std::string_view name, Flags f, bool invalid) {
    w.begin_struct(name);
    w.field("quote_style");
    debug(w, f.quote_style());
    w.field("prefix");
    debug(w, f.prefix());
    w.field("triple_quoted");
    w.boolean(f.is_triple_quoted());
    w.field("unclosed");
    w.boolean(f.is_unclosed());
    if (invalid) {
        w.field("invalid");
        w.boolean(true);
    }
    w.end_struct();
}
}  // namespace

void debug(DebugWriter& w, StringLiteralFlags v) {
    debug_flags(w, "StringLiteralFlags", v, v.is_invalid());
}
void debug(DebugWriter& w, BytesLiteralFlags v) {
    debug_flags(w, "BytesLiteralFlags", v, v.is_invalid());
}
void debug(DebugWriter& w, FStringFlags v) { debug_flags(w, "FStringFlags", v, false); }
void debug(DebugWriter& w, TStringFlags v) { debug_flags(w, "TStringFlags", v, false); }

void debug(DebugWriter& w, Conversion v) {
    switch (v) {
        case Conversion::None: w.raw("None"); return;
        case Conversion::Str: w.raw("Str"); return;
        case Conversion::Ascii: w.raw("Ascii"); return;
        case Conversion::Repr: w.raw("Repr"); return;
    }
    ORVIK_UNREACHABLE("conversion {}", static_cast<int>(v));
}

void debug(DebugWriter& w, const DebugText& v) {
    w.begin_struct("DebugText");
    w.field("leading");
    w.quoted(v.leading());
    w.field("expression");
    w.quoted(v.expression());
    w.field("trailing");
    w.quoted(v.trailing());
    w.end_struct();
}

void debug(DebugWriter& w, const IntValue& v) { w.raw(v.to_string()); }

void debug(DebugWriter& w, const NumberValue& v) {
    switch (v.kind()) {
        case NumberValue::Kind::Int:
            w.begin_tuple("Int");
            w.item();
            debug(w, v.as_int());
            w.end_tuple();
            return;
        case NumberValue::Kind::Float:
            w.begin_tuple("Float");
            w.item();
            w.float64(v.as_float());
            w.end_tuple();
            return;
        case NumberValue::Kind::Complex:
            w.begin_struct("Complex");
            w.field("real");
            w.float64(v.real());
            w.field("imag");
            w.float64(v.imag());
            w.end_struct();
            return;
    }
}

}  // namespace yarl::ast
