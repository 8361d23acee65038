// How string-like literals were written, and the values of number literals.
//
// Each kind of literal part keeps a one-byte flag set: quote character, triple quotes,
// prefix, whether the closing quote was missing, and (for plain strings and bytes) whether
// the content failed to decode, in which case the part's value is empty. The bits:
//
//   meaning              plain  bytes  f-string  t-string
//   double quotes        0x01   0x01   0x01      0x01
//   triple quoted        0x02   0x02   0x02      0x02
//   prefix u             0x04   -      -         -
//   prefix r             0x08   0x04   0x04      0x04
//   prefix R             0x10   0x08   0x08      0x08
//   invalid content      0x20   0x10   -         -
//   unclosed             0x40   0x20   0x10      0x10
//
// The case of u, b, f and t is not kept; r and R are kept apart.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "yarl_python_ast/text.h"
#include "yarl_python_ast/token.h"

namespace yarl::ast {

class Arena;
class DebugWriter;

enum class Quote : uint8_t { Single = 0, Double = 1 };

// The prefix of a plain string part.
struct PlainStringPrefix {
    enum class Kind : uint8_t { Empty, Unicode, Raw };
    Kind kind = Kind::Empty;
    bool uppercase = false;  // for Raw: the prefix was R

    static constexpr PlainStringPrefix empty() { return {}; }
    static constexpr PlainStringPrefix unicode() { return {Kind::Unicode, false}; }
    static constexpr PlainStringPrefix raw(bool uppercase) { return {Kind::Raw, uppercase}; }
    constexpr bool operator==(const PlainStringPrefix&) const = default;
};

// The prefix of a bytes, f-string or t-string part: only the kind letter, or raw.
struct RawOrRegularPrefix {
    enum class Kind : uint8_t { Regular, Raw };
    Kind kind = Kind::Regular;
    bool uppercase_r = false;  // for Raw: the prefix had R

    static constexpr RawOrRegularPrefix regular() { return {}; }
    static constexpr RawOrRegularPrefix raw(bool uppercase_r) { return {Kind::Raw, uppercase_r}; }
    constexpr bool operator==(const RawOrRegularPrefix&) const = default;
};

namespace detail {
// The bit positions of one flag type; `invalid` is 0 where the type has no such bit.
struct FlagBits {
    uint8_t unicode, raw_lower, raw_upper, invalid, unclosed;
    StringKind kind;
};
inline constexpr FlagBits kPlainBits{0x04, 0x08, 0x10, 0x20, 0x40, StringKind::Plain};
inline constexpr FlagBits kBytesBits{0, 0x04, 0x08, 0x10, 0x20, StringKind::Bytes};
inline constexpr FlagBits kFStringBits{0, 0x04, 0x08, 0, 0x10, StringKind::FString};
inline constexpr FlagBits kTStringBits{0, 0x04, 0x08, 0, 0x10, StringKind::TString};

template <const FlagBits& B, class Self>
class LiteralFlags {
public:
    static constexpr uint8_t DOUBLE_QUOTES = 0x01;
    static constexpr uint8_t TRIPLE_QUOTED = 0x02;
    static constexpr uint8_t RAW_LOWERCASE = B.raw_lower;
    static constexpr uint8_t RAW_UPPERCASE = B.raw_upper;
    static constexpr uint8_t UNCLOSED = B.unclosed;

    constexpr LiteralFlags() = default;
    static constexpr Self from_bits(uint8_t bits) {
        Self s;
        s.bits_ = bits;
        return s;
    }
    constexpr uint8_t bits() const { return bits_; }

    constexpr Quote quote_style() const {
        return (bits_ & DOUBLE_QUOTES) ? Quote::Double : Quote::Single;
    }
    constexpr bool is_triple_quoted() const { return bits_ & TRIPLE_QUOTED; }
    constexpr bool is_unclosed() const { return bits_ & UNCLOSED; }

    constexpr Self with_quote_style(Quote q) const {
        return with(DOUBLE_QUOTES, q == Quote::Double);
    }
    constexpr Self with_triple_quoted(bool on) const { return with(TRIPLE_QUOTED, on); }
    constexpr Self with_unclosed(bool on) const { return with(UNCLOSED, on); }

