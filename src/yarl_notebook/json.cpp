#include "yarl_notebook/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace yarl::notebook {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool JsonNumber::operator==(const JsonNumber& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::PosInt: return pos == other.pos;
        case Kind::NegInt: return neg == other.neg;
        case Kind::Float: return value == other.value;
    }
    return false;
}

JsonValue JsonValue::string(std::string s) {
    JsonValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

JsonValue JsonValue::integer(int64_t n) {
    JsonValue v;
    v.kind = Kind::Number;
    if (n >= 0) {
        v.number.kind = JsonNumber::Kind::PosInt;
        v.number.pos = static_cast<uint64_t>(n);
    } else {
        v.number.kind = JsonNumber::Kind::NegInt;
        v.number.neg = n;
    }
    return v;
}

JsonValue JsonValue::array(std::vector<JsonValue> items) {
    JsonValue v;
    v.kind = Kind::Array;
    v.items = std::move(items);
    return v;
}

JsonValue JsonValue::object() {
    JsonValue v;
    v.kind = Kind::Object;
    return v;
}

void JsonValue::set_member(std::string key, JsonValue value) {
    for (auto& [k, v] : members)
        if (k == key) {
            v = std::move(value);
            return;
        }
    members.emplace_back(std::move(key), std::move(value));
}

const JsonValue* JsonValue::member(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::Null: return true;
        case Kind::Bool: return boolean == other.boolean;
        case Kind::Number: return number == other.number;
        case Kind::String: return text == other.text;
        case Kind::Array: return items == other.items;
        case Kind::Object:
            if (members.size() != other.members.size()) return false;
            for (const auto& [k, v] : members) {
                const JsonValue* theirs = other.member(k);
                if (!theirs || !(*theirs == v)) return false;
            }
            return true;
    }
    return false;
}

size_t JsonValue::heap_size() const {
    size_t n = text.capacity() + items.capacity() * sizeof(JsonValue) +
               members.capacity() * sizeof(std::pair<std::string, JsonValue>);
    for (const JsonValue& item : items) n += item.heap_size();
    for (const auto& [k, v] : members) n += k.capacity() + v.heap_size();
    return n;
}

JsonValue merge_duplicates(JsonValue value) {
    for (JsonValue& item : value.items) item = merge_duplicates(std::move(item));
    if (value.kind == JsonValue::Kind::Object) {
        std::vector<std::pair<std::string, JsonValue>> members = std::move(value.members);
        value.members.clear();
        for (auto& [k, v] : members) value.set_member(std::move(k), merge_duplicates(std::move(v)));
    }
    return value;
}

std::string float_text(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
    // The shortest digits that read back, then written out in plain decimal notation.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<size_t>(end - buffer));
    const size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    std::string out;
    if (mantissa.starts_with('-')) {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // digits[0] stands at 10^exponent.
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
    return out;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
                } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    // The C1 control characters, U+0080 to U+009F.
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string describe_value(const JsonValue& value) {
    switch (value.kind) {
        case JsonValue::Kind::Null: return "null";
        case JsonValue::Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
        case JsonValue::Kind::Number:
            switch (value.number.kind) {
                case JsonNumber::Kind::PosInt: return fmt::format("integer `{}`", value.number.pos);
                case JsonNumber::Kind::NegInt: return fmt::format("integer `{}`", value.number.neg);
                case JsonNumber::Kind::Float: return "floating point `" + float_text(value.number.value) + "`";
            }
            break;
        case JsonValue::Kind::String: return "string " + quoted(value.text);
        case JsonValue::Kind::Array: return "sequence";
        case JsonValue::Kind::Object: return "map";
    }
    return "value";
}

std::string JsonError::display() const {
    if (line == 0) return description;
    return fmt::format("{} at line {} column {}", description, line, column);
}

std::string JsonError::debug() const {
    return fmt::format("Error({}, line: {}, column: {})", quoted(description), line, column);
}

// ---- The reader

JsonError JsonReader::error_at(JsonError::Class error_class, std::string description, size_t position) const {
    position = std::min(position, text_.size());
    const std::string_view before = text_.substr(0, position);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t last_break = before.rfind('\n');
    const size_t column = last_break == std::string_view::npos ? position : position - last_break - 1;
    return JsonError{error_class, std::move(description), line, column};
}

JsonError JsonReader::data_error(std::string description) const {
    return error_at(JsonError::Class::Data, std::move(description), at_);
}

JsonError JsonReader::syntax_error_here(std::string description) const {
    return error_at(JsonError::Class::Syntax, std::move(description), at_ + 1);
}

JsonError JsonReader::eof_error(std::string description) const {
    return error_at(JsonError::Class::Eof, std::move(description), at_);
}

int JsonReader::peek() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
        ++at_;
    }
    return -1;
}

