#include "orvik/fstring/format_spec.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvik/expressions/tree.h"
#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

constexpr std::u32string_view kPresentation = U"bcdeEfFgGnosxX%";

std::optional<Align> align_of(char32_t c) {
    switch (c) {
        case U'<': return Align::Left;
        case U'>': return Align::Right;
        case U'^': return Align::Center;
        case U'=': return Align::AfterSign;
        default: return std::nullopt;
    }
}

std::optional<Grouping> grouping_of(char32_t c) {
    if (c == U',') return Grouping::Comma;
    if (c == U'_') return Grouping::Underscore;
    return std::nullopt;
}

char grouping_char(Grouping g) { return g == Grouping::Comma ? ',' : '_'; }

bool is_decimal(char32_t c) { return ucd::latest().general_category(c) == ucd::GeneralCategory::Nd; }

// The value of a decimal digit: its distance from the first code point of its run of
// consecutive Nd code points, modulo 10.
uint32_t digit_value(char32_t c) {
    char32_t first = c;
    while (first > 0 && is_decimal(first - 1)) --first;
    return static_cast<uint32_t>((c - first) % 10);
}

class Reader {
public:
    explicit Reader(std::u32string chars) : chars_(std::move(chars)) {}
    bool at_end() const { return pos_ >= chars_.size(); }
    char32_t peek(size_t ahead = 0) const {
        return pos_ + ahead < chars_.size() ? chars_[pos_ + ahead] : 0;
    }
    size_t remaining() const { return chars_.size() - pos_; }
    void advance() { ++pos_; }
    bool eat(char32_t c) {
        if (at_end() || chars_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // A run of decimal digits: none, a value, or an overflow.
    std::expected<std::optional<uint64_t>, FormatSpecError> digits() {
        std::optional<uint64_t> value;
        while (!at_end() && is_decimal(chars_[pos_])) {
            const uint64_t d = digit_value(chars_[pos_]);
            const uint64_t v = value.value_or(0);
            if (v > (UINT64_MAX - d) / 10)
                return std::unexpected(FormatSpecError{FormatSpecError::Kind::Overflow, 0, {}});
            value = v * 10 + d;
            ++pos_;
        }
        return value;
    }

private:
    std::u32string chars_;
    size_t pos_ = 0;
};

}  // namespace

std::expected<ParsedFormatSpec, FormatSpecError> parse_format_spec(std::string_view text) {
    ParsedFormatSpec spec;
    if (text.empty()) return spec;
    Reader r(ucd::to_utf32(text));

    bool explicit_fill = false;
    if (r.remaining() >= 2 && align_of(r.peek(1))) {
        spec.fill = r.peek();
        spec.align = align_of(r.peek(1));
        explicit_fill = true;
        r.advance();
        r.advance();
    } else if (auto a = align_of(r.peek()); a && !r.at_end()) {
        spec.align = a;
        r.advance();
    }

    if (r.eat(U'+')) {
        spec.sign = Sign::Plus;
    } else if (r.eat(U'-')) {
        spec.sign = Sign::Minus;
    } else if (r.eat(U' ')) {
        spec.sign = Sign::Space;
    }
    if (r.eat(U'z')) spec.coerce_negative_zero = true;
    if (r.eat(U'#')) spec.alternate = true;
    if (r.eat(U'0')) {
        if (!explicit_fill) spec.fill = U'0';
        if (!spec.align) spec.zero_pad = true;
    }

    auto width = r.digits();
    if (!width) return std::unexpected(width.error());
    spec.width = width->value_or(0);

    if (auto g = grouping_of(r.peek()); g && !r.at_end()) {
        spec.grouping = g;
        r.advance();
    }

    if (r.eat(U'.')) {
        auto precision = r.digits();
        if (!precision) return std::unexpected(precision.error());
        spec.precision = *precision;
        if (auto g = grouping_of(r.peek()); g && !r.at_end()) {
            spec.fraction_grouping = g;
            r.advance();
        }
        if (!spec.precision && !spec.fraction_grouping)
            return std::unexpected(FormatSpecError{FormatSpecError::Kind::MissingPrecision, 0, {}});
    }

    if (r.remaining() > 1) return std::unexpected(FormatSpecError{FormatSpecError::Kind::Invalid, 0, {}});
    if (r.remaining() == 1) {
        const char32_t c = r.peek();
        if (const size_t i = kPresentation.find(c); i != std::u32string_view::npos) {
            spec.presentation = static_cast<PresentationType>(i);
        } else if (spec.grouping) {
            const auto other = grouping_of(c);
            std::string message =
                other && *other != *spec.grouping
                    ? std::string("Cannot specify both ',' and '_'.")
                    : fmt::format("Cannot specify '{}' with '{}'.", grouping_char(*spec.grouping),
                                  ucd::to_utf8(std::u32string(1, c)));
            return std::unexpected(
                FormatSpecError{FormatSpecError::Kind::Message, 0, std::move(message)});
        } else {
            return std::unexpected(FormatSpecError{FormatSpecError::Kind::UnknownCode, c, {}});
        }
    }
    return spec;
}

std::string format_spec_error_text(const FormatSpecError& error, std::string_view spec_text) {
    switch (error.kind) {
        case FormatSpecError::Kind::Invalid: return fmt::format("Invalid format specifier '{}'", spec_text);
        case FormatSpecError::Kind::Overflow: return "Too many decimal digits in format string";
        case FormatSpecError::Kind::MissingPrecision: return "Format specifier missing precision";
        case FormatSpecError::Kind::UnknownCode:
            return fmt::format("Unknown format code '{}'", ucd::to_utf8(std::u32string(1, error.code)));
        case FormatSpecError::Kind::Message: return error.message;
    }
    return error.message;
}

std::string format_spec_text(const ParsedFormatSpec& spec) {
    std::string out;
    if (spec.align) {
        if (spec.fill != U' ') ucd::append_utf8(out, spec.fill);
        out += "<>^="[static_cast<int>(*spec.align)];
    }
    if (spec.sign) out += "+- "[static_cast<int>(*spec.sign)];
    if (spec.coerce_negative_zero) out += 'z';
    if (spec.alternate) out += '#';
    if (spec.zero_pad) out += '0';
    if (spec.width != 0) out += std::to_string(spec.width);
    if (spec.grouping) out += grouping_char(*spec.grouping);
    if (spec.precision || spec.fraction_grouping) {
        out += '.';
        if (spec.precision) out += std::to_string(*spec.precision);
        if (spec.fraction_grouping) out += grouping_char(*spec.fraction_grouping);
    }
    if (spec.presentation) ucd::append_utf8(out, kPresentation[static_cast<size_t>(*spec.presentation)]);
    return out;
}

std::optional<uint64_t> pack_format_spec(const ParsedFormatSpec& spec) {
    if (spec.fill >= 256 || spec.width >= (uint64_t{1} << 20) || spec.coerce_negative_zero ||
        spec.fraction_grouping || (spec.precision && *spec.precision > kMaxEncodedPrecision))
        return std::nullopt;
    uint64_t word = spec.fill;
    if (spec.align) word |= uint64_t{1 + static_cast<uint64_t>(*spec.align)} << 8;
    if (spec.sign) word |= uint64_t{1 + static_cast<uint64_t>(*spec.sign)} << 11;
    if (spec.zero_pad) word |= uint64_t{1} << 13;
    word |= spec.width << 14;
    if (spec.precision) {
        const uint64_t p = *spec.precision + 1;
        if (p >= (uint64_t{1} << 21)) platform::panic("precision bounds-checked by MAX_ENCODED_PRECISION");
        word |= p << 34;
    }
    if (spec.presentation) word |= uint64_t{1 + static_cast<uint64_t>(*spec.presentation)} << 55;
    if (spec.grouping) word |= uint64_t{1 + static_cast<uint64_t>(*spec.grouping)} << 60;
    if (spec.alternate) word |= uint64_t{1} << 62;
    return word;
}

ParsedFormatSpec unpack_format_spec(uint64_t word) {
    ParsedFormatSpec spec;
    spec.fill = static_cast<char32_t>(word & 0xFF);
    if (const uint64_t align = (word >> 8) & 7; align >= 1 && align <= 4) {
        spec.align = static_cast<Align>(align - 1);
    } else if (spec.fill == 0) {
        spec.fill = U' ';
    }
    if (const uint64_t sign = (word >> 11) & 3; sign != 0) spec.sign = static_cast<Sign>(sign - 1);
    spec.zero_pad = (word >> 13) & 1;
    spec.width = (word >> 14) & 0xFFFFF;
    if (const uint64_t precision = (word >> 34) & 0x1FFFFF; precision != 0) spec.precision = precision - 1;
    if (const uint64_t type = (word >> 55) & 31; type >= 1 && type <= 15) {
        spec.presentation = static_cast<PresentationType>(type - 1);
    }
    if (const uint64_t grouping = (word >> 60) & 3; grouping == 1 || grouping == 2) {
        spec.grouping = static_cast<Grouping>(grouping - 1);
    }
    spec.alternate = (word >> 62) & 1;
    // Without an alignment the fill is the zero flag's '0' or the space, as the parser leaves it.
    if (!spec.align) spec.fill = spec.zero_pad ? U'0' : U' ';
    return spec;
}

}  // namespace orvik