    // "'" or the double quote, tripled when triple quoted.
    constexpr std::string_view quote_text() const {
        if (is_triple_quoted()) return quote_style() == Quote::Double ? "\"\"\"" : "'''";
        return quote_style() == Quote::Double ? "\"" : "'";
    }
    // The kind letter of the part's type and its raw or unicode letter.
    constexpr StringPrefix string_prefix() const {
        StringPrefix p;
        p.kind = B.kind;
        if (bits_ & B.raw_lower)
            p.raw = RawState::RawLower;
        else if (bits_ & B.raw_upper)
            p.raw = RawState::RawUpper;
        else if (B.unicode != 0 && (bits_ & B.unicode))
            p.raw = RawState::Unicode;
        return p;
    }
    // The canonical prefix text ("", "u", "r", "R"; "b", "rb", "Rb"; "f", "rf", ...).
    std::string_view prefix_text() const { return string_prefix().text(); }

    // Prefix, opening quotes, the body as given (not escaped), closing quotes.
    void write_quoted(std::string& out, std::string_view body) const {
        out.append(prefix_text());
        out.append(quote_text());
        out.append(body);
        out.append(quote_text());
    }

    constexpr bool operator==(const LiteralFlags&) const = default;

protected:
    constexpr Self with(uint8_t bit, bool on) const {
        return from_bits(on ? (bits_ | bit) : (bits_ & ~bit));
    }
    uint8_t bits_ = 0;
};
}  // namespace detail

class StringLiteralFlags : public detail::LiteralFlags<detail::kPlainBits, StringLiteralFlags> {
public:
    static constexpr uint8_t UNICODE = 0x04;
    static constexpr uint8_t INVALID = 0x20;
    constexpr PlainStringPrefix prefix() const {
        switch (string_prefix().raw) {
            case RawState::RawLower: return PlainStringPrefix::raw(false);
            case RawState::RawUpper: return PlainStringPrefix::raw(true);
            case RawState::Unicode: return PlainStringPrefix::unicode();
            case RawState::None: break;
        }
        return PlainStringPrefix::empty();
    }
    constexpr StringLiteralFlags with_prefix(PlainStringPrefix p) const {
        uint8_t b = bits_ & ~(UNICODE | RAW_LOWERCASE | RAW_UPPERCASE);
        if (p.kind == PlainStringPrefix::Kind::Unicode) b |= UNICODE;
        if (p.kind == PlainStringPrefix::Kind::Raw) b |= p.uppercase ? RAW_UPPERCASE : RAW_LOWERCASE;
        return from_bits(b);
    }
    constexpr bool is_invalid() const { return bits_ & INVALID; }
    constexpr StringLiteralFlags with_invalid(bool on) const { return with(INVALID, on); }

    // From a string token (neither an f-string nor a t-string; anything else stops the
    // worker). When both raw bits are set, r wins.
    static StringLiteralFlags from_token_flags(TokenFlags flags);
};

namespace detail {
template <const FlagBits& B, class Self>
class RawOrRegularFlags : public LiteralFlags<B, Self> {
    using Base = LiteralFlags<B, Self>;

public:
    constexpr RawOrRegularPrefix prefix() const {
        switch (this->string_prefix().raw) {
            case RawState::RawLower: return RawOrRegularPrefix::raw(false);
            case RawState::RawUpper: return RawOrRegularPrefix::raw(true);
            default: break;
        }
        return RawOrRegularPrefix::regular();
    }
    constexpr Self with_prefix(RawOrRegularPrefix p) const {
        uint8_t b = this->bits_ & ~(Base::RAW_LOWERCASE | Base::RAW_UPPERCASE);
        if (p.kind == RawOrRegularPrefix::Kind::Raw)
            b |= p.uppercase_r ? Base::RAW_UPPERCASE : Base::RAW_LOWERCASE;
        return Base::from_bits(b);
    }
};
}  // namespace detail

class BytesLiteralFlags : public detail::RawOrRegularFlags<detail::kBytesBits, BytesLiteralFlags> {
public:
    static constexpr uint8_t INVALID = 0x10;
    constexpr bool is_invalid() const { return bits_ & INVALID; }
    constexpr BytesLiteralFlags with_invalid(bool on) const { return with(INVALID, on); }