JsonResult<void> JsonReader::enter() {
    if (--remaining_depth_ == 0) return std::unexpected(syntax_error_here("recursion limit exceeded"));
    ++at_;
    first_.push_back(true);
    return {};
}

void JsonReader::leave() {
    ++remaining_depth_;
    first_.pop_back();
}

JsonResult<void> JsonReader::begin_object() { return enter(); }
JsonResult<void> JsonReader::begin_array() { return enter(); }

JsonResult<bool> JsonReader::next_key(std::string& key) {
    int c = peek();
    if (c == '}') {
        ++at_;
        leave();
        return false;
    }
    if (c == ',' && !first_.back()) {
        ++at_;
        c = peek();
    } else if (c == -1) {
        return std::unexpected(eof_error("EOF while parsing an object"));
    } else if (first_.back()) {
        first_.back() = false;
    } else {
        return std::unexpected(syntax_error_here("expected `,` or `}`"));
    }
    if (c == '}') return std::unexpected(syntax_error_here("trailing comma"));
    if (c == -1) return std::unexpected(eof_error("EOF while parsing a value"));
    if (c != '"') return std::unexpected(syntax_error_here("key must be a string"));
    JsonResult<std::string> read = read_string();
    if (!read) return std::unexpected(std::move(read.error()));
    key = std::move(*read);
    c = peek();
    if (c == -1) return std::unexpected(eof_error("EOF while parsing an object"));
    if (c != ':') return std::unexpected(syntax_error_here("expected `:`"));
    ++at_;
    return true;
}

JsonResult<bool> JsonReader::next_element() {
    int c = peek();
    if (c == ']') {
        ++at_;
        leave();
        return false;
    }
    if (c == ',' && !first_.back()) {
        ++at_;
        c = peek();
    } else if (c == -1) {
        return std::unexpected(eof_error("EOF while parsing a list"));
    } else if (first_.back()) {
        first_.back() = false;
    } else {
        return std::unexpected(syntax_error_here("expected `,` or `]`"));
    }
    if (c == ']') return std::unexpected(syntax_error_here("trailing comma"));
    if (c == -1) return std::unexpected(eof_error("EOF while parsing a value"));
    return true;
}

JsonResult<void> JsonReader::finish() {
    if (peek() != -1) return std::unexpected(syntax_error_here("trailing characters"));
    return {};
}

JsonResult<void> JsonReader::expect_ident(std::string_view rest) {
    for (char expected : rest) {
        if (at_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
        if (text_[at_++] != expected)
            return std::unexpected(error_at(JsonError::Class::Syntax, "expected ident", at_));
    }
    return {};
}

JsonResult<uint32_t> JsonReader::read_hex4() {
    if (text_.size() - at_ < 4) {
        at_ = text_.size();
        return std::unexpected(eof_error("EOF while parsing a string"));
    }
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(static_cast<unsigned char>(text_[at_++]));
        if (digit < 0) return std::unexpected(error_at(JsonError::Class::Syntax, "invalid escape", at_));
        n = n * 16 + static_cast<uint32_t>(digit);
    }
    return n;
}

