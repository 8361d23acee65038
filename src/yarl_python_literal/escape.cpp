#include "yarl_python_literal/escape.h"

#include <array>
#include <cstring>
#include <limits>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace yarl::literal {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr int64_t kMaxTotal = std::numeric_limits<int64_t>::max();

bool is_printable(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    switch (ucd::latest().general_category(c)) {
        case ucd::GeneralCategory::Cn:
        case ucd::GeneralCategory::Zs:
        case ucd::GeneralCategory::Zl:
        case ucd::GeneralCategory::Zp:
        case ucd::GeneralCategory::Cc:
        case ucd::GeneralCategory::Cf:
        case ucd::GeneralCategory::Co:
        case ucd::GeneralCategory::Cs:
            return false;
        default:
            return true;
    }
}

// The length of the escape of a character written in hexadecimal.
constexpr uint32_t hex_escape_len(char32_t c) { return c < 0x100 ? 4 : c < 0x10000 ? 6 : 10; }

// "\xNN", "\uNNNN" or "\UNNNNNNNN"; returns the length.
size_t hex_escape(char32_t c, char* buf) {
    size_t n = hex_escape_len(c);
    buf[0] = '\\';
    buf[1] = n == 4 ? 'x' : n == 6 ? 'u' : 'U';
    for (size_t i = n; i > 2; --i) {
        buf[i - 1] = kHex[c & 15];
        c >>= 4;
    }
    return n;
}

// The two-character escape of tab, line feed, carriage return, backslash and the quote `q`, or
// 0 when the ASCII character has none.
char short_escape(unsigned char b, char q) {
    switch (b) {
        case '\t': return 't';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\\': return '\\';
        default: return b == static_cast<unsigned char>(q) ? q : 0;
    }
}

// The bytes an ASCII character takes in a body, quotes counted as 1 (their escapes are added
// once the quote is chosen).
constexpr std::array<uint8_t, 128> kAsciiCost = [] {
    std::array<uint8_t, 128> t{};
    for (int b = 0; b < 128; ++b) t[b] = (b < 0x20 || b == 0x7F) ? 4 : 1;
    t['\\'] = t['\t'] = t['\n'] = t['\r'] = 2;
    return t;
}();

struct Total {
    int64_t value;
    bool overflowed = false;
    bool add(int64_t n) {
        if (__builtin_add_overflow(value, n, &value) || value > kMaxTotal) {
            overflowed = true;
            return false;
        }
        return true;
    }
};

// Collects output into runs copied in one piece; escapes flush the run before them.
class BodyWriter {
public:
    BodyWriter(const char* data, TextSink sink) : data_(data), sink_(sink) {}
    // Bytes [start, end) need an escape: the run before them is written, then the escape.
    bool escape(size_t start, size_t end, std::string_view escape) {
        if (start > run_start_ && !sink_(std::string_view(data_ + run_start_, start - run_start_))) return false;
        run_start_ = end;
        return sink_(escape);
    }
    bool finish(size_t end) {
        return end <= run_start_ || sink_(std::string_view(data_ + run_start_, end - run_start_));
    }

private:
    const char* data_;
    TextSink sink_;
    size_t run_start_ = 0;
};

