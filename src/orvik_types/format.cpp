#include "orvik_types/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "orvik_platform/panic.h"
#include "orvik_types/unicode.h"
#include "ucd/ucd.h"

namespace orvik::types {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Quote choice: the double quote when the data holds a single quote and no double quote.
char choose_quote(std::string_view data) {
    const void* single = std::memchr(data.data(), '\'', data.size());
    if (single == nullptr) return '\'';
    const void* dbl = std::memchr(data.data(), '"', data.size());
    return dbl == nullptr ? '"' : '\'';
}

// Writes `text` minus its unescaped runs in as few sink calls as possible.
class RunWriter {
  public:
    RunWriter(std::string_view data, TextSink& sink) : data_(data), sink_(sink) {}
    // Flushes the run up to `pos` and writes `escape` in place of the bytes up to `next`.
    bool escape(size_t pos, size_t next, std::string_view escape) {
        if (pos > start_ && !sink_.write(data_.substr(start_, pos - start_))) return false;
        start_ = next;
        return sink_.write(escape);
    }
    bool finish() {
        if (data_.size() > start_) return sink_.write(data_.substr(start_));
        return true;
    }

  private:
    std::string_view data_;
    TextSink& sink_;
    size_t start_ = 0;
};

bool common_escape(char c, char quote, char (&buf)[2]) {
    switch (c) {
        case '\t':
            buf[1] = 't';
            break;
        case '\n':
            buf[1] = 'n';
            break;
        case '\r':
            buf[1] = 'r';
            break;
        case '\\':
            buf[1] = '\\';
            break;
        default:
            if (c != quote) return false;
            buf[1] = quote;
    }
    buf[0] = '\\';
    return true;
}

// The shortest round-trip digits of a finite, non-negative double, and its decimal exponent.
struct Digits {
    char digits[20];
    int count;
    int exponent;
};

Digits shortest_digits(double x) {
    Digits d{};
    if (x == 0) {
        d.digits[0] = '0';
        d.count = 1;
        d.exponent = 0;
        return d;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    ORVIK_ASSERT(ec == std::errc());
    // d[.ddd]e[+-]XX
    const char* p = buf;
    d.digits[d.count++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e')
            d.digits[d.count++] = *p++;
    }
    ++p;  // 'e'
    bool negative = *p == '-';
    ++p;
    int e = 0;
    while (p < end)
        e = e * 10 + (*p++ - '0');
    d.exponent = negative ? -e : e;
    return d;
}

}  // namespace

bool FixedTextBuffer::write(std::string_view text) {
    if (text.size() > kCapacity - len_) return false;
    std::memcpy(bytes_.data() + len_, text.data(), text.size());
    len_ += text.size();
    return true;
}

bool repr_str(std::string_view text, TextSink& sink) {
    char quote = choose_quote(text);
    char q[1] = {quote};
    if (!sink.write(std::string_view(q, 1))) return false;
    RunWriter run(text, sink);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            ++pos;
            char esc[2];
            if (common_escape(static_cast<char>(b), quote, esc)) {
                if (!run.escape(start, pos, std::string_view(esc, 2))) return false;
            } else if (b < 0x20 || b == 0x7F) {
                char hex[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
                if (!run.escape(start, pos, std::string_view(hex, 4))) return false;
            }
            continue;
        }
        char32_t c = decode_utf8_valid(text, pos);
        if (!is_repr_nonprintable(c)) continue;
        char buf[10];
        size_t n;
        if (c < 0x100) {
            buf[0] = '\\', buf[1] = 'x';
            n = 4;
        } else if (c < 0x10000) {
            buf[0] = '\\', buf[1] = 'u';
            n = 6;
        } else {
            buf[0] = '\\', buf[1] = 'U';
            n = 10;
        }
        for (size_t i = n; i > 2; --i) {
            buf[i - 1] = kHex[c & 15];
            c >>= 4;
        }
        if (!run.escape(start, pos, std::string_view(buf, n))) return false;
    }
    return run.finish() && sink.write(std::string_view(q, 1));
}

