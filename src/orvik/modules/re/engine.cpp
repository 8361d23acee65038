#include "orvik/modules/re/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "orvik/strings/search.h"
#include "ucd/char_types.h"

namespace orvik::re_engine {

// ---- classes and folding -------------------------------------------------------------------------

bool is_word_char(char32_t c, bool ascii) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (ascii) return false;
    return ucd::char_has(c, ucd::kCharAlpha | ucd::kCharDecimal | ucd::kCharDigit | ucd::kCharNumeric);
}

bool is_digit_char(char32_t c, bool ascii) {
    if (c < 0x80) return c >= '0' && c <= '9';
    if (ascii) return false;
    return ucd::char_has(c, ucd::kCharDecimal);
}

bool is_space_char(char32_t c, bool ascii) {
    if (c < 0x80) {
        if (c == ' ' || (c >= 9 && c <= 13)) return true;
        return !ascii && c >= 0x1C && c <= 0x1F;
    }
    if (ascii) return false;
    return ucd::char_has(c, ucd::kCharSpace);
}

char32_t fold_key(char32_t c, bool ascii) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (ascii) return c;
    // The lowercase of the uppercase, each taken only when it is one code point: characters
    // that share an uppercase match each other (i and dotless i, s and long s, the sigmas).
    char32_t single = c;
    std::span<const char32_t> u = ucd::case_mapping(c, ucd::char_type(c).upper, single);
    const char32_t upper = u.size() == 1 ? u[0] : c;
    char32_t lowered = upper;
    std::span<const char32_t> l = ucd::case_mapping(upper, ucd::char_type(upper).lower, lowered);
    return l.size() == 1 ? l[0] : upper;
}