JsonResult<std::string> JsonReader::read_string() {
    ++at_;  // the opening quotation mark
    std::string out;
    for (;;) {
        // The plain run up to the next quotation mark, backslash or control character.
        const size_t start = at_;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++at_;
        }
        out.append(text_.substr(start, at_ - start));
        if (at_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a string"));
        const char c = text_[at_++];
        if (c == '"') return out;
        if (c != '\\')
            return std::unexpected(error_at(JsonError::Class::Syntax,
                                            "control character (\\u0000-\\u001F) found while parsing a string", at_));
        if (at_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a string"));
        const char escape = text_[at_++];
        switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                JsonResult<uint32_t> first = read_hex4();
                if (!first) return std::unexpected(std::move(first.error()));
                uint32_t code = *first;
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return std::unexpected(error_at(JsonError::Class::Syntax, "lone leading surrogate in hex escape", at_));
                if (code >= 0xD800 && code <= 0xDBFF) {
                    for (char expected : {'\\', 'u'}) {
                        if (at_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a string"));
                        if (text_[at_++] != expected)
                            return std::unexpected(error_at(JsonError::Class::Syntax, "unexpected end of hex escape", at_));
                    }
                    JsonResult<uint32_t> second = read_hex4();
                    if (!second) return std::unexpected(std::move(second.error()));
                    if (*second < 0xDC00 || *second > 0xDFFF)
                        return std::unexpected(
                            error_at(JsonError::Class::Syntax, "lone leading surrogate in hex escape", at_));
                    code = (((code - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000;
                }
                append_utf8(out, code);
                break;
            }
            default: return std::unexpected(error_at(JsonError::Class::Syntax, "invalid escape", at_));
        }
    }
}

JsonResult<JsonNumber> JsonReader::read_number() {
    const size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    auto next = [&]() -> int { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; };
    if (next() == -1) return std::unexpected(eof_error("EOF while parsing a value"));
    bool overflow = false;
    uint64_t significand = 0;
    if (next() == '0') {
        ++at_;
        if (is_digit(next())) return std::unexpected(syntax_error_here("invalid number"));
    } else if (is_digit(next())) {
        while (is_digit(next())) {
            const uint64_t digit = static_cast<uint64_t>(text_[at_] - '0');
            if (significand > (UINT64_MAX - digit) / 10) overflow = true;
            significand = significand * 10 + digit;
            ++at_;
        }
    } else {
        ++at_;
        return std::unexpected(error_at(JsonError::Class::Syntax, "invalid number", at_));
    }
    bool is_float = overflow;
    auto digits_after = [&]() -> JsonResult<void> {
        if (!is_digit(next())) {
            if (next() == -1) return std::unexpected(eof_error("EOF while parsing a value"));
            return std::unexpected(syntax_error_here("invalid number"));
        }
        while (is_digit(next())) ++at_;
        return {};
    };
    if (next() == '.') {
        ++at_;
        is_float = true;
        if (auto done = digits_after(); !done) return std::unexpected(std::move(done.error()));
    }
    if (next() == 'e' || next() == 'E') {
        ++at_;
        is_float = true;
        if (next() == '+' || next() == '-') ++at_;
        if (auto done = digits_after(); !done) return std::unexpected(std::move(done.error()));
    }
    JsonNumber n;
    if (!is_float) {
        if (!negative) {
            n.kind = JsonNumber::Kind::PosInt;
            n.pos = significand;
            return n;
        }
        // Past the signed range, and "-0", the value is a double.
        if (significand != 0 && significand <= (uint64_t{1} << 63)) {
            n.kind = JsonNumber::Kind::NegInt;
            n.neg = significand == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(significand);
            return n;
        }
    }
    const std::string literal(text_.substr(start, at_ - start));
    const double value = std::strtod(literal.c_str(), nullptr);
    if (std::isinf(value)) return std::unexpected(error_at(JsonError::Class::Syntax, "number out of range", at_));
    n.kind = JsonNumber::Kind::Float;
    n.value = value;
    return n;
}

JsonResult<JsonValue> JsonReader::read_value(bool keep_duplicates) {
    const int c = peek();
    JsonValue v;
    switch (c) {
        case -1: return std::unexpected(eof_error("EOF while parsing a value"));
        case 'n':
            ++at_;
            if (auto done = expect_ident("ull"); !done) return std::unexpected(std::move(done.error()));
            return v;
        case 't':
        case 'f': {
            ++at_;
            if (auto done = expect_ident(c == 't' ? "rue" : "alse"); !done) return std::unexpected(std::move(done.error()));
            v.kind = JsonValue::Kind::Bool;
            v.boolean = c == 't';
            return v;
        }
        case '"': {
            JsonResult<std::string> text = read_string();
            if (!text) return std::unexpected(std::move(text.error()));
            return JsonValue::string(std::move(*text));
        }
        case '[': {
            if (auto entered = begin_array(); !entered) return std::unexpected(std::move(entered.error()));
            v.kind = JsonValue::Kind::Array;
            for (;;) {
                JsonResult<bool> more = next_element();
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) return v;
                JsonResult<JsonValue> item = read_value(keep_duplicates);
                if (!item) return item;
                v.items.push_back(std::move(*item));
            }
        }
        case '{': {
            if (auto entered = begin_object(); !entered) return std::unexpected(std::move(entered.error()));
            v.kind = JsonValue::Kind::Object;
            std::string key;
            for (;;) {
                JsonResult<bool> more = next_key(key);
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) return v;
                JsonResult<JsonValue> item = read_value(keep_duplicates);
                if (!item) return item;
                if (keep_duplicates)
                    v.members.emplace_back(std::move(key), std::move(*item));
                else
                    v.set_member(std::move(key), std::move(*item));
            }
        }
        default:
            if (c == '-' || is_digit(c)) {
                JsonResult<JsonNumber> n = read_number();
                if (!n) return std::unexpected(std::move(n.error()));
                v.kind = JsonValue::Kind::Number;
                v.number = *n;
                return v;
            }
            return std::unexpected(syntax_error_here("expected value"));
    }
}

}  // namespace yarl::notebook
