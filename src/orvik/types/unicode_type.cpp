#include "orvik/types/unicode_type.h"

#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "orvik/strings/exact_reserve.h"
#include "orvik/types/str_arg.h"
#include "orvik_types/unicode.h"
#include "ucd/char_types.h"

namespace orvik {

bool is_python_whitespace(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    const uint16_t record = ucd::char_type_index(c);
    return record == 1 || record == 2;
}

const std::array<uint8_t, 256> kWhitespaceByte = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 0x80; ++b)
        if (is_python_whitespace(b)) t[b] = kAsciiSpace;
    for (unsigned b : {0xC2u, 0xE1u, 0xE2u, 0xE3u}) t[b] = kMaybeSpace;
    return t;
}();

namespace {

// Decodes the code point starting at `i` (valid UTF-8 assumed); returns it and its length.
char32_t decode_at(std::string_view t, size_t i, size_t& len) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + len > t.size()) {  // truncated: treat the byte as a code point of its own
        len = 1;
        return c;
    }
    char32_t cp = c & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
    return cp;
}

// The start of the code point that ends at `end` (above 0).
size_t previous_start(std::string_view t, size_t end) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    return start;
}

size_t start_scan(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
        const uint8_t kind = kWhitespaceByte[static_cast<unsigned char>(t[i])];
        if (kind == kAsciiSpace) {
            ++i;
            continue;
        }
        size_t len;
        if (kind == kNotSpace || !is_python_whitespace(decode_at(t, i, len))) break;
        i += len;
    }
    return i;
}

size_t end_scan(std::string_view t) {
    size_t end = t.size();
    while (end > 0) {
        const unsigned char last = static_cast<unsigned char>(t[end - 1]);
        if (last < 0x80) {
            if (kWhitespaceByte[last] != kAsciiSpace) break;
            --end;
            continue;
        }
        const size_t start = previous_start(t, end);
        size_t len;
        const char32_t cp = decode_at(t, start, len);
        if (start + len != end || !is_python_whitespace(cp)) break;
        end = start;
    }
    return end;
}

std::optional<uint8_t> two_digits(std::string_view t, size_t pos, bool (*in_range)(int, int)) {
    if (pos >= t.size() || pos + 1 >= t.size()) return std::nullopt;
    const int a = t[pos] - '0', b = t[pos + 1] - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9 || !in_range(a, b)) return std::nullopt;
    return static_cast<uint8_t>(a * 10 + b);
}

uint16_t flags_of(char32_t c) { return ucd::char_type(c).flags; }

// Whether every code point of a non-empty text passes.
template <class Pred>
bool all_code_points(std::string_view text, Pred&& pred) {
    if (text.empty()) return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len;
        const char32_t c = decode_at(text, pos, len);
        if (!pred(c)) return false;
        pos += len;
    }
    return true;
}

bool all_have(std::string_view text, uint16_t mask) {
    return all_code_points(text, [mask](char32_t c) { return (flags_of(c) & mask) != 0; });
}

void push_code_point(std::string& out, char32_t c) {
    char buf[4];
    out.append(buf, types::encode_utf8(c, buf));
}

void push_case_mapping(std::string& out, char32_t c, int32_t mapping) {
    char32_t single;
    for (char32_t m : ucd::case_mapping(c, mapping, single)) push_code_point(out, m);
}

// Whether the text around a capital sigma at `pos` makes it the end of a word: a cased letter
// before it and none after it, case-ignorable characters passed over on both sides.
bool final_sigma(std::string_view text, size_t pos) {
    size_t at = pos;
    bool cased_before = false;
    while (at > 0) {
        at = previous_start(text, at);
        size_t len;
        const uint16_t f = flags_of(decode_at(text, at, len));
        if (f & ucd::kCharCaseIgnorable) continue;
        cased_before = (f & ucd::kCharCased) != 0;
        break;
    }
    if (!cased_before) return false;
    at = pos + 2;
    while (at < text.size()) {
        size_t len;
        const uint16_t f = flags_of(decode_at(text, at, len));
        at += len;
        if (f & ucd::kCharCaseIgnorable) continue;
        return (f & ucd::kCharCased) == 0;
    }
    return true;
}