bool grapheme_extends(char32_t c) {
    auto g = ucd::latest().grapheme_cluster_break(c);
    return g == ucd::GraphemeClusterBreak::Extend || g == ucd::GraphemeClusterBreak::SpacingMark ||
           g == ucd::GraphemeClusterBreak::ZWJ;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (len == 0 || b > 0xF4 || i + len > bytes.size()) return false;
        char32_t c = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            auto cont = static_cast<unsigned char>(bytes[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = (c << 6) | (cont & 0x3F);
        }
        constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

QuoteChoice choose_quote(uint64_t single_quotes, uint64_t double_quotes, Quote preferred) {
    uint64_t primary = preferred == Quote::Single ? single_quotes : double_quotes;
    uint64_t secondary = preferred == Quote::Single ? double_quotes : single_quotes;
    if (primary > 0 && secondary == 0)
        return {preferred == Quote::Single ? Quote::Double : Quote::Single, 0};
    return {preferred, primary};
}

StrEscaper::StrEscaper(std::string_view text, Quote preferred) : StrEscaper(text, preferred, false) {}

StrEscaper StrEscaper::with_fixed_quote(std::string_view text, Quote quote) {
    return StrEscaper(text, quote, true);
}

StrEscaper::StrEscaper(std::string_view text, Quote quote, bool fixed) : text_(text) {
    Total total{2};
    uint64_t singles = 0, doubles = 0;
    auto decide = [&] {
        if (fixed) return QuoteChoice{quote, quote == Quote::Single ? singles : doubles};
        return choose_quote(singles, doubles, quote);
    };
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int64_t cost;
        if (b < 0x80) {
            singles += b == '\'';
            doubles += b == '"';
            cost = kAsciiCost[b];
            ++i;
        } else {
            size_t start = i;
            char32_t c = ucd::decode_utf8(text, i);
            cost = is_printable(c) ? static_cast<int64_t>(i - start) : hex_escape_len(c);
        }
        if (!total.add(cost)) {
            layout_ = {decide().quote, std::nullopt};
            return;
        }
    }
    QuoteChoice choice = decide();
    if (!total.add(static_cast<int64_t>(choice.escaped_quotes > static_cast<uint64_t>(kMaxTotal)
                                            ? kMaxTotal
                                            : choice.escaped_quotes))) {
        layout_ = {choice.quote, std::nullopt};
        return;
    }
    layout_ = {choice.quote, static_cast<uint64_t>(total.value - 2)};
}

bool StrEscaper::write_body(TextSink sink) const {
    if (is_unchanged()) return sink(text_);
    const char q = quote_char(layout_.quote);
    BodyWriter out(text_.data(), sink);
    const std::vector<uint32_t>* forced = forced_ ? &*forced_ : nullptr;
    size_t next_forced = 0;
    size_t i = 0;
    char buf[10];
    while (i < text_.size()) {
        size_t start = i;
        auto b = static_cast<unsigned char>(text_[i]);
        if (b < 0x80) {
            ++i;
            if (char e = short_escape(b, q)) {
                buf[0] = '\\';
                buf[1] = e;
                if (!out.escape(start, i, std::string_view(buf, 2))) return false;
            } else if (b < 0x20 || b == 0x7F) {
                if (!out.escape(start, i, std::string_view(buf, hex_escape(b, buf)))) return false;
            }
            continue;
        }
        char32_t c = ucd::decode_utf8(text_, i);
        bool is_forced = forced && next_forced < forced->size() && (*forced)[next_forced] == start;
        if (is_forced) ++next_forced;
        if (is_forced || !is_printable(c)) {
            if (!out.escape(start, i, std::string_view(buf, hex_escape(c, buf)))) return false;
        }
    }
    return out.finish(text_.size());
}

void StrEscaper::write_body(std::string& out) const {
    if (layout_.escaped_len) out.reserve(out.size() + *layout_.escaped_len);
    write_body([&](std::string_view piece) {
        out.append(piece);
        return true;
    });
}

StrEscaper StrEscaper::with_ambiguity_escapes() && {
    if (forced_) return std::move(*this);
    bool ascii = true;
    for (char ch : text_) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return std::move(*this);

    const ucd::UnicodeData& data = ucd::latest();
    const std::string_view text = text_;
    const char q = quote_char(layout_.quote);
    std::vector<uint32_t> forced;
    const bool whole_nfc = data.is_nfc(text);

    auto char_at = [&](size_t at, size_t& next) {
        next = at;
        return ucd::decode_utf8(text, next);
    };
    // Printable characters that are escaped although printable.
    auto invisible = [&](char32_t c) {
        return c >= 0x80 && is_printable(c) && (c == 0x2800 || data.is_default_ignorable(c));
    };
    // Characters the body writer escapes in any case.
    auto escaped_anyway = [&](char32_t c) {
        if (c < 0x80) return short_escape(static_cast<unsigned char>(c), q) != 0 || c < 0x20 || c == 0x7F;
        return !is_printable(c);
    };
    auto push = [&](size_t offset) {
        ORVIK_ASSERT(forced.empty() || forced.back() < offset);
        forced.push_back(static_cast<uint32_t>(offset));
    };
    // The printable Prepend characters that end at `end` attach to what follows them: an escape
    // or the closing quote.
    auto record_prepend_before = [&](size_t end) {
        size_t first = end;
        while (first > 0) {
            size_t start = first - 1;
            while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
            if (!forced.empty() && start <= forced.back()) break;
            size_t next;
            char32_t c = char_at(start, next);
            if (data.grapheme_cluster_break(c) != ucd::GraphemeClusterBreak::Prepend || !is_printable(c)) break;
            first = start;
        }
        for (size_t at = first; at < end;) {
            push(at);
            char_at(at, at);
        }
    };

    bool previous_escaped = true;  // the opening quote counts as an escape
    size_t i = 0;
    while (i < text.size()) {
        size_t next;
        char32_t c = char_at(i, next);
        if (invisible(c) || (previous_escaped && c >= 0x80 && is_printable(c) && grapheme_extends(c))) {
            record_prepend_before(i);
            push(i);
            previous_escaped = true;
            i = next;
            continue;
        }
        if (escaped_anyway(c)) {
            record_prepend_before(i);
            previous_escaped = true;
            i = next;
            continue;
        }
        // A run of plain characters.
        size_t a = i, e = next;
        while (e < text.size()) {
            size_t after;
            char32_t d = char_at(e, after);
            if (escaped_anyway(d) || invisible(d)) break;
            e = after;
        }
        previous_escaped = false;
        i = e;
        if (whole_nfc) continue;
        // Characters of the run that normalisation would change are escaped, with the marks
        // that follow them.
        while (true) {
            if (a == e) {
                previous_escaped = true;
                break;
            }
            if (data.is_nfc(text.substr(a, e - a))) {
                previous_escaped = false;
                break;
            }
            size_t lo = 0, hi = e - a;
            while (true) {
                size_t mid = lo + (hi - lo) / 2;
                if (mid >= e - a) mid = e - a;
                while (mid > 0 && (static_cast<unsigned char>(text[a + mid]) & 0xC0) == 0x80) --mid;
                if (mid == lo) break;
                if (data.is_nfc(text.substr(a, mid)))
                    lo = mid;
                else
                    hi = mid;
            }
            size_t p = a + lo;
            record_prepend_before(p);
            push(p);
            size_t at;
            char_at(p, at);
            while (at < e) {
                size_t after;
                char32_t d = char_at(at, after);
                if (!grapheme_extends(d)) break;
                push(at);
                at = after;
            }
            a = at;
        }
    }
    record_prepend_before(text.size());

    if (layout_.escaped_len) {
        Total total{static_cast<int64_t>(*layout_.escaped_len) + 2};
        for (uint32_t offset : forced) {
            size_t next;
            char32_t c = char_at(offset, next);
            if (!total.add(static_cast<int64_t>(hex_escape_len(c)) - static_cast<int64_t>(next - offset))) break;
        }
        layout_.escaped_len = total.overflowed ? std::nullopt : std::optional<uint64_t>(total.value - 2);
    }
    forced_ = std::move(forced);
    return std::move(*this);
}

BytesEscaper::BytesEscaper(std::span<const uint8_t> bytes, Quote preferred) : bytes_(bytes) {
    Total total{3};
    uint64_t singles = 0, doubles = 0;
    for (uint8_t b : bytes) {
        singles += b == '\'';
        doubles += b == '"';
        if (!total.add(b < 0x80 ? kAsciiCost[b] : 4)) {
            layout_ = {choose_quote(singles, doubles, preferred).quote, std::nullopt};
            return;
        }
    }
    QuoteChoice choice = choose_quote(singles, doubles, preferred);
    if (!total.add(static_cast<int64_t>(choice.escaped_quotes))) {
        layout_ = {choice.quote, std::nullopt};
        return;
    }
    layout_ = {choice.quote, static_cast<uint64_t>(total.value - 3)};
}

bool BytesEscaper::write_body(TextSink sink) const {
    const char q = quote_char(layout_.quote);
    if (is_unchanged()) {
        // Printable ASCII only; anything else breaks the measurement.
        for (uint8_t b : bytes_)
            if (b < 0x20 || b >= 0x7F) [[unlikely]] orvik::platform::panic("ASCII bytes");
        return sink(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    }
    BodyWriter out(reinterpret_cast<const char*>(bytes_.data()), sink);
    char buf[4];
    for (size_t i = 0; i < bytes_.size(); ++i) {
        uint8_t b = bytes_[i];
        if (char e = b < 0x80 ? short_escape(b, q) : 0) {
            buf[0] = '\\';
            buf[1] = e;
            if (!out.escape(i, i + 1, std::string_view(buf, 2))) return false;
        } else if (b < 0x20 || b >= 0x7F) {
            if (!out.escape(i, i + 1, std::string_view(buf, hex_escape(b, buf)))) return false;
        }
    }
    return out.finish(bytes_.size());
}

void BytesEscaper::write_body(std::string& out) const {
    if (layout_.escaped_len) out.reserve(out.size() + *layout_.escaped_len);
    write_body([&](std::string_view piece) {
        out.append(piece);
        return true;
    });
}

namespace {

template <class Escaper>
bool write_display(const Escaper& escaper, bool triple_quoted, std::string_view prefix, TextSink sink) {
    const char q = quote_char(escaper.layout().quote);
    const char quotes[3] = {q, q, q};
    std::string_view delimiter(quotes, triple_quoted ? 3 : 1);
    return (prefix.empty() || sink(prefix)) && sink(delimiter) && escaper.write_body(sink) && sink(delimiter);
}

template <class Display>
std::string display_string(const Display& d) {
    std::string out;
    if (d.escaper.layout().escaped_len) out.reserve(*d.escaper.layout().escaped_len + 7);
    d.write([&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

}  // namespace

bool StrLiteralDisplay::write(TextSink sink) const { return write_display(escaper, triple_quoted, "", sink); }
std::string StrLiteralDisplay::to_string() const { return display_string(*this); }
bool BytesLiteralDisplay::write(TextSink sink) const { return write_display(escaper, triple_quoted, "b", sink); }
std::string BytesLiteralDisplay::to_string() const { return display_string(*this); }

}  // namespace yarl::literal
