// The values of number tokens and of IPython escape-command tokens, read back from the source.
#include <charconv>
#include <cmath>
#include <limits>

#include "yarl_python_parser/literal_value.h"
#include "yarl_python_parser/parser.h"

namespace yarl::parser {

using K = TokenKind;

namespace {

// The text without underscores: the text itself when it has none, else a copy in `buffer`.
std::string_view without_underscores(std::string_view text, std::string& buffer) {
    if (text.find('_') == std::string_view::npos) return text;
    buffer.clear();
    for (char c : text)
        if (c != '_') buffer.push_back(c);
    return buffer;
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc()) return value;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range leaves the value unwritten: decide between overflow and underflow from
    // the decimal exponent of the first significant digit.
    int64_t exponent = 0;
    size_t i = 0;
    int64_t first_digit_position = 0;  // 10^position is the weight of the first nonzero digit
    bool found = false;
    int64_t integer_digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!found && text[i] != '0') {
            found = true;
            first_digit_position = 0;
        }
        if (found) ++integer_digits;
    }
    if (found) first_digit_position = integer_digits - 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int64_t fraction_index = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            ++fraction_index;
            if (!found && text[i] != '0') {
                found = true;
                first_digit_position = -fraction_index;
            }
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (!found) return 0.0;
    return first_digit_position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

ast::IntValue Parser::parse_int_value() {
    const TextRange range = current_token_range();
    const std::string_view text = source_text(range);
    bump(K::Int);
    std::string buffer;
    uint32_t radix = 10;
    std::string_view digits = text;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
            case 'x': case 'X': radix = 16; break;
            case 'o': case 'O': radix = 8; break;
            case 'b': case 'B': radix = 2; break;
            default: break;
        }
    }
    if (radix != 10) {
        digits = without_underscores(text.substr(2), buffer);
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                         static_cast<int>(radix));
        if (ec == std::errc::result_out_of_range) return ast::IntValue::big(ast::Text(text));
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
            ORVIK_UNREACHABLE("lexer validated integer literal");
        }
        return ast::IntValue::small(value);
    }
    digits = without_underscores(text, buffer);
    uint64_t value = 0;
    if (digits.size() <= 16) {
        for (char c : digits) {
            if (c < '0' || c > '9') ORVIK_UNREACHABLE("lexer validated integer literal");
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return ast::IntValue::small(value);
    }
    for (char c : digits) {
        if (c < '0' || c > '9') ORVIK_UNREACHABLE("lexer validated integer literal");
        if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) {
            // The digits without underscores (the text itself when it had none).
            return ast::IntValue::big(ast::Text(digits.data() == text.data() ? text : arena().copy_str(digits)));
        }
    }
    return ast::IntValue::small(value);
}

double Parser::parse_float_value() {
    const std::string_view text = source_text(current_token_range());
    bump(K::Float);
    std::string buffer;
    auto value = parse_decimal_float(without_underscores(text, buffer));
    if (!value) ORVIK_UNREACHABLE("lexer validated float literal");
    return *value;
}

double Parser::parse_complex_value() {
    std::string_view text = source_text(current_token_range());
    bump(K::Complex);
    text.remove_suffix(1);  // the j or J
    std::string buffer;
    auto value = parse_decimal_float(without_underscores(text, buffer));
    if (!value) ORVIK_UNREACHABLE("lexer validated complex literal");
    return *value;
}

std::pair<ast::EscapeCommandKind, ast::Text> Parser::parse_ipython_escape_command_value(bool statement) {
    using E = ast::EscapeCommandKind;
    const std::string_view text = source_text(current_token_range());
    bump(K::IpyEscapeCommand);

    E kind;
    size_t prefix = 1;
    auto single = [](char c) -> std::optional<E> {
        switch (c) {
            case '!': return E::Shell;
            case '?': return E::Help;
            case '%': return E::Magic;
            case ',': return E::Quote;
            case ';': return E::Quote2;
            case '/': return E::Paren;
            default: return std::nullopt;
        }
    };
    if (statement && text.size() >= 2 && text[0] == text[1] && (text[0] == '!' || text[0] == '?' || text[0] == '%')) {
        kind = text[0] == '!' ? E::ShCap : text[0] == '?' ? E::Help2 : E::Magic2;
        prefix = 2;
    } else if (auto k = text.empty() ? std::nullopt : single(text[0])) {
        kind = *k;
    } else {
        ORVIK_UNREACHABLE("IPython escape token");
    }

    const bool help_end_detection =
        statement && (kind == E::Help || kind == E::Help2 || kind == E::Magic || kind == E::Magic2);
    std::string value;
    value.reserve(text.size());
    size_t i = prefix;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') break;
        if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                i += 2;
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '\r') {
                i += 2;
                if (i < text.size() && text[i] == '\n') ++i;
                continue;
            }
            value.push_back('\\');
            ++i;
            continue;
        }
        if (c == '?') {
            size_t run = 0;
            while (i + run < text.size() && text[i + run] == '?') ++run;
            size_t after = i + run;
            bool at_line_end = after == text.size() || text[after] == '\n' || text[after] == '\r';
            char last = value.empty() ? '\0' : value.back();
            if (help_end_detection && run <= 2 && !value.empty() && last != ' ' && last != '\t' &&
                last != '\f' && at_line_end) {
                E original = kind;
                kind = run == 1 ? E::Help : E::Help2;
                if (original == E::Magic || original == E::Magic2) {
                    std::string prefixed(original == E::Magic ? 1 : 2, '%');
                    prefixed += value;
                    value = std::move(prefixed);
                } else {
                    size_t strip = value.find_first_not_of("? ");
                    value.erase(0, strip == std::string::npos ? value.size() : strip);
                }
                break;
            }
            value.append(run, '?');
            i = after;
            continue;
        }
        value.push_back(c);
        ++i;
    }
    return {kind, ast::Text(arena().copy_str(value))};
}

}  // namespace yarl::parser