std::optional<ResourceError> check(const ResourceTracker* tracker, uint64_t bytes) {
    return tracker ? tracker->check_memory(bytes) : std::nullopt;
}

constexpr uint64_t kCaseCheckedFrom = 8'334;  // 12 x 8,334 bytes passes 100,000
constexpr uint64_t kMaxBytesPerByte = 12;     // three code points of four bytes each

}  // namespace

std::string_view strip_whitespace(std::string_view text) { return rstrip_whitespace(lstrip_whitespace(text)); }
std::string_view lstrip_whitespace(std::string_view text) { return text.substr(start_scan(text)); }
std::string_view rstrip_whitespace(std::string_view text) { return text.substr(0, end_scan(text)); }

bool text_isalnum(std::string_view text) {
    return all_have(text, ucd::kCharAlpha | ucd::kCharDecimal | ucd::kCharDigit | ucd::kCharNumeric);
}
bool text_isalpha(std::string_view text) { return all_have(text, ucd::kCharAlpha); }
bool text_isdecimal(std::string_view text) {
    return all_code_points(text, [](char32_t c) { return ucd::char_type_index(c) == 5; });
}
bool text_isdigit(std::string_view text) { return all_have(text, ucd::kCharDigit); }
bool text_isnumeric(std::string_view text) { return all_have(text, ucd::kCharNumeric); }
bool text_isspace(std::string_view text) { return all_code_points(text, is_python_whitespace); }
bool text_isprintable(std::string_view text) {
    return text.empty() || all_have(text, ucd::kCharPrintable);
}

namespace {

// islower and isupper: no code point of the other case or titlecase, at least one of `want`.
bool case_test(std::string_view text, uint16_t want, uint16_t refuse) {
    bool any = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len;
        const uint16_t f = flags_of(decode_at(text, pos, len));
        pos += len;
        if (f & (refuse | ucd::kCharTitle)) return false;
        if (f & want) any = true;
    }
    return any;
}

}  // namespace

bool text_islower(std::string_view text) { return case_test(text, ucd::kCharLower, ucd::kCharUpper); }
bool text_isupper(std::string_view text) { return case_test(text, ucd::kCharUpper, ucd::kCharLower); }

bool text_istitle(std::string_view text) {
    bool previous_cased = false;
    bool any_cased = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len;
        const uint16_t f = flags_of(decode_at(text, pos, len));
        pos += len;
        if (f & (ucd::kCharUpper | ucd::kCharTitle)) {
            if (previous_cased) return false;
            previous_cased = any_cased = true;
        } else if (f & ucd::kCharLower) {
            if (!previous_cased) return false;
            previous_cased = any_cased = true;
        } else {
            previous_cased = false;
        }
    }
    return any_cased;
}

bool text_isidentifier(std::string_view text) {
    if (text.empty()) return false;
    size_t len;
    if (!(flags_of(decode_at(text, 0, len)) & ucd::kCharIdStart)) return false;
    return len == text.size() || all_have(text.substr(len), ucd::kCharIdContinue);
}

void push_lower_char(std::string& out, std::string_view text, size_t pos, char32_t c) {
    if (c == 0x03A3) {
        push_code_point(out, final_sigma(text, pos) ? 0x03C2 : 0x03C3);
        return;
    }
    push_case_mapping(out, c, ucd::char_type(c).lower);
}

namespace {

// Eight ASCII bytes mapped by one of the one-to-one ASCII case operations: a byte is in
// ['a', 'z'] when adding 0x1F sets its top bit and adding 0x05 does not (no byte is above 0x7F,
// so no carry crosses into the next byte), and its case flips by the bit 0x20.
uint64_t map_ascii_word(uint64_t w, bool to_upper, bool to_lower) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTop = 0x8080808080808080ull;
    auto in_range = [](uint64_t x, unsigned lo, unsigned hi) {
        return ((x + (0x80 - lo) * kOnes) & ~(x + (0x80 - hi - 1) * kOnes)) & kTop;
    };
    uint64_t flip = 0;
    if (to_upper) flip |= in_range(w, 'a', 'z');
    if (to_lower) flip |= in_range(w, 'A', 'Z');
    return w ^ (flip >> 2);
}

}  // namespace