bool repr_bytes(std::span<const uint8_t> bytes, TextSink& sink) {
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    char quote = choose_quote(data);
    char head[2] = {'b', quote};
    if (!sink.write(std::string_view(head, 2))) return false;
    RunWriter run(data, sink);
    for (size_t pos = 0; pos < data.size(); ++pos) {
        uint8_t b = bytes[pos];
        char esc[2];
        if (common_escape(static_cast<char>(b), quote, esc)) {
            if (!run.escape(pos, pos + 1, std::string_view(esc, 2))) return false;
        } else if (b < 0x20 || b > 0x7E) {
            char hex[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
            if (!run.escape(pos, pos + 1, std::string_view(hex, 4))) return false;
        }
    }
    return run.finish() && sink.write(std::string_view(&head[1], 1));
}

bool repr_text_or_bytes(std::string_view data, bool is_bytes, TextSink& sink) {
    return is_bytes ? repr_bytes(data, sink) : repr_str(data, sink);
}

bool float_repr(double value, TextSink& sink) {
    if (std::isnan(value)) return sink.write("nan");
    if (std::signbit(value) && !sink.write("-")) return false;
    double x = std::fabs(value);
    if (std::isinf(x)) return sink.write("inf");
    Digits d = shortest_digits(x);
    std::string_view digits(d.digits, d.count);
    int n = d.count;
    int e = d.exponent;
    if (e < -4 || e > 15) {
        char buf[48];
        size_t len = 0;
        buf[len++] = d.digits[0];
        if (n > 1) {
            buf[len++] = '.';
            std::memcpy(buf + len, d.digits + 1, n - 1);
            len += n - 1;
        }
        buf[len++] = 'e';
        buf[len++] = e < 0 ? '-' : '+';
        int a = e < 0 ? -e : e;
        if (a >= 100) buf[len++] = static_cast<char>('0' + a / 100);
        buf[len++] = static_cast<char>('0' + a / 10 % 10);
        buf[len++] = static_cast<char>('0' + a % 10);
        return sink.write(std::string_view(buf, len));
    }
    if (e >= 0) {
        int k = e + 1;
        if (k < n) {
            return sink.write(digits.substr(0, k)) && sink.write(".") &&
                   sink.write(digits.substr(k));
        }
        static constexpr std::string_view kZeros = "0000000000000000";
        return sink.write(digits) && sink.write(kZeros.substr(0, k - n)) && sink.write(".0");
    }
    static constexpr std::string_view kZeros = "0000";
    return sink.write("0.") && sink.write(kZeros.substr(0, -e - 1)) && sink.write(digits);
}

bool repr_complex_part(double value, bool with_sign, TextSink& sink) {
    FixedTextBuffer buf;
    ORVIK_ASSERT(float_repr(value, buf));
    std::string_view text = buf.view();
    if (text.ends_with(".0")) text.remove_suffix(2);
    if (with_sign && !text.starts_with('-') && !sink.write("+")) return false;
    return sink.write(text);
}

bool complex_repr(double real, double imag, TextSink& sink) {
    if (real == 0 && !std::signbit(real)) {
        return repr_complex_part(imag, false, sink) && sink.write("j");
    }
    return sink.write("(") && repr_complex_part(real, false, sink) &&
           repr_complex_part(imag, true, sink) && sink.write("j)");
}

bool uuid_text(const Uuid& id, TextSink& sink) {
    char buf[36];
    size_t len = 0;
    for (size_t i = 0; i < 16; ++i) {
        buf[len++] = kHex[id[i] >> 4];
        buf[len++] = kHex[id[i] & 15];
        if (i == 3 || i == 5 || i == 7 || i == 9) buf[len++] = '-';
    }
    return sink.write(std::string_view(buf, len));
}

std::string float_plain_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    std::string out;
    if (std::signbit(value) && value != 0) out.push_back('-');
    double x = std::fabs(value);
    if (std::isinf(x)) return out + "inf";
    Digits d = shortest_digits(x);
    std::string_view digits(d.digits, d.count);
    int point = d.exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= d.count) {
        out += digits;
        out.append(static_cast<size_t>(point - d.count), '0');
    } else {
        out += digits.substr(0, point);
        out.push_back('.');
        out += digits.substr(point);
    }
    return out;
}

std::string float_repr_string(double value) {
    std::string out;
    StringSink sink(out);
    (void)float_repr(value, sink);
    return out;
}

std::string complex_repr_string(double real, double imag) {
    std::string out;
    StringSink sink(out);
    (void)complex_repr(real, imag, sink);
    return out;
}

std::string str_repr_string(std::string_view text) {
    std::string out;
    StringSink sink(out);
    (void)repr_str(text, sink);
    return out;
}

std::string bytes_repr_string(std::span<const uint8_t> bytes) {
    std::string out;
    StringSink sink(out);
    (void)repr_bytes(bytes, sink);
    return out;
}

std::string uuid_string(const Uuid& id) {
    std::string out;
    StringSink sink(out);
    (void)uuid_text(id, sink);
    return out;
}

namespace {

void append_debug_char(std::string& out, char32_t c, char quote) {
    switch (c) {
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\0':
            out += "\\0";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    if (c == static_cast<char32_t>(quote)) {
        out.push_back('\\');
        out.push_back(quote);
        return;
    }
    bool escape = c != ' ' && is_repr_nonprintable(c);
    if (!escape && c >= 0x80) escape = is_combining(c);
    if (escape) {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    } else {
        ucd::append_utf8(out, c);
    }
}

}  // namespace

std::string debug_quoted_str(std::string_view text) {
    std::string out = "\"";
    size_t pos = 0;
    while (pos < text.size()) {
        auto c = decode_utf8(text, pos);
        if (!c) {  // texts here are UTF-8; a stray byte is shown as its replacement character
            ++pos;
            c = 0xFFFD;
        }
        append_debug_char(out, *c, '"');
    }
    out.push_back('"');
    return out;
}

std::string debug_quoted_char(char32_t c) {
    std::string out = "'";
    append_debug_char(out, c, '\'');
    out.push_back('\'');
    return out;
}

}  // namespace orvik::types