namespace {

// Every code point whose fold key is not itself, with that key, sorted by key: the variants a
// case-insensitive class test tries.
const std::vector<std::pair<char32_t, char32_t>>& folded_chars() {
    static const std::vector<std::pair<char32_t, char32_t>> table = [] {
        std::vector<std::pair<char32_t, char32_t>> out;
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (c == 0xD800) c = 0xE000;
            const char32_t k = fold_key(c, false);
            if (k != c) out.emplace_back(k, c);
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return table;
}

// The code points that fold like `c` (c itself first).
template <class F>
bool any_variant(char32_t c, bool ascii, F&& test) {
    if (test(c)) return true;
    const char32_t k = fold_key(c, ascii);
    if (k != c && test(k)) return true;
    if (ascii) {
        if (c < 0x80 && k >= 'a' && k <= 'z') return test(k - 32);
        return false;
    }
    const auto& table = folded_chars();
    auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, char32_t>(k, 0));
    for (; it != table.end() && it->first == k; ++it)
        if (it->second != c && test(it->second)) return true;
    return false;
}

inline char32_t decode_at(const unsigned char* s, size_t& i) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    if (b < 0xE0) {
        const char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
        i += 2;
        return c;
    }
    if (b < 0xF0) {
        const char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(s[i + 1] & 0x3F) << 6) |
                           (s[i + 2] & 0x3F);
        i += 3;
        return c;
    }
    const char32_t c = (static_cast<char32_t>(b & 0x07) << 18) | (static_cast<char32_t>(s[i + 1] & 0x3F) << 12) |
                       (static_cast<char32_t>(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    i += 4;
    return c;
}

// The code point ending just before byte i (i > 0).
inline char32_t decode_before(const unsigned char* s, size_t i) {
    size_t j = i - 1;
    while (j > 0 && (s[j] & 0xC0) == 0x80) --j;
    return decode_at(s, j);
}

inline size_t back_one(const unsigned char* s, size_t i) {
    --i;
    while (i > 0 && (s[i] & 0xC0) == 0x80) --i;
    return i;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

enum EscapeBit : uint8_t { kEscD = 1, kEscNotD = 2, kEscS = 4, kEscNotS = 8, kEscW = 16, kEscNotW = 32 };

}  // namespace

struct CharClass {
    uint64_t bits[2] = {0, 0};  // the final answer for ASCII code points
    bool negated = false;
    bool icase = false;
    bool ascii = false;
    uint8_t escapes = 0;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool raw(char32_t c) const {
        for (const auto& [lo, hi] : ranges)
            if (c >= lo && c <= hi) return true;
        if (escapes) {
            if ((escapes & kEscD) && is_digit_char(c, ascii)) return true;
            if ((escapes & kEscNotD) && !is_digit_char(c, ascii)) return true;
            if ((escapes & kEscS) && is_space_char(c, ascii)) return true;
            if ((escapes & kEscNotS) && !is_space_char(c, ascii)) return true;
            if ((escapes & kEscW) && is_word_char(c, ascii)) return true;
            if ((escapes & kEscNotW) && !is_word_char(c, ascii)) return true;
        }
        return false;
    }
    bool slow(char32_t c) const {
        const bool in = icase ? any_variant(c, ascii, [&](char32_t v) { return raw(v); }) : raw(c);
        return in != negated;
    }
    void finish() {
        for (char32_t c = 0; c < 128; ++c)
            if (slow(c)) bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
    bool matches(char32_t c) const {
        if (c < 128) return (bits[c >> 6] >> (c & 63)) & 1;
        return slow(c);
    }
};

enum class Op : uint8_t { Str, Char, CharIC, Any, AnyNL, Class, Assert, Split, Jmp, Save, BackRef, RepStart, RepLoop, RepChar, Look, Atomic, Cond, Match };

enum AssertKind : uint8_t { kBeginText, kBeginLine, kEndLine, kEndLineM, kEndText, kWordB, kNotWordB };
enum LookKind : uint8_t { kAhead, kNotAhead, kBehind, kNotBehind };
enum RepeatMode : uint8_t { kGreedy, kLazy, kPossessive };

struct Inst {
    Op op;
    uint8_t mode = 0;
    uint8_t flag = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t min = 0;
    uint32_t max = 0;
};

enum BtKind : uint8_t { kBtSlot, kBtCounter, kBtAlt, kBtRepExit, kBtRepBody, kBtGiveBack, kBtLazyMore };

struct Bt {
    uint8_t kind;
    uint32_t pc;
    uint32_t reg;
    size_t pos;
    size_t x;
    size_t y;
};

struct Scratch {
    std::vector<Bt> bt;
    std::vector<size_t> slots;
    std::vector<size_t> count;
    std::vector<size_t> last;
};

// ---- the parser ------------------------------------------------------------------------------

namespace {

struct Node {
    enum Kind : uint8_t { Empty, Lit, Any, Class, Assert, Group, Concat, Alt, Repeat, Atomic, Look, Cond, BackRef };
    Kind kind = Empty;
    bool icase = false;
    bool flag = false;  // dotall for Any, ascii for Assert and BackRef and Lit
    char32_t ch = 0;
    uint32_t index = 0;  // class index, group number, look kind
    uint8_t assert_kind = 0;
    uint32_t min = 0, max = 0;
    uint8_t mode = kGreedy;
    int group = -1;  // a capturing group's number
    std::vector<Node> kids;
    // The width in characters.
    uint64_t wmin = 0, wmax = 0;
    bool unbounded = false;
};

struct Flags {
    bool i = false, m = false, s = false, x = false, a = false;
};

uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t sat_mul(uint64_t a, uint64_t b) {
    uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

class Parser {
public:
    Parser(std::string_view text, bool ascii, std::vector<CharClass>& classes) : t_(text), classes_(classes) { f_.a = ascii; }

    std::expected<Node, EngineError> parse() {
        Node n = parse_alt();
        if (error_) return std::unexpected(std::move(*error_));
        if (i_ < t_.size()) fail(i_, "unmatched closing parenthesis");
        if (error_) return std::unexpected(std::move(*error_));
        return n;
    }
    size_t groups() const { return next_group_; }
    std::vector<std::pair<std::string, uint32_t>> names;

private:
    std::string_view t_;
    size_t i_ = 0;
    Flags f_;
    size_t next_group_ = 1;
    std::vector<std::pair<uint64_t, uint64_t>> group_widths_{{0, 0}};
    std::vector<bool> group_unbounded_{false};
    std::vector<CharClass>& classes_;
    std::optional<EngineError> error_;

    void fail(size_t at, std::string what) {
        if (!error_) error_ = EngineError{EngineErrorKind::Parse, at, std::move(what)};
    }
    bool at_end() const { return i_ >= t_.size(); }
    char peek() const { return at_end() ? '\0' : t_[i_]; }

    void skip_verbose() {
        if (!f_.x) return;
        while (!at_end()) {
            const char c = t_[i_];
            if (c == ' ' || (c >= 9 && c <= 13)) {
                ++i_;
            } else if (c == '#') {
                while (!at_end() && t_[i_] != '\n') ++i_;
            } else {
                break;
            }
        }
    }

    char32_t next_char() {
        size_t j = i_;
        const char32_t c = decode_at(reinterpret_cast<const unsigned char*>(t_.data()), j);
        i_ = j;
        return c;
    }

    static void width_concat(Node& n) {
        n.wmin = 0;
        n.wmax = 0;
        n.unbounded = false;
        for (const Node& k : n.kids) {
            n.wmin = sat_add(n.wmin, k.wmin);
            n.wmax = sat_add(n.wmax, k.wmax);
            n.unbounded = n.unbounded || k.unbounded;
        }
    }

    Node parse_alt() {
        Node first = parse_seq();
        if (peek() != '|') return first;
        Node alt;
        alt.kind = Node::Alt;
        alt.kids.push_back(std::move(first));
        while (!error_ && peek() == '|') {
            ++i_;
            alt.kids.push_back(parse_seq());
        }
        alt.wmin = UINT64_MAX;
        for (const Node& k : alt.kids) {
            alt.wmin = std::min(alt.wmin, k.wmin);
            alt.wmax = std::max(alt.wmax, k.wmax);
            alt.unbounded = alt.unbounded || k.unbounded;
        }
        return alt;
    }

    Node parse_seq() {
        Node seq;
        seq.kind = Node::Concat;
        for (;;) {
            skip_verbose();
            if (error_ || at_end() || peek() == '|' || peek() == ')') break;
            std::optional<Node> atom = parse_atom();
            if (error_) break;
            if (!atom) continue;
            skip_verbose();
            parse_quantifier(*atom);
            seq.kids.push_back(std::move(*atom));
        }
        width_concat(seq);
        if (seq.kids.size() == 1) return std::move(seq.kids[0]);
        return seq;
    }

    bool read_number(uint32_t& out) {
        const size_t start = i_;
        uint64_t v = 0;
        while (!at_end() && t_[i_] >= '0' && t_[i_] <= '9') {
            v = v * 10 + static_cast<uint64_t>(t_[i_] - '0');
            if (v > kUnbounded) v = kUnbounded;
            ++i_;
        }
        out = static_cast<uint32_t>(v);
        return i_ > start;
    }

    void parse_quantifier(Node& atom) {
        uint32_t lo = 0, hi = 0;
        const size_t at = i_;
        const char c = peek();
        if (c == '*') {
            lo = 0, hi = kUnbounded, ++i_;
        } else if (c == '+') {
            lo = 1, hi = kUnbounded, ++i_;
        } else if (c == '?') {
            lo = 0, hi = 1, ++i_;
        } else if (c == '{') {
            ++i_;
            if (!read_number(lo)) return fail(at, "bad repetition");
            hi = lo;
            if (peek() == ',') {
                ++i_;
                if (!read_number(hi)) hi = kUnbounded;
            }
            if (peek() != '}') return fail(at, "unterminated repetition");
            ++i_;
            if (lo > hi) return fail(at, "repetition bounds out of order");
        } else {
            return;
        }
        if (atom.kind == Node::Assert) return fail(at, "repetition of an assertion");
        uint8_t mode = kGreedy;
        if (peek() == '?') {
            mode = kLazy, ++i_;
        } else if (peek() == '+') {
            mode = kPossessive, ++i_;
        }
        Node rep;
        rep.kind = Node::Repeat;
        rep.min = lo;
        rep.max = hi;
        rep.mode = mode;
        rep.wmin = sat_mul(atom.wmin, lo);
        if (hi == kUnbounded) {
            rep.unbounded = atom.wmax != 0 || atom.unbounded;
            rep.wmax = 0;
        } else {
            rep.wmax = sat_mul(atom.wmax, hi);
            rep.unbounded = atom.unbounded && hi != 0;
        }
        rep.kids.push_back(std::move(atom));
        atom = std::move(rep);
        skip_verbose();
        if (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{') fail(i_, "repetition of a repetition");
    }

    uint32_t add_class(CharClass&& cls) {
        cls.finish();
        classes_.push_back(std::move(cls));
        return static_cast<uint32_t>(classes_.size() - 1);
    }

    Node class_node(uint8_t escape) {
        CharClass cls;
        cls.escapes = escape;
        cls.ascii = f_.a;
        Node n;
        n.kind = Node::Class;
        n.index = add_class(std::move(cls));
        n.wmin = n.wmax = 1;
        return n;
    }

    static uint8_t escape_bit(char c) {
        switch (c) {
            case 'd': return kEscD;
            case 'D': return kEscNotD;
            case 's': return kEscS;
            case 'S': return kEscNotS;
            case 'w': return kEscW;
            case 'W': return kEscNotW;
            default: return 0;
        }
    }

    // "\x{h}" after the backslash and the x.
    char32_t read_hex_braces(size_t at) {
        if (peek() != '{') {
            fail(at, "missing { in hexadecimal escape");
            return 0;
        }
        ++i_;
        uint32_t v = 0;
        size_t digits = 0;
        while (!at_end() && std::isxdigit(static_cast<unsigned char>(t_[i_]))) {
            const char d = t_[i_];
            v = v * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
            if (v > 0x10FFFF) {
                fail(at, "hexadecimal escape out of range");
                return 0;
            }
            ++i_, ++digits;
        }
        if (digits == 0 || peek() != '}') {
            fail(at, "malformed hexadecimal escape");
            return 0;
        }
        ++i_;
        return v;
    }

    Node literal(char32_t c) {
        Node n;
        n.kind = Node::Lit;
        n.ch = c;
        n.icase = f_.i;
        n.flag = f_.a;
        n.wmin = n.wmax = 1;
        return n;
    }

    Node assertion(uint8_t kind) {
        Node n;
        n.kind = Node::Assert;
        n.assert_kind = kind;
        n.flag = f_.a;
        return n;
    }

    std::optional<Node> parse_atom() {
        const size_t at = i_;
        const char c = peek();
        switch (c) {
            case '(': ++i_; return parse_group(at);
            case '[': ++i_; return parse_set(at);
            case '.': {
                ++i_;
                Node n;
                n.kind = Node::Any;
                n.flag = f_.s;
                n.wmin = n.wmax = 1;
                return n;
            }
            case '^': ++i_; return assertion(f_.m ? kBeginLine : kBeginText);
            case '$': ++i_; return assertion(f_.m ? kEndLineM : kEndLine);
            case '*': case '+': case '?': case '{': fail(at, "repetition of nothing"); return std::nullopt;
            case '\\': {
                ++i_;
                if (at_end()) {
                    fail(at, "trailing backslash");
                    return std::nullopt;
                }
                const char e = t_[i_];
                if (static_cast<unsigned char>(e) >= 0x80) return literal(next_char());
                ++i_;
                switch (e) {
                    case 'A': return assertion(kBeginText);
                    case 'z': return assertion(kEndText);
                    case 'b': return assertion(kWordB);
                    case 'B': return assertion(kNotWordB);
                    case 'x': {
                        const char32_t v = read_hex_braces(at);
                        if (error_) return std::nullopt;
                        return literal(v);
                    }
                    case 'k': {
                        uint32_t n = 0;
                        if (peek() != '<') {
                            fail(at, "malformed back-reference");
                            return std::nullopt;
                        }
                        ++i_;
                        if (!read_number(n) || peek() != '>') {
                            fail(at, "malformed back-reference");
                            return std::nullopt;
                        }
                        ++i_;
                        if (n == 0 || n >= next_group_) {
                            fail(at, "back-reference to a group that is not defined");
                            return std::nullopt;
                        }
                        Node r;
                        r.kind = Node::BackRef;
                        r.index = n;
                        r.icase = f_.i;
                        r.flag = f_.a;
                        r.wmin = group_widths_[n].first;
                        r.wmax = group_widths_[n].second;
                        r.unbounded = group_unbounded_[n];
                        return r;
                    }
                    default:
                        if (const uint8_t bit = escape_bit(e)) return class_node(bit);
                        if (std::isalnum(static_cast<unsigned char>(e))) {
                            fail(at, fmt::format("unknown escape \\{}", e));
                            return std::nullopt;
                        }
                        return literal(static_cast<char32_t>(e));
                }
            }
            default: return literal(next_char());
        }
    }

    // Inline flags after "(?": letters, optionally "-" and letters, then ")" (the flags hold for
    // the rest of the enclosing group) or ":" (a group of its own). Returns whether it was a group.
    bool read_flags(size_t at, Flags& out, bool& scoped) {
        bool on = true;
        for (;;) {
            if (at_end()) {
                fail(at, "unterminated flag group");
                return false;
            }
            const char c = t_[i_++];
            switch (c) {
                case 'i': out.i = on; break;
                case 'm': out.m = on; break;
                case 's': out.s = on; break;
                case 'x': out.x = on; break;
                case 'a': out.a = on; break;
                case '-':
                    if (!on) {
                        fail(at, "repeated - in flag group");
                        return false;
                    }
                    on = false;
                    break;
                case ')': scoped = false; return true;
                case ':': scoped = true; return true;
                default: fail(i_ - 1, "unknown flag"); return false;
            }
        }
    }

    Node close(size_t at, Node&& body) {
        if (peek() != ')') {
            fail(at, "unclosed group");
            return std::move(body);
        }
        ++i_;
        return std::move(body);
    }

    std::optional<Node> parse_group(size_t at) {
        const Flags saved = f_;
        auto body_then_restore = [&]() {
            Node b = parse_alt();
            f_ = saved;
            return close(at, std::move(b));
        };
        if (peek() != '?') {
            const size_t number = next_group_++;
            group_widths_.emplace_back(0, UINT64_MAX);
            group_unbounded_.push_back(true);
            Node g;
            g.kind = Node::Group;
            g.group = static_cast<int>(number);
            g.kids.push_back(body_then_restore());
            copy_width(g, g.kids[0]);
            group_widths_[number] = {g.wmin, g.wmax};
            group_unbounded_[number] = g.unbounded;
            return g;
        }
        ++i_;
        const char c = peek();
        if (c == ':' || c == '>') {
            ++i_;
            Node g;
            g.kind = c == ':' ? Node::Group : Node::Atomic;
            g.kids.push_back(body_then_restore());
            copy_width(g, g.kids[0]);
            return g;
        }
        if (c == '=' || c == '!' || (c == '<' && (i_ + 1 < t_.size()) && (t_[i_ + 1] == '=' || t_[i_ + 1] == '!'))) {
            uint32_t kind = c == '=' ? kAhead : c == '!' ? kNotAhead : t_[i_ + 1] == '=' ? kBehind : kNotBehind;
            i_ += c == '<' ? 2 : 1;
            Node g;
            g.kind = Node::Look;
            g.index = kind;
            g.kids.push_back(body_then_restore());
            if (kind >= kBehind && !error_) {
                const Node& b = g.kids[0];
                if (b.unbounded || b.wmin != b.wmax || b.wmax > kUnbounded) fail(at, "look-behind of no fixed width");
                g.min = static_cast<uint32_t>(std::min<uint64_t>(b.wmin, kUnbounded));
            }
            return g;
        }
        if (c == 'P' && i_ + 1 < t_.size() && t_[i_ + 1] == '<') {
            i_ += 2;
            const size_t name_start = i_;
            while (!at_end() && t_[i_] != '>') ++i_;
            if (at_end() || i_ == name_start) {
                fail(at, "malformed group name");
                return std::nullopt;
            }
            std::string name(t_.substr(name_start, i_ - name_start));
            ++i_;
            const size_t number = next_group_++;
            names.emplace_back(std::move(name), static_cast<uint32_t>(number));
            group_widths_.emplace_back(0, UINT64_MAX);
            group_unbounded_.push_back(true);
            Node g;
            g.kind = Node::Group;
            g.group = static_cast<int>(number);
            g.kids.push_back(body_then_restore());
            copy_width(g, g.kids[0]);
            group_widths_[number] = {g.wmin, g.wmax};
            group_unbounded_[number] = g.unbounded;
            return g;
        }
        if (c == '(') {
            ++i_;
            uint32_t n = 0;
            if (!read_number(n) || peek() != ')') {
                fail(at, "malformed condition");
                return std::nullopt;
            }
            ++i_;
            Node g;
            g.kind = Node::Cond;
            g.index = n;
            g.kids.push_back(parse_seq());
            if (peek() == '|') {
                ++i_;
                g.kids.push_back(parse_seq());
            }
            if (peek() == '|') {
                fail(i_, "condition with more than two branches");
                return std::nullopt;
            }
            f_ = saved;
            Node closed = close(at, std::move(g));
            const Node& yes = closed.kids[0];
            if (closed.kids.size() == 2) {
                const Node& no = closed.kids[1];
                closed.wmin = std::min(yes.wmin, no.wmin);
                closed.wmax = std::max(yes.wmax, no.wmax);
                closed.unbounded = yes.unbounded || no.unbounded;
            } else {
                closed.wmin = 0;
                closed.wmax = yes.wmax;
                closed.unbounded = yes.unbounded;
            }
            return closed;
        }
        Flags flags = f_;
        bool scoped = false;
        if (!read_flags(at, flags, scoped)) return std::nullopt;
        if (!scoped) {
            f_ = flags;
            return std::nullopt;
        }
        f_ = flags;
        Node g;
        g.kind = Node::Group;
        g.kids.push_back(body_then_restore());
        copy_width(g, g.kids[0]);
        return g;
    }

    static void copy_width(Node& to, const Node& from) {
        to.wmin = from.wmin;
        to.wmax = from.wmax;
        to.unbounded = from.unbounded;
    }

    // One item of a set: a character (true) or a class escape (its bit in `escape`).
    bool set_item(size_t at, char32_t& c, uint8_t& escape) {
        escape = 0;
        if (peek() == '\\') {
            ++i_;
            if (at_end()) {
                fail(at, "unterminated set");
                return false;
            }
            const char e = t_[i_];
            if (static_cast<unsigned char>(e) >= 0x80) {
                c = next_char();
                return true;
            }
            ++i_;
            if (e == 'x') {
                c = read_hex_braces(i_ - 2);
                return !error_;
            }
            if ((escape = escape_bit(e))) return true;
            if (std::isalnum(static_cast<unsigned char>(e))) {
                fail(i_ - 2, fmt::format("unknown escape \\{}", e));
                return false;
            }
            c = static_cast<char32_t>(e);
            return true;
        }
        c = next_char();
        return true;
    }

    std::optional<Node> parse_set(size_t at) {
        CharClass cls;
        cls.icase = f_.i;
        cls.ascii = f_.a;
        if (peek() == '^') {
            cls.negated = true;
            ++i_;
        }
        bool first = true;
        for (;;) {
            if (at_end()) {
                fail(at, "unterminated set");
                return std::nullopt;
            }
            if (peek() == ']' && !first) {
                ++i_;
                break;
            }
            first = false;
            char32_t lo = 0;
            uint8_t escape = 0;
            if (!set_item(at, lo, escape)) return std::nullopt;
            if (escape) {
                cls.escapes |= escape;
                continue;
            }
            if (peek() == '-' && i_ + 1 < t_.size() && t_[i_ + 1] != ']') {
                ++i_;
                char32_t hi = 0;
                if (!set_item(at, hi, escape)) return std::nullopt;
                if (escape || hi < lo) {
                    fail(at, "bad range in set");
                    return std::nullopt;
                }
                cls.ranges.emplace_back(lo, hi);
            } else {
                cls.ranges.emplace_back(lo, lo);
            }
        }
        std::sort(cls.ranges.begin(), cls.ranges.end());
        Node n;
        n.kind = Node::Class;
        n.index = add_class(std::move(cls));
        n.wmin = n.wmax = 1;
        return n;
    }
};

// The bytes a match of `n` can start with; returns whether `n` can match the empty text.
bool first_bytes(const Node& n, const std::vector<CharClass>& classes, bool (&set)[256]) {
    auto all = [&] {
        for (bool& b : set) b = true;
    };
    switch (n.kind) {
        case Node::Empty:
        case Node::Assert:
        case Node::Look: return true;
        case Node::Lit: {
            auto add = [&](char32_t c) {
                std::string bytes;
                append_utf8(bytes, c);
                set[static_cast<unsigned char>(bytes[0])] = true;
                return false;
            };
            if (n.icase)
                any_variant(n.ch, n.flag, add);
            else
                add(n.ch);
            return false;
        }
        case Node::Any:
            all();
            if (!n.flag) set[static_cast<unsigned char>('\n')] = false;
            return false;
        case Node::Class: {
            const CharClass& cls = classes[n.index];
            for (char32_t c = 0; c < 128; ++c)
                if (cls.matches(c)) set[c] = true;
            for (int b = 0xC2; b <= 0xF4; ++b) set[b] = true;
            return false;
        }
        case Node::Group:
        case Node::Atomic: return first_bytes(n.kids[0], classes, set);
        case Node::Concat:
            for (const Node& k : n.kids)
                if (!first_bytes(k, classes, set)) return false;
            return true;
        case Node::Alt: {
            bool nullable = false;
            for (const Node& k : n.kids) nullable = first_bytes(k, classes, set) || nullable;
            return nullable;
        }
        case Node::Repeat: {
            if (n.max == 0) return true;
            const bool nullable = first_bytes(n.kids[0], classes, set);
            return nullable || n.min == 0;
        }
        case Node::Cond:
        case Node::BackRef: all(); return true;
    }
    return true;
}

bool is_single_char(const Node& n) { return n.kind == Node::Lit || n.kind == Node::Any || n.kind == Node::Class; }

class Compiler {
public:
    Compiler(std::vector<Inst>& code, uint32_t& counters, std::string& pool, const std::vector<CharClass>& classes,
             std::vector<ByteGuard>& guards)
        : code_(code), counters_(counters), pool_(pool), classes_(classes), guards_(guards) {}

    void emit_item(const Node& n) {
        Inst in{};
        switch (n.kind) {
            case Node::Lit:
                if (n.icase) {
                    in.op = Op::CharIC;
                    in.a = fold_key(n.ch, n.flag);
                    in.flag = n.flag;
                } else {
                    in.op = Op::Char;
                    in.a = n.ch;
                    std::string bytes;
                    append_utf8(bytes, n.ch);
                    std::memcpy(&in.b, bytes.data(), bytes.size());
                    in.mode = static_cast<uint8_t>(bytes.size());
                }
                break;
            case Node::Any: in.op = n.flag ? Op::AnyNL : Op::Any; break;
            case Node::Class: in.op = Op::Class, in.a = n.index; break;
            default: return;
        }
        code_.push_back(in);
    }

    void emit(const Node& n) {
        switch (n.kind) {
            case Node::Empty: return;
            case Node::Lit:
            case Node::Any:
            case Node::Class: return emit_item(n);
            case Node::Assert: {
                Inst in{};
                in.op = Op::Assert;
                in.mode = n.assert_kind;
                in.flag = n.flag;
                code_.push_back(in);
                return;
            }
            case Node::Group:
                if (n.group >= 0) push(Op::Save, static_cast<uint32_t>(2 * n.group));
                emit(n.kids[0]);
                if (n.group >= 0) push(Op::Save, static_cast<uint32_t>(2 * n.group + 1));
                return;
            case Node::Concat:
                for (size_t k = 0; k < n.kids.size();) {
                    // A run of case-sensitive literals is one instruction over the literal pool.
                    size_t e = k;
                    while (e < n.kids.size() && n.kids[e].kind == Node::Lit && !n.kids[e].icase) ++e;
                    if (e - k >= 2) {
                        Inst in{};
                        in.op = Op::Str;
                        in.a = static_cast<uint32_t>(pool_.size());
                        for (size_t j = k; j < e; ++j) append_utf8(pool_, n.kids[j].ch);
                        in.b = static_cast<uint32_t>(pool_.size() - in.a);
                        code_.push_back(in);
                        k = e;
                        continue;
                    }
                    emit(n.kids[k++]);
                }
                return;
            case Node::Alt: {
                // Each choice is guarded by the bytes its side can start with (when that side
                // cannot match the empty text): a start byte outside a side's set skips that side
                // without a backtrack entry. The sets of the later sides are unions, built from
                // the last side back.
                std::vector<std::pair<uint32_t, uint32_t>> split_guards(n.kids.size());
                bool rest[256] = {};
                bool rest_nullable = false;
                for (size_t k = n.kids.size(); k-- > 0;) {
                    if (k + 1 < n.kids.size()) split_guards[k].second = rest_nullable ? 0 : add_guard(rest);
                    bool own[256] = {};
                    const bool nullable = first_bytes(n.kids[k], classes_, own);
                    if (k + 1 < n.kids.size()) split_guards[k].first = nullable ? 0 : add_guard(own);
                    for (int b = 0; b < 256; ++b) rest[b] = rest[b] || own[b];
                    rest_nullable = rest_nullable || nullable;
                }
                std::vector<size_t> jumps;
                for (size_t k = 0; k < n.kids.size(); ++k) {
                    size_t split = SIZE_MAX;
                    if (k + 1 < n.kids.size()) {
                        split = push(Op::Split, 0);
                        code_[split].a = static_cast<uint32_t>(split + 1);
                        code_[split].min = split_guards[k].first;
                        code_[split].max = split_guards[k].second;
                    }
                    emit(n.kids[k]);
                    if (k + 1 < n.kids.size()) {
                        jumps.push_back(push(Op::Jmp, 0));
                        code_[split].b = here();
                    }
                }
                for (size_t j : jumps) code_[j].a = here();
                return;
            }
            case Node::Repeat: return emit_repeat(n);
            case Node::Atomic: {
                const size_t at = push(Op::Atomic, 0);
                emit(n.kids[0]);
                push(Op::Match, 0);
                code_[at].a = here();
                return;
            }
            case Node::Look: {
                const size_t at = push(Op::Look, 0);
                code_[at].mode = static_cast<uint8_t>(n.index);
                code_[at].min = n.min;
                emit(n.kids[0]);
                push(Op::Match, 0);
                code_[at].a = here();
                return;
            }
            case Node::Cond: {
                const size_t at = push(Op::Cond, n.index);
                emit(n.kids[0]);
                const size_t jump = push(Op::Jmp, 0);
                code_[at].b = here();
                if (n.kids.size() == 2) emit(n.kids[1]);
                code_[jump].a = here();
                return;
            }
            case Node::BackRef: {
                const size_t at = push(Op::BackRef, n.index);
                code_[at].flag = n.icase;
                code_[at].mode = n.flag;
                return;
            }
        }
    }

private:
    std::vector<Inst>& code_;
    uint32_t& counters_;
    std::string& pool_;
    const std::vector<CharClass>& classes_;
    std::vector<ByteGuard>& guards_;

    // The guard of a byte set, as its number plus one (0 is "no guard").
    uint32_t add_guard(const bool (&set)[256]) {
        ByteGuard g{};
        for (int b = 0; b < 256; ++b)
            if (set[b]) g.bits[b >> 6] |= uint64_t{1} << (b & 63);
        guards_.push_back(g);
        return static_cast<uint32_t>(guards_.size());
    }

    uint32_t here() const { return static_cast<uint32_t>(code_.size()); }
    size_t push(Op op, uint32_t a) {
        Inst in{};
        in.op = op;
        in.a = a;
        code_.push_back(in);
        return code_.size() - 1;
    }

    void emit_repeat(const Node& n) {
        const Node& body = n.kids[0];
        if (n.max == 0) return;
        if (is_single_char(body)) {
            Inst in{};
            in.op = Op::RepChar;
            in.min = n.min;
            in.max = n.max;
            in.mode = n.mode;
            code_.push_back(in);
            emit_item(body);
            return;
        }
        if (n.mode == kPossessive) {
            Node greedy = n;
            greedy.mode = kGreedy;
            const size_t at = push(Op::Atomic, 0);
            emit_repeat(greedy);
            push(Op::Match, 0);
            code_[at].a = here();
            return;
        }
        if (n.min == 0 && n.max == 1) {
            const size_t split = push(Op::Split, 0);
            emit(body);
            if (n.mode == kGreedy) {
                code_[split].a = static_cast<uint32_t>(split + 1);
                code_[split].b = here();
            } else {
                code_[split].a = here();
                code_[split].b = static_cast<uint32_t>(split + 1);
            }
            return;
        }
        const uint32_t reg = counters_++;
        push(Op::RepStart, reg);
        const size_t loop = push(Op::RepLoop, reg);
        code_[loop].min = n.min;
        code_[loop].max = n.max;
        code_[loop].mode = n.mode;
        emit(body);
        const size_t back = push(Op::Jmp, static_cast<uint32_t>(loop));
        (void)back;
        code_[loop].b = here();
    }
};

const Node* top_items(const Node& root, size_t& count) {
    if (root.kind == Node::Concat) {
        count = root.kids.size();
        return root.kids.data();
    }
    count = 1;
    return &root;
}

}  // namespace

Program::Program() = default;
Program::~Program() = default;

uint64_t Program::size_bytes() const {
    uint64_t total = code_.size() * sizeof(Inst) + pool_.size() + guards_.size() * sizeof(ByteGuard);
    for (const CharClass& c : classes_) total += sizeof(CharClass) + c.ranges.size() * 8;
    return total;
}

std::expected<std::shared_ptr<const Program>, EngineError> build_program(std::string_view text,
                                                                         const EngineOptions& options) {
    std::shared_ptr<Program> program(new Program());
    Parser parser(text, options.ascii, program->classes_);
    std::expected<Node, EngineError> root = parser.parse();
    if (!root) return std::unexpected(std::move(root.error()));
    program->group_count_ = parser.groups();
    program->names_ = std::move(parser.names);
    Compiler compiler(program->code_, program->counter_count_, program->pool_, program->classes_, program->guards_);
    compiler.emit(*root);
    Inst match{};
    match.op = Op::Match;
    program->code_.push_back(match);
    if (options.size_limit && program->size_bytes() > *options.size_limit)
        return std::unexpected(EngineError{EngineErrorKind::Compile, 0,
                                           fmt::format("Compiled regex exceeds size limit of {} bytes.", *options.size_limit)});

    // What a search may skip by.
    bool set[256] = {};
    const bool nullable = first_bytes(*root, program->classes_, set);
    program->any_first_ = nullable;
    if (!nullable) std::memcpy(program->first_bytes_, set, sizeof set);
    size_t count = 0;
    const Node* items = top_items(*root, count);
    for (size_t k = 0; k < count && items[k].kind == Node::Lit && !items[k].icase; ++k)
        append_utf8(program->prefix_, items[k].ch);
    std::string run;
    for (size_t k = 0; k <= count; ++k) {
        if (k < count && items[k].kind == Node::Lit && !items[k].icase) {
            append_utf8(run, items[k].ch);
            continue;
        }
        if (run.size() > program->required_.size()) program->required_ = run;
        run.clear();
    }
    if (program->required_ == program->prefix_) program->required_.clear();
    for (size_t k = 0; k < count; ++k) {
        if (items[k].kind == Node::Group && items[k].group < 0) continue;
        program->anchored_start_ = items[k].kind == Node::Assert && items[k].assert_kind == kBeginText;
        program->line_start_ = items[k].kind == Node::Assert && items[k].assert_kind == kBeginLine;
        break;
    }
    // A leading unbounded greedy single-character repeat lets a failed start skip its run, when no
    // reference or condition can tell the starts apart.
    bool refers = false;
    for (const Inst& in : program->code_) refers = refers || in.op == Op::BackRef || in.op == Op::Cond || in.op == Op::Look;
    size_t lead = 0;
    while (lead < program->code_.size() && program->code_[lead].op == Op::Save) ++lead;
    if (!refers && lead < program->code_.size()) {
        const Inst& in = program->code_[lead];
        if (in.op == Op::RepChar && in.mode != kLazy && in.max == kUnbounded) program->skip_run_ = lead;
    }
    program->scratch_ = std::make_unique<Scratch>();
    return std::shared_ptr<const Program>(std::move(program));
}

// ---- the machine -----------------------------------------------------------------------------

namespace {

class Runner {
public:
    Runner(const std::vector<Inst>& code, const std::vector<CharClass>& classes, const std::vector<ByteGuard>& guards,
           std::string_view pool, Scratch& scratch, std::string_view subject, const SearchHooks& hooks)
        : pool_(pool),
          code_(code),
          classes_(classes),
          guards_(guards),
          bt_(scratch.bt),
          slots_(scratch.slots),
          count_(scratch.count),
          last_(scratch.last),
          s_(reinterpret_cast<const unsigned char*>(subject.data())),
          len_(subject.size()),
          hooks_(hooks) {}

    // 1: a match ending at `end`; 0: none; -1: stopped by a hook.
    int run(uint32_t pc, size_t pos, size_t need_end, size_t& end);

private:
    std::string_view pool_;
    const std::vector<Inst>& code_;
    const std::vector<CharClass>& classes_;
    const std::vector<ByteGuard>& guards_;
    std::vector<Bt>& bt_;
    std::vector<size_t>& slots_;
    std::vector<size_t>& count_;
    std::vector<size_t>& last_;
    const unsigned char* s_;
    size_t len_;
    const SearchHooks& hooks_;
    uint64_t steps_ = 0;
    size_t top_ = 0;

    // The stack's entries are bt_[0, top_); the vector's size is its room.
    [[gnu::always_inline]] bool push(const Bt& e) {
        if (top_ == bt_.size()) [[unlikely]]
            return push_growing(e);
        bt_[top_++] = e;
        return true;
    }
    bool push_growing(const Bt& e) {
        const uint64_t grown = std::max<uint64_t>(64, bt_.size() * 2);
        if (hooks_.grow && !hooks_.grow(hooks_.context, grown * sizeof(Bt))) return false;
        bt_.resize(grown);
        bt_[top_++] = e;
        return true;
    }

public:
    // Matches one character at `p` against a single-character instruction, moving `p` past it.
    [[gnu::always_inline]] bool item(const Inst& in, size_t& p) const {
        if (p >= len_) return false;
        switch (in.op) {
            case Op::Char:
                if (in.mode == 1) {
                    if (s_[p] != static_cast<unsigned char>(in.a)) return false;
                    ++p;
                    return true;
                }
                if (len_ - p < in.mode || std::memcmp(s_ + p, &in.b, in.mode) != 0) return false;
                p += in.mode;
                return true;
            case Op::CharIC: {
                size_t q = p;
                const char32_t c = decode_at(s_, q);
                if (fold_key(c, in.flag) != in.a) return false;
                p = q;
                return true;
            }
            case Op::Any: {
                if (s_[p] == '\n') return false;
                size_t q = p;
                (void)decode_at(s_, q);
                p = q;
                return true;
            }
            case Op::AnyNL: {
                size_t q = p;
                (void)decode_at(s_, q);
                p = q;
                return true;
            }
            case Op::Class: {
                const CharClass& cls = classes_[in.a];
                const unsigned char b = s_[p];
                if (b < 0x80) {
                    if (!((cls.bits[b >> 6] >> (b & 63)) & 1)) return false;
                    ++p;
                    return true;
                }
                size_t q = p;
                const char32_t c = decode_at(s_, q);
                if (!cls.slow(c)) return false;
                p = q;
                return true;
            }
            default: return false;
        }
    }

private:
    bool word_before(size_t p, bool ascii) const { return p > 0 && is_word_char(decode_before(s_, p), ascii); }
    bool word_at(size_t p, bool ascii) const {
        if (p >= len_) return false;
        size_t q = p;
        return is_word_char(decode_at(s_, q), ascii);
    }

    bool assertion(const Inst& in, size_t pos) const {
        switch (in.mode) {
            case kBeginText: return pos == 0;
            case kBeginLine: return pos == 0 || s_[pos - 1] == '\n';
            case kEndLine: return pos == len_ || (pos + 1 == len_ && s_[pos] == '\n');
            case kEndLineM: return pos == len_ || s_[pos] == '\n';
            case kEndText: return pos == len_;
            case kWordB: return word_before(pos, in.flag) != word_at(pos, in.flag);
            case kNotWordB: return word_before(pos, in.flag) == word_at(pos, in.flag);
            default: return false;
        }
    }

    bool backref(const Inst& in, size_t& pos) const {
        const size_t gs = slots_[2 * in.a], ge = slots_[2 * in.a + 1];
        if (gs == kNoPos || ge == kNoPos) return false;
        const size_t n = ge - gs;
        if (!in.flag) {
            if (len_ - pos < n || std::memcmp(s_ + gs, s_ + pos, n) != 0) return false;
            pos += n;
            return true;
        }
        size_t a = gs, b = pos;
        while (a < ge) {
            if (b >= len_) return false;
            if (fold_key(decode_at(s_, a), in.mode) != fold_key(decode_at(s_, b), in.mode)) return false;
        }
        pos = b;
        return true;
    }

    // Drops the choice points above `mark`, keeping the restores.
    void compact(size_t mark) {
        size_t out = mark;
        for (size_t k = mark; k < top_; ++k)
            if (bt_[k].kind == kBtSlot || bt_[k].kind == kBtCounter) bt_[out++] = bt_[k];
        top_ = out;
    }
    // Undoes everything above `mark`.
    void unwind(size_t mark) {
        while (top_ > mark) {
            const Bt& e = bt_[top_ - 1];
            if (e.kind == kBtSlot) {
                slots_[e.reg] = e.x;
            } else if (e.kind == kBtCounter) {
                count_[e.reg] = e.x;
                last_[e.reg] = e.y;
            }
            --top_;
        }
    }
};

int Runner::run(uint32_t pc, size_t pos, size_t need_end, size_t& end) {
    const size_t base = top_;
    const Inst* const code = code_.data();
    for (;;) {
        if ((++steps_ & 0xFFFF) == 0 && hooks_.tick && !hooks_.tick(hooks_.context)) return -1;
        const Inst& in = code[pc];
        switch (in.op) {
            case Op::Str:
                if (len_ - pos >= in.b && s_[pos] == static_cast<unsigned char>(pool_[in.a]) &&
                    std::memcmp(s_ + pos, pool_.data() + in.a, in.b) == 0) {
                    pos += in.b;
                    ++pc;
                    continue;
                }
                break;
            case Op::Char:
            case Op::CharIC:
            case Op::Any:
            case Op::AnyNL:
            case Op::Class:
                if (item(in, pos)) {
                    ++pc;
                    continue;
                }
                break;
            case Op::Assert:
                if (assertion(in, pos)) {
                    ++pc;
                    continue;
                }
                break;
            case Op::Split:
                if (in.min | in.max) {
                    // A side that cannot start with the byte here (or at the end, with nothing)
                    // is not tried.
                    if (pos >= len_) {
                        if (in.min) {
                            pc = in.b;
                            continue;
                        }
                        if (in.max) {
                            pc = in.a;
                            continue;
                        }
                    } else {
                        const unsigned char c = s_[pos];
                        if (in.min && !((guards_[in.min - 1].bits[c >> 6] >> (c & 63)) & 1)) {
                            pc = in.b;
                            continue;
                        }
                        if (in.max && !((guards_[in.max - 1].bits[c >> 6] >> (c & 63)) & 1)) {
                            pc = in.a;
                            continue;
                        }
                    }
                }
                if (!push(Bt{kBtAlt, in.b, 0, pos, 0, 0})) return -1;
                pc = in.a;
                continue;
            case Op::Jmp: pc = in.a; continue;
            case Op::Save:
                if (!push(Bt{kBtSlot, 0, in.a, 0, slots_[in.a], 0})) return -1;
                slots_[in.a] = pos;
                ++pc;
                continue;
            case Op::BackRef:
                if (backref(in, pos)) {
                    ++pc;
                    continue;
                }
                break;
            case Op::RepStart:
                if (!push(Bt{kBtCounter, 0, in.a, 0, count_[in.a], last_[in.a]})) return -1;
                count_[in.a] = 0;
                last_[in.a] = kNoPos;
                ++pc;
                continue;
            case Op::RepLoop: {
                const size_t c = count_[in.a];
                if (c < in.min) {
                    if (!push(Bt{kBtCounter, 0, in.a, 0, c, last_[in.a]})) return -1;
                    count_[in.a] = c + 1;
                    last_[in.a] = pos;
                    ++pc;
                    continue;
                }
                if ((in.max != kUnbounded && c >= in.max) || (c > 0 && last_[in.a] == pos)) {
                    pc = in.b;
                    continue;
                }
                if (in.mode == kGreedy) {
                    if (!push(Bt{kBtRepExit, in.b, in.a, pos, c, last_[in.a]})) return -1;
                    count_[in.a] = c + 1;
                    last_[in.a] = pos;
                    ++pc;
                } else {
                    if (!push(Bt{kBtRepBody, pc + 1, in.a, pos, c, last_[in.a]})) return -1;
                    pc = in.b;
                }
                continue;
            }
            case Op::RepChar: {
                const Inst& it = code_[pc + 1];
                size_t p = pos;
                uint32_t n = 0;
                size_t minpos = in.min == 0 ? pos : kNoPos;
                const uint32_t upto = in.mode == kLazy ? in.min : in.max;
                if (it.op == Op::Char && it.mode == 1) {
                    const unsigned char want = static_cast<unsigned char>(it.a);
                    while (n < upto && p < len_ && s_[p] == want) {
                        ++p, ++n;
                        if (n == in.min) minpos = p;
                    }
                } else if (it.op == Op::AnyNL || it.op == Op::Any) {
                    // Up to the end (or the next newline), one character at a time only while the
                    // count matters.
                    const bool nl = it.op == Op::Any;
                    while (n < upto && p < len_ && !(nl && s_[p] == '\n')) {
                        if (n >= in.min && upto == kUnbounded) {
                            const void* stop = nl ? std::memchr(s_ + p, '\n', len_ - p) : nullptr;
                            p = stop ? static_cast<size_t>(static_cast<const unsigned char*>(stop) - s_) : len_;
                            break;
                        }
                        ++p;
                        while (p < len_ && (s_[p] & 0xC0) == 0x80) ++p;
                        ++n;
                        if (n == in.min) minpos = p;
                    }
                } else if (it.op == Op::Class) {
                    // Runs of ASCII members byte by byte against the class's two words (a
                    // character a byte, so the count follows the position); a non-ASCII character
                    // takes the full test. The place of the minimum is found afterwards.
                    const CharClass& cls = classes_[it.a];
                    const uint64_t low = cls.bits[0], high = cls.bits[1];
                    for (;;) {
                        const size_t from = p;
                        const size_t stop = std::min<size_t>(len_, p + (upto - n));
                        while (p < stop) {
                            const unsigned char b = s_[p];
                            if (b >= 0x80 || !(((b < 64 ? low : high) >> (b & 63)) & 1)) break;
                            ++p;
                        }
                        n += static_cast<uint32_t>(p - from);
                        if (p >= stop || s_[p] < 0x80) break;
                        size_t q = p;
                        if (!cls.slow(decode_at(s_, q))) break;
                        p = q;
                        ++n;
                        if ((n & 0xFFFF) == 0 && hooks_.tick && !hooks_.tick(hooks_.context)) return -1;
                    }
                    if (in.min > 0 && n >= in.min) {
                        if (p - pos == n) {
                            minpos = pos + in.min;
                        } else {
                            minpos = pos;
                            for (uint32_t k = 0; k < in.min; ++k) {
                                ++minpos;
                                while (minpos < len_ && (s_[minpos] & 0xC0) == 0x80) ++minpos;
                            }
                        }
                    }
                } else {
                    while (n < upto && item(it, p)) {
                        ++n;
                        if (n == in.min) minpos = p;
                        if ((n & 0xFFFF) == 0 && hooks_.tick && !hooks_.tick(hooks_.context)) return -1;
                    }
                }
                if (n < in.min) break;
                if (in.mode == kGreedy && p > minpos) {
                    if (!push(Bt{kBtGiveBack, pc + 2, 0, p, minpos, 0})) return -1;
                } else if (in.mode == kLazy && in.min < in.max) {
                    if (!push(Bt{kBtLazyMore, pc, 0, p, in.min, 0})) return -1;
                }
                pos = p;
                pc += 2;
                continue;
            }
            case Op::Look: {
                size_t start = pos, need = kNoPos;
                bool possible = true;
                if (in.mode >= kBehind) {
                    for (uint32_t k = 0; k < in.min; ++k) {
                        if (start == 0) {
                            possible = false;
                            break;
                        }
                        start = back_one(s_, start);
                    }
                    need = pos;
                }
                const size_t mark = top_;
                size_t e = 0;
                int r = 0;
                if (possible) r = run(pc + 1, start, need, e);
                if (r < 0) return -1;
                const bool positive = in.mode == kAhead || in.mode == kBehind;
                if (r == 1) {
                    if (positive) {
                        compact(mark);
                        pc = in.a;
                        continue;
                    }
                    unwind(mark);
                    break;
                }
                if (positive) break;
                pc = in.a;
                continue;
            }
            case Op::Atomic: {
                const size_t mark = top_;
                size_t e = 0;
                const int r = run(pc + 1, pos, kNoPos, e);
                if (r < 0) return -1;
                if (r == 0) break;
                compact(mark);
                pos = e;
                pc = in.a;
                continue;
            }
            case Op::Cond:
                pc = (in.a < slots_.size() / 2 && slots_[2 * in.a + 1] != kNoPos && slots_[2 * in.a] != kNoPos) ? pc + 1 : in.b;
                continue;
            case Op::Match:
                if (need_end != kNoPos && pos != need_end) break;
                end = pos;
                return 1;
        }
        // Failure: back to the latest choice.
        for (;;) {
            if (top_ == base) return 0;
            const Bt e = bt_[--top_];
            bool resumed = true;
            switch (e.kind) {
                case kBtSlot: slots_[e.reg] = e.x; resumed = false; break;
                case kBtCounter:
                    count_[e.reg] = e.x;
                    last_[e.reg] = e.y;
                    resumed = false;
                    break;
                case kBtAlt:
                    pc = e.pc;
                    pos = e.pos;
                    break;
                case kBtRepExit:
                    count_[e.reg] = e.x;
                    last_[e.reg] = e.y;
                    pc = e.pc;
                    pos = e.pos;
                    break;
                case kBtRepBody:
                    count_[e.reg] = e.x;
                    last_[e.reg] = e.y;
                    if (!push(Bt{kBtCounter, 0, e.reg, 0, e.x, e.y})) return -1;
                    count_[e.reg] = e.x + 1;
                    last_[e.reg] = e.pos;
                    pc = e.pc;
                    pos = e.pos;
                    break;
                case kBtGiveBack: {
                    size_t p = back_one(s_, e.pos);
                    // The instruction that reads the first character after the run (group ends
                    // read nothing).
                    uint32_t after = e.pc;
                    while (code_[after].op == Op::Save) ++after;
                    const Inst& next = code_[after];
                    if (next.op == Op::Char || next.op == Op::Str) {
                        // Give back straight to a place where the next literal can start.
                        const unsigned char want = next.op == Op::Str ? static_cast<unsigned char>(pool_[next.a])
                                                   : static_cast<unsigned char>(next.mode == 1 ? next.a : (next.b & 0xFF));
                        while (p > e.x && s_[p] != want) p = back_one(s_, p);
                        if (s_[p] != want) {
                            resumed = false;
                            break;
                        }
                    }
                    if (p > e.x && !push(Bt{kBtGiveBack, e.pc, 0, p, e.x, 0})) return -1;
                    pc = e.pc;
                    pos = p;
                    break;
                }
                case kBtLazyMore: {
                    const Inst& rc = code_[e.pc];
                    size_t p = e.pos;
                    if (!item(code_[e.pc + 1], p)) {
                        resumed = false;
                        break;
                    }
                    const size_t n = e.x + 1;
                    if (n < rc.max && !push(Bt{kBtLazyMore, e.pc, 0, p, n, 0})) return -1;
                    pc = e.pc + 2;
                    pos = p;
                    break;
                }
                default: resumed = false; break;
            }
            if (resumed) break;
        }
    }
}

}  // namespace

SearchOutcome Program::search(std::string_view subject, size_t start, std::vector<size_t>& spans,
                              const SearchHooks& hooks, bool anchored) const {
    Scratch& scratch = *scratch_;
    // The scratch vectors keep their sizes from one search to the next.
    if (scratch.slots.size() != 2 * group_count_) {
        scratch.slots.resize(2 * group_count_);
        scratch.count.resize(counter_count_);
        scratch.last.resize(counter_count_);
    }
    std::fill(scratch.slots.begin(), scratch.slots.end(), kNoPos);
    std::fill(scratch.count.begin(), scratch.count.end(), 0);
    std::fill(scratch.last.begin(), scratch.last.end(), kNoPos);
    const size_t len = subject.size();
    const bool one_try = anchored || anchored_start_;
    if (!one_try && !required_.empty() &&
        (start > len || text_find(subject.substr(start), required_) == std::string_view::npos))
        return SearchOutcome::NoMatch;
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    Runner runner(code_, classes_, guards_, pool_, scratch, subject, hooks);
    for (size_t p = start;;) {
        if (!one_try) {
            if (line_start_ && p > 0 && s[p - 1] != '\n') {
                const void* nl = std::memchr(s + p, '\n', len - p);
                if (!nl) return SearchOutcome::NoMatch;
                p = static_cast<size_t>(static_cast<const unsigned char*>(nl) - s) + 1;
            }
            if (!prefix_.empty()) {
                const size_t at = p > len ? std::string_view::npos : text_find(subject.substr(p), prefix_);
                if (at == std::string_view::npos) return SearchOutcome::NoMatch;
                p += at;
            } else if (!any_first_) {
                while (p < len && !first_bytes_[s[p]]) ++p;
                if (p >= len) return SearchOutcome::NoMatch;
            }
        }
        size_t end = 0;
        const int r = runner.run(0, p, kNoPos, end);
        if (r < 0) return SearchOutcome::Stopped;
        if (r == 1) {
            spans.resize(scratch.slots.size());
            std::copy(scratch.slots.begin(), scratch.slots.end(), spans.begin());
            spans[0] = p;
            spans[1] = end;
            return SearchOutcome::Match;
        }
        if (one_try || p >= len) return SearchOutcome::NoMatch;
        if (skip_run_ != kNoSkip) {
            // Starts inside the run the leading repeat took from p fail as this one did.
            size_t q = p;
            const Inst& it = code_[skip_run_ + 1];
            while (q < len && runner.item(it, q)) {
            }
            if (q > p) p = q;
        }
        ++p;
        while (p < len && (s[p] & 0xC0) == 0x80) ++p;
    }
}

}  // namespace orvik::re_engine