    // From a bytes token (neither an f-string nor a t-string).
    static BytesLiteralFlags from_token_flags(TokenFlags flags);
};

class FStringFlags : public detail::RawOrRegularFlags<detail::kFStringBits, FStringFlags> {
public:
    // From an f-string start, middle or end token.
    static FStringFlags from_token_flags(TokenFlags flags);
};

class TStringFlags : public detail::RawOrRegularFlags<detail::kTStringBits, TStringFlags> {
public:
    // From a t-string token (and not an f-string).
    static TStringFlags from_token_flags(TokenFlags flags);
};

// The conversion of a replacement field; the stored value is the conversion character.
enum class Conversion : int8_t { None = -1, Str = 's', Ascii = 'a', Repr = 'r' };

// The self-documenting form of a replacement field (`{x = }`): the text between the opening
// brace and the expression, the expression's own text and the text after it up to the next
// token after "=", held as one text with the expression's position inside it. The three
// pieces are adjacent in the source, so the joined text is usually a view of the source.
class DebugText {
public:
    // Stops the worker when the texts are longer than 32-bit offsets allow.
    static DebugText make(Arena& arena, std::string_view leading, std::string_view expression,
                          std::string_view trailing);

    std::string_view text() const { return text_.as_str(); }
    std::string_view leading() const { return text().substr(0, expression_start_); }
    std::string_view expression() const {
        return text().substr(expression_start_, expression_end_ - expression_start_);
    }
    std::string_view trailing() const { return text().substr(expression_end_); }
    uint32_t expression_start() const { return expression_start_; }
    uint32_t expression_end() const { return expression_end_; }

private:
    Text text_;
    uint32_t expression_start_ = 0;
    uint32_t expression_end_ = 0;
};

// An integer literal: an unsigned 64-bit number when its value fits, else the literal's
// whole source text (with prefix and underscores).
class IntValue {
public:
    enum class ParseError : uint8_t { Empty, InvalidDigit };

    static IntValue small(uint64_t value) {
        IntValue v;
        v.small_ = value;
        return v;
    }
    // `text` must live as long as the tree (the source or the arena).
    static IntValue big(Text text) {
        IntValue v;
        v.big_ = text;
        v.is_big_ = true;
        return v;
    }
    // From the digits (no prefix, no underscores) in the radix (2 to 36): the number when it
    // fits 64 bits, else a copy of `literal_text` in the arena. No digits or a character that
    // is not a digit of the radix is an error.
    static std::expected<IntValue, ParseError> from_str_radix(Arena& arena, std::string_view digits,
                                                              uint32_t radix,
                                                              std::string_view literal_text);

    bool is_small() const { return !is_big_; }
    // The number; only for the small form.
    uint64_t as_u64() const;
    // The kept source text; only for the big form.
    Text big_text() const;
    // The number in decimal, or the kept text.
    std::string to_string() const;

    friend bool operator==(const IntValue& a, const IntValue& b);

private:
    IntValue() : small_(0) {}
    union {
        uint64_t small_;
        Text big_;
    };
    bool is_big_ = false;
};

class NumberValue {
public:
    enum class Kind : uint8_t { Int, Float, Complex };

    static NumberValue from_int(IntValue value) {
        NumberValue n(Kind::Int);
        n.int_ = value;
        return n;
    }
    static NumberValue from_float(double value) {
        NumberValue n(Kind::Float);
        n.float_ = value;
        return n;
    }
    static NumberValue complex(double real, double imag) {
        NumberValue n(Kind::Complex);
        n.complex_ = {real, imag};
        return n;
    }

    Kind kind() const { return kind_; }
    const IntValue& as_int() const;
    double as_float() const;
    double real() const;
    double imag() const;

    // Kind and value: an Int equals only an Int of the same form and content, floats compare
    // as floats (NaN is unequal to itself, 0.0 equals -0.0).
    friend bool operator==(const NumberValue& a, const NumberValue& b);

private:
    explicit NumberValue(Kind kind) : kind_(kind) {}
    struct ComplexParts {
        double real, imag;
    };
    union {
        IntValue int_;
        double float_;
        ComplexParts complex_;
    };
    Kind kind_;
};

void debug(DebugWriter& w, Quote v);
void debug(DebugWriter& w, PlainStringPrefix v);
void debug(DebugWriter& w, RawOrRegularPrefix v);
void debug(DebugWriter& w, StringLiteralFlags v);
void debug(DebugWriter& w, BytesLiteralFlags v);
void debug(DebugWriter& w, FStringFlags v);
void debug(DebugWriter& w, TStringFlags v);
void debug(DebugWriter& w, Conversion v);
void debug(DebugWriter& w, const DebugText& v);
void debug(DebugWriter& w, const IntValue& v);
void debug(DebugWriter& w, const NumberValue& v);

bool operator==(const DebugText& a, const DebugText& b);

}  // namespace yarl::ast