// Maps the ASCII bytes [in, in + n) into `out` by one of the one-to-one ASCII case operations
// (everything but titlecase and capitalize), eight bytes at a time.
void map_ascii_case(CaseOp op, const char* in, char* out, size_t n) {
    const bool to_upper = op == CaseOp::Upper || op == CaseOp::Swapcase;
    const bool to_lower = op != CaseOp::Upper;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = map_ascii_word(w, to_upper, to_lower);
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) {
        const char ch = in[i];
        const bool flip = (to_upper && ch >= 'a' && ch <= 'z') || (to_lower && ch >= 'A' && ch <= 'Z');
        out[i] = flip ? static_cast<char>(ch ^ 0x20) : ch;
    }
}

namespace {

// Title case of the ASCII bytes [in, in + n) into `out`, eight bytes at a time: a letter after a
// letter is lowered, any other letter raised (letters are the only cased ASCII characters).
// `previous_cased` tells whether the character before `in` is cased; returns whether the last
// byte is a letter.
bool title_ascii(const char* in, char* out, size_t n, bool previous_cased) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTop = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        const uint64_t folded = w | (0x20 * kOnes);
        const uint64_t letters = ((folded + (0x80 - 'a') * kOnes) & ~(folded + (0x80 - 'z' - 1) * kOnes)) & kTop;
        // Each byte's flag moved onto the byte after it (the first byte's from before the word).
        const uint64_t after_letter = (letters << 8) | (previous_cased ? 0x80u : 0u);
        w = (w | ((letters & after_letter) >> 2)) & ~((letters & ~after_letter) >> 2);
        std::memcpy(out + i, &w, 8);
        previous_cased = (letters >> 63) != 0;
    }
    for (; i < n; ++i) {
        const char ch = in[i];
        const bool upper = ch >= 'A' && ch <= 'Z';
        const bool lower = ch >= 'a' && ch <= 'z';
        out[i] = (previous_cased ? upper : lower) ? static_cast<char>(ch ^ 0x20) : ch;
        previous_cased = upper || lower;
    }
    return previous_cased;
}

}  // namespace

// The end of the run of ASCII bytes starting at `pos`.
size_t ascii_run_end(std::string_view text, size_t pos) {
    const size_t n = text.size();
    while (pos + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, text.data() + pos, 8);
        if (w & 0x8080808080808080ull) break;
        pos += 8;
    }
    while (pos < n && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    return pos;
}

namespace {

// Writes the UTF-8 form of `c` at `w`; returns its length.
size_t put_code_point(char* w, char32_t c) {
    if (c < 0x80) {
        w[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        w[0] = static_cast<char>(0xC0 | (c >> 6));
        w[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        w[0] = static_cast<char>(0xE0 | (c >> 12));
        w[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        w[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    w[0] = static_cast<char>(0xF0 | (c >> 18));
    w[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    w[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    w[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Writes the mapping of the character `c`, whose `len` bytes are at `in`, at `w`; returns the
// bytes written (at most 12).
size_t put_case_mapping(char* w, const char* in, size_t len, char32_t c, int32_t mapping) {
    if (mapping == 0) {
        std::memcpy(w, in, len);
        return len;
    }
    char32_t single;
    size_t at = 0;
    for (char32_t m : ucd::case_mapping(c, mapping, single)) at += put_code_point(w + at, m);
    return at;
}

// The character starting with the non-ASCII byte at `p` (valid UTF-8) and its length.
char32_t decode_lead(const char* p, size_t& len) {
    const auto b = [p](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(p[i])); };
    const char32_t lead = b(0);
    if (lead < 0xE0) {
        len = 2;
        return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    }
    if (lead < 0xF0) {
        len = 3;
        return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    len = 4;
    return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// The upper, lower, casefold and title mappings of the two-byte characters (U+0080 to U+07FF)
// whose mapping is one two-byte character, as the two UTF-8 bytes of the result (lead byte
// high); 0 where the general path must run (longer results, and the lowercase of U+03A3, which
// depends on its neighbours). Built on first use from the character tables.
enum TwoByteMapping : uint8_t { kTwoByteUpper, kTwoByteLower, kTwoByteFold, kTwoByteTitle };

struct TwoByteCase {
    std::array<std::array<uint16_t, 0x800>, 4> bytes{};
    std::array<bool, 0x800> cased{};
};

const TwoByteCase& two_byte_case() {
    static const TwoByteCase table = [] {
        TwoByteCase t{};
        for (char32_t c = 0x80; c < 0x800; ++c) {
            const ucd::CharTypeRecord& r = ucd::char_type(c);
            t.cased[c] = (r.flags & ucd::kCharCased) != 0;
            const int32_t mappings[4] = {r.upper, r.lower, r.fold, r.title};
            for (int k = 0; k < 4; ++k) {
                if (k == kTwoByteLower && c == 0x03A3) continue;
                char32_t single;
                const std::span<const char32_t> m = ucd::case_mapping(c, mappings[k], single);
                if (m.size() != 1 || m[0] < 0x80 || m[0] >= 0x800) continue;
                t.bytes[k][c] = static_cast<uint16_t>(((0xC0u | (m[0] >> 6)) << 8) | (0x80u | (m[0] & 0x3F)));
            }
        }
        return t;
    }();
    return table;
}

// The code point of the two-byte character at `p`.
char32_t two_byte_char(const char* p) {
    return ((static_cast<unsigned char>(p[0]) & 0x1Fu) << 6) | (static_cast<unsigned char>(p[1]) & 0x3Fu);
}

// upper, lower, casefold and swapcase of a text that is not all ASCII, in one pass into a buffer
// that is kept at least as large as the rest of the input plus one character's mapping before
// each non-ASCII character (an ASCII byte gives one byte): eight ASCII bytes are mapped at a
// time, the other characters through the table.
// Texts up to this length are case-mapped character by character into a buffer that starts at
// their own size (the one-pass walk's buffer is larger than a short text needs).
constexpr size_t kShortCaseText = 64;

// Writes a two-byte mapping of the table (lead byte high) at `w`; returns 2.
size_t put_two_bytes(char* w, uint16_t m) {
    w[0] = static_cast<char>(m >> 8);
    w[1] = static_cast<char>(m & 0xFF);
    return 2;
}

// Writes the lower case of the character `c` (its `len` bytes at byte `pos` of `text`) at `w`,
// U+03A3 by the final-sigma rule; returns the bytes written.
size_t put_lower_mapping(char* w, std::string_view text, size_t pos, size_t len, char32_t c,
                         const ucd::CharTypeRecord& r) {
    if (c == 0x03A3) return put_code_point(w, final_sigma(text, pos) ? 0x03C2 : 0x03C3);
    return put_case_mapping(w, text.data() + pos, len, c, r.lower);
}

// Keeps the one-pass walks' buffer (`capacity` bytes, `w` written) at least as large as the
// `rest` of the input plus one character's mapping, growing it under the memory limit when
// `checked`.
std::optional<ResourceError> keep_case_room(std::string& out, uint64_t& capacity, size_t w, uint64_t rest, bool checked,
                                            const ResourceTracker* tracker) {
    if (capacity - w >= rest + kMaxBytesPerByte) return std::nullopt;
    const uint64_t grow = std::min(std::max<uint64_t>(rest, capacity / 8), kMaxBytesPerByte * rest) + kMaxBytesPerByte;
    // The old buffer lives while it is copied into the new one: the whole new buffer is
    // checked, not only the growth.
    if (checked)
        if (std::optional<ResourceError> e = check(tracker, capacity + grow)) return e;
    out.resize(w);
    reserve_exact(out, capacity + grow);
    capacity += grow;
    out.resize(capacity);
    return std::nullopt;
}

// The characters from the byte `from` on are mapped (the text before them still decides a
// final sigma), after the bytes of `prefix`.
std::expected<std::string, ResourceError> map_mixed(CaseOp op, std::string_view text, const ResourceTracker* tracker,
                                                    size_t from = 0, std::string_view prefix = {}) {
    constexpr uint64_t kTop = 0x8080808080808080ull;
    const uint64_t n = text.size();
    const bool checked = n >= kCaseCheckedFrom;
    uint64_t capacity = prefix.size() + (n - from) + kMaxBytesPerByte;
    if (checked)
        if (std::optional<ResourceError> e = check(tracker, capacity)) return std::unexpected(*e);
    const bool to_upper = op == CaseOp::Upper || op == CaseOp::Swapcase;
    const bool to_lower = op != CaseOp::Upper;
    const char* in = text.data();
    std::string out(capacity, '\0');
    if (!prefix.empty()) std::memcpy(out.data(), prefix.data(), prefix.size());
    size_t w = prefix.size();
    size_t pos = from;
    const std::array<uint16_t, 0x800>* two_byte = op == CaseOp::Upper      ? &two_byte_case().bytes[kTwoByteUpper]
                                                : op == CaseOp::Lower    ? &two_byte_case().bytes[kTwoByteLower]
                                                : op == CaseOp::Casefold ? &two_byte_case().bytes[kTwoByteFold]
                                                                         : nullptr;
    while (pos < n) {
        if (pos + 8 <= n) {
            // The output keeps room for the rest of the input, so the whole mapped word is
            // written; only its bytes before the first non-ASCII one count (the word's sums
            // carry only upwards, so those are right).
            uint64_t word;
            std::memcpy(&word, in + pos, 8);
            const uint64_t top = word & kTop;
            const uint64_t mapped = map_ascii_word(word, to_upper, to_lower);
            std::memcpy(out.data() + w, &mapped, 8);
            if (!top) {
                pos += 8;
                w += 8;
                continue;
            }
            const size_t ascii = static_cast<size_t>(std::countr_zero(top)) / 8;
            pos += ascii;
            w += ascii;
        }
        const unsigned char b = static_cast<unsigned char>(in[pos]);
        if (b < 0x80) {
            const bool flip = (to_upper && b >= 'a' && b <= 'z') || (to_lower && b >= 'A' && b <= 'Z');
            out[w++] = static_cast<char>(flip ? b ^ 0x20 : b);
            ++pos;
            continue;
        }
        if (b < 0xE0 && two_byte) {
            // A two-byte character whose mapping is one two-byte character: from the table, and
            // the output does not grow.
            if (const uint16_t m = (*two_byte)[two_byte_char(in + pos)]) {
                w += put_two_bytes(out.data() + w, m);
                pos += 2;
                continue;
            }
        }
        if (std::optional<ResourceError> e = keep_case_room(out, capacity, w, n - pos, checked, tracker))
            return std::unexpected(*e);
        size_t len;
        const char32_t c = decode_lead(in + pos, len);
        const ucd::CharTypeRecord& r = ucd::char_type(c);
        char* at = out.data() + w;
        const bool lower = op == CaseOp::Lower || (op == CaseOp::Swapcase && (r.flags & ucd::kCharUpper));
        if (lower) {
            w += put_lower_mapping(at, text, pos, len, c, r);
        } else if (op == CaseOp::Upper || (op == CaseOp::Swapcase && (r.flags & ucd::kCharLower))) {
            w += put_case_mapping(at, in + pos, len, c, r.upper);
        } else if (op == CaseOp::Casefold) {
            w += put_case_mapping(at, in + pos, len, c, r.fold);
        } else {
            std::memcpy(at, in + pos, len);
            w += len;
        }
        pos += len;
    }
    out.resize(w);
    return out;
}

// Title case of a text that is not all ASCII in one pass, as `map_mixed` walks: eight ASCII
// bytes at a time, two-byte characters from the table, the others by their mappings (the title
// case after an uncased character, else the lower case).
std::expected<std::string, ResourceError> title_mixed(std::string_view text, const ResourceTracker* tracker) {
    constexpr uint64_t kTop = 0x8080808080808080ull;
    const uint64_t n = text.size();
    const bool checked = n >= kCaseCheckedFrom;
    uint64_t capacity = n + kMaxBytesPerByte;
    if (checked)
        if (std::optional<ResourceError> e = check(tracker, capacity)) return std::unexpected(*e);
    const char* in = text.data();
    std::string out(capacity, '\0');
    size_t w = 0;
    size_t pos = 0;
    bool previous_cased = false;
    const TwoByteCase& table = two_byte_case();
    while (pos < n) {
        // The ASCII bytes before the next non-ASCII one (eight at a time while whole words are
        // ASCII).
        size_t ascii = 0;
        while (pos + ascii + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, in + pos + ascii, 8);
            const uint64_t top = word & kTop;
            if (top) {
                ascii += static_cast<size_t>(std::countr_zero(top)) / 8;
                break;
            }
            ascii += 8;
        }
        if (pos + ascii + 8 > n)
            while (pos + ascii < n && static_cast<unsigned char>(in[pos + ascii]) < 0x80) ++ascii;
        if (ascii > 0) {
            previous_cased = title_ascii(in + pos, out.data() + w, ascii, previous_cased);
            pos += ascii;
            w += ascii;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(in[pos]);
        if (b < 0xE0) {
            const char32_t c = two_byte_char(in + pos);
            if (const uint16_t m = table.bytes[previous_cased ? kTwoByteLower : kTwoByteTitle][c]) {
                w += put_two_bytes(out.data() + w, m);
                previous_cased = table.cased[c];
                pos += 2;
                continue;
            }
        }
        if (std::optional<ResourceError> e = keep_case_room(out, capacity, w, n - pos, checked, tracker))
            return std::unexpected(*e);
        size_t len;
        const char32_t c = decode_lead(in + pos, len);
        const ucd::CharTypeRecord& r = ucd::char_type(c);
        char* at = out.data() + w;
        if (!previous_cased) w += put_case_mapping(at, in + pos, len, c, r.title);
        else w += put_lower_mapping(at, text, pos, len, c, r);
        previous_cased = (r.flags & ucd::kCharCased) != 0;
        pos += len;
    }
    out.resize(w);
    return out;
}

}  // namespace

void ascii_text_case(CaseOp op, const char* in, char* out, size_t n) {
    if (op == CaseOp::Title) {
        title_ascii(in, out, n, false);
    } else if (op == CaseOp::Capitalize) {
        if (n > 0) {
            const char first = in[0];
            out[0] = first >= 'a' && first <= 'z' ? static_cast<char>(first ^ 0x20) : first;
            map_ascii_case(CaseOp::Lower, in + 1, out + 1, n - 1);
        }
    } else {
        map_ascii_case(op, in, out, n);
    }
}

std::expected<std::string, ResourceError> text_case(CaseOp op, std::string_view text, const ResourceTracker* tracker) {
    const uint64_t n = text.size();
    std::string out;
    if (text_is_ascii(text)) {
        // Upper, lower and casefold check their result over 100,000 bytes, the others from the
        // size at which the general road checks.
        const bool one_to_one = op == CaseOp::Upper || op == CaseOp::Lower || op == CaseOp::Casefold;
        if (one_to_one ? n > ResourceTracker::kLargeResultThreshold : n >= kCaseCheckedFrom)
            if (std::optional<ResourceError> e = check(tracker, n)) return std::unexpected(*e);
        out.resize(n);
        ascii_text_case(op, text.data(), out.data(), n);
        return out;
    }
    if (op != CaseOp::Title && op != CaseOp::Capitalize) return map_mixed(op, text, tracker);
    if (op == CaseOp::Title && n > kShortCaseText) return title_mixed(text, tracker);
    if (op == CaseOp::Capitalize && n > kShortCaseText) {
        // The first character's title case, then the lower case of the rest.
        size_t len;
        const char32_t c = decode_at(text, 0, len);
        std::string first;
        push_case_mapping(first, c, ucd::char_type(c).title);
        return map_mixed(CaseOp::Lower, text, tracker, len, first);
    }
    const bool checked = n >= kCaseCheckedFrom;
    if (checked) {
        if (std::optional<ResourceError> e = check(tracker, n + kMaxBytesPerByte)) return std::unexpected(*e);
        out.reserve(n + kMaxBytesPerByte);
    } else {
        out.reserve(n);
    }
    bool previous_cased = false;
    const TwoByteCase* two_byte_table = op == CaseOp::Title ? &two_byte_case() : nullptr;
    size_t pos = 0;
    while (pos < n) {
        if (checked && out.capacity() - out.size() < kMaxBytesPerByte) {
            const uint64_t rest = n - pos;
            const uint64_t grow = std::min(std::max<uint64_t>(rest, out.capacity() / 8), kMaxBytesPerByte * rest) + kMaxBytesPerByte;
            // The old buffer lives while it is copied into the new one: the whole new buffer is
            // checked, not only the growth.
            if (std::optional<ResourceError> e = check(tracker, out.capacity() + grow)) return std::unexpected(*e);
            reserve_exact(out, out.capacity() + grow);
        }
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80 && op == CaseOp::Title) {
            // A run of ASCII bytes: letters are the only cased characters.
            const size_t end = ascii_run_end(text, pos + 1);
            const size_t at = out.size();
            if (checked && out.capacity() - at < end - pos + kMaxBytesPerByte) {
                const uint64_t need = at + (end - pos) + (n - end) * kMaxBytesPerByte / 4 + kMaxBytesPerByte;
                if (std::optional<ResourceError> e = check(tracker, need)) return std::unexpected(*e);
                reserve_exact(out, need);
            }
            out.resize(at + (end - pos));
            previous_cased = title_ascii(text.data() + pos, out.data() + at, end - pos, previous_cased);
            pos = end;
            continue;
        }
        if (b < 0x80) {
            // ASCII: letters are the only cased characters and map by one bit.
            const bool upper = b >= 'A' && b <= 'Z';
            const bool lower = b >= 'a' && b <= 'z';
            bool to_upper = false, to_lower = false;
            switch (op) {
                case CaseOp::Upper: to_upper = lower; break;
                case CaseOp::Lower:
                case CaseOp::Casefold: to_lower = upper; break;
                case CaseOp::Swapcase: to_upper = lower, to_lower = upper; break;
                case CaseOp::Capitalize: to_upper = pos == 0 && lower, to_lower = pos != 0 && upper; break;
                case CaseOp::Title:
                    to_upper = !previous_cased && lower;
                    to_lower = previous_cased && upper;
                    previous_cased = upper || lower;
                    break;
            }
            out.push_back(static_cast<char>(to_upper ? b - 32 : to_lower ? b + 32 : b));
            ++pos;
            continue;
        }
        if (op == CaseOp::Title && b < 0xE0) {
            // A two-byte character: its mapping from the table when that is one two-byte
            // character.
            const char32_t c = two_byte_char(text.data() + pos);
            const TwoByteCase& t = *two_byte_table;
            if (const uint16_t m = t.bytes[previous_cased ? kTwoByteLower : kTwoByteTitle][c]) {
                out.push_back(static_cast<char>(m >> 8));
                out.push_back(static_cast<char>(m & 0xFF));
                previous_cased = t.cased[c];
                pos += 2;
                continue;
            }
        }
        size_t len;
        const char32_t c = decode_at(text, pos, len);
        const ucd::CharTypeRecord& r = ucd::char_type(c);
        switch (op) {
            case CaseOp::Upper: push_case_mapping(out, c, r.upper); break;
            case CaseOp::Lower: push_lower_char(out, text, pos, c); break;
            case CaseOp::Casefold: push_case_mapping(out, c, r.fold); break;
            case CaseOp::Swapcase:
                if (r.flags & ucd::kCharUpper) push_lower_char(out, text, pos, c);
                else if (r.flags & ucd::kCharLower) push_case_mapping(out, c, r.upper);
                else out.append(text.substr(pos, len));
                break;
            case CaseOp::Capitalize:
                if (pos == 0) push_case_mapping(out, c, r.title);
                else push_lower_char(out, text, pos, c);
                break;
            case CaseOp::Title:
                if (previous_cased) push_lower_char(out, text, pos, c);
                else push_case_mapping(out, c, r.title);
                previous_cased = (r.flags & ucd::kCharCased) != 0;
                break;
        }
        pos += len;
    }
    return out;
}

std::optional<uint8_t> read_two_digit_minute(std::string_view text, size_t pos) {
    return two_digits(text, pos, [](int a, int) { return a <= 5; });
}
std::optional<uint8_t> read_two_digit_day(std::string_view text, size_t pos) {
    return two_digits(text, pos, [](int a, int b) { return (a == 0 && b >= 1) || a == 1 || a == 2 || (a == 3 && b <= 1); });
}
std::optional<uint8_t> read_two_digit_hour(std::string_view text, size_t pos) {
    return two_digits(text, pos, [](int a, int b) { return a <= 1 || (a == 2 && b <= 3); });
}

}  // namespace orvik
