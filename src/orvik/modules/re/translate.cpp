#include "orvik/modules/re/translate.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "orvik/modules/re/pattern_pieces.h"
#include "orvik/types/unicode_type.h"
#include "orvik_types/format.h"
#include "ucd/char_types.h"
#include "ucd/ucd.h"
#include "yarl_unicode_names2/names.h"

namespace orvik {

RunError pattern_error_at(size_t position, std::string_view message, std::u32string_view pattern) {
    if (pattern.find(U'\n') == std::u32string_view::npos)
        return RunError::exc(ExcType::RePatternError, fmt::format("{} at position {}", message, position));
    const size_t m = std::min(position, pattern.size());
    size_t line = 1;
    std::optional<size_t> last_newline;
    for (size_t k = 0; k < m; ++k)
        if (pattern[k] == U'\n') {
            ++line;
            last_newline = k;
        }
    const size_t column = last_newline ? position - *last_newline : position + 1;
    return RunError::exc(ExcType::RePatternError,
                         fmt::format("{} at position {} (line {}, column {})", message, position, line, column));
}

namespace {

constexpr uint64_t kUnbounded = 4294967295u;

// The first error of a translation; thrown inside the translator only and caught at its entry,
// so that the recursive descent reads as the grammar does.
struct TranslateFailure {
    RunError error;
};

struct Width {
    uint64_t min = 0;
    uint64_t max = 0;
    bool min_too_large = false;
    bool max_unbounded = false;
};

Width add(Width a, const Width& b) {
    if (__builtin_add_overflow(a.min, b.min, &a.min)) a.min_too_large = true;
    a.min_too_large = a.min_too_large || b.min_too_large;
    if (__builtin_add_overflow(a.max, b.max, &a.max)) a.max_unbounded = true;
    a.max_unbounded = a.max_unbounded || b.max_unbounded;
    return a;
}

enum class AtomKind : uint8_t { Repeatable, NotRepeatable, Repeated };

struct Atom {
    AtomKind kind;
    Width width;
};

enum class Tok : uint8_t { Plain, Escaped, End };

struct Token {
    Tok kind = Tok::End;
    char32_t ch = 0;
    size_t start = 0;
    size_t length() const { return kind == Tok::Escaped ? 2 : kind == Tok::Plain ? 1 : 0; }
};

struct GroupSlot {
    bool closed = false;
    Width width;
};

bool is_flag_letter(char32_t c) {
    return c == 'a' || c == 'i' || c == 'L' || c == 'm' || c == 's' || c == 'u' || c == 'x';
}

uint32_t flag_value(char32_t c) {
    switch (c) {
        case 'a': return kReAscii;
        case 'i': return kReIgnoreCase;
        case 'L': return kReLocale;
        case 'm': return kReMultiline;
        case 's': return kReDotAll;
        case 'u': return kReUnicode;
        case 'x': return kReVerbose;
        default: return 0;
    }
}

bool is_letter(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return c >= 0xAA && ucd::char_has(c, ucd::kCharAlpha);
}

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_octal(char32_t c) { return c >= '0' && c <= '7'; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string utf8(std::u32string_view text) { return ucd::to_utf8(text); }

std::string py_repr(std::u32string_view text) {
    std::string out;
    types::StringSink sink(out);
    (void)types::repr_str(utf8(text), sink);
    return out;
}

// A set item: a character, or a class letter (d, D, s, S, w, W).
struct SetItem {
    bool is_class = false;
    char32_t ch = 0;
};

class Translator {
public:
    Translator(std::u32string chars, uint32_t flags) : chars_(std::move(chars)), flags_(flags) {}

    PatternTranslation run(size_t byte_length) {
        out_.reserve(byte_length);
        read_token();
        parse_alternation((flags_ & kReVerbose) != 0, 0);
        if (flags_ & kReLocale) throw TranslateFailure{RunError::exc(ExcType::ValueError, "cannot use LOCALE flag with a str pattern")};
        if ((flags_ & kReAscii) && (flags_ & kReUnicode))
            throw TranslateFailure{RunError::exc(ExcType::ValueError, "ASCII and UNICODE flags are incompatible")};
        if (tok_.kind != Tok::End) fail(tok_.start, "unbalanced parenthesis");
        for (const auto& [number, position] : forward_references_)
            if (number >= slots_.size()) fail(position, fmt::format("invalid group reference {}", number));
        if (lookbehind_error_) throw TranslateFailure{RunError::exc(ExcType::RePatternError, lookbehind_error_->second)};
        return PatternTranslation{std::move(out_), flags_};
    }

private:
    std::u32string chars_;
    uint32_t flags_;
    size_t next_ = 0;
    Token tok_;
    std::string out_;
    bool in_lookbehind_ = false;
    uint64_t lookbehind_group_base_ = 0;
    std::optional<std::pair<size_t, std::string>> lookbehind_error_;
    std::vector<GroupSlot> slots_{GroupSlot{}};
    std::unordered_map<std::u32string, uint32_t> group_names_;
    std::vector<std::pair<uint64_t, size_t>> forward_references_;
    int depth_ = 0;

    [[noreturn]] void fail(size_t position, std::string_view message) {
        throw TranslateFailure{pattern_error_at(position, message, chars_)};
    }

    size_t end() const { return chars_.size(); }

    void read_token() {
        if (next_ >= chars_.size()) {
            tok_ = Token{Tok::End, 0, chars_.size()};
            return;
        }
        if (chars_[next_] == U'\\') {
            if (next_ + 1 >= chars_.size()) fail(chars_.size() - 1, "bad escape (end of pattern)");
            tok_ = Token{Tok::Escaped, chars_[next_ + 1], next_};
            next_ += 2;
            return;
        }
        tok_ = Token{Tok::Plain, chars_[next_], next_};
        next_ += 1;
    }

    Token consume() {
        Token t = tok_;
        read_token();
        return t;
    }

    bool plain(char32_t c) const { return tok_.kind == Tok::Plain && tok_.ch == c; }

    // ---- alternation and sequence ----

    Width parse_alternation(bool verbose, int nesting) {
        Width w = parse_sequence(nesting == 0, verbose, nesting);
        while (plain('|')) {
            consume();
            out_ += '|';
            const bool v = nesting == 0 ? (flags_ & kReVerbose) != 0 : verbose;
            const Width b = parse_sequence(false, v, nesting);
            if (b.min_too_large == w.min_too_large ? b.min < w.min : w.min_too_large) {
                w.min = b.min;
                w.min_too_large = b.min_too_large;
            }
            w.max = std::max(w.max, b.max);
            w.max_unbounded = w.max_unbounded || b.max_unbounded;
        }
        return w;
    }

    Width parse_sequence(bool first, bool verbose, int nesting) {
        std::vector<Atom> atoms;
        while (!(tok_.kind == Tok::End || plain(')') || plain('|'))) {
            const Token t = consume();
            if (t.kind == Tok::Plain) {
                const char32_t c = t.ch;
                if (verbose && (c == ' ' || (c >= 9 && c <= 13))) continue;
                if (verbose && c == '#') {
                    while (tok_.kind != Tok::End) {
                        const Token u = consume();
                        if (u.kind == Tok::Plain && u.ch == '\n') break;
                    }
                    continue;
                }
                switch (c) {
                    case '^':
                    case '$':
                        out_ += static_cast<char>(c);
                        atoms.push_back({AtomKind::NotRepeatable, {}});
                        continue;
                    case '.':
                        out_ += '.';
                        atoms.push_back({AtomKind::Repeatable, {1, 1}});
                        continue;
                    case '*':
                    case '+':
                    case '?':
                    case '{':
                        parse_repeat(t, atoms);
                        continue;
                    case '(': {
                        bool global = false;
                        std::optional<Atom> atom = parse_group(t.start, verbose, nesting, first && atoms.empty(), global);
                        if (global) verbose = (flags_ & kReVerbose) != 0;
                        if (atom) atoms.push_back(*atom);
                        continue;
                    }
                    case '[':
                        parse_set(t.start);
                        atoms.push_back({AtomKind::Repeatable, {1, 1}});
                        continue;
                    default:
                        write_pattern_char(out_, c);
                        atoms.push_back({AtomKind::Repeatable, {1, 1}});
                        continue;
                }
            }
            // An escaped character.
            const char32_t c = t.ch;
            switch (c) {
                case 'A': out_ += "\\A"; atoms.push_back({AtomKind::NotRepeatable, {}}); continue;
                case 'b': out_ += "\\b"; atoms.push_back({AtomKind::NotRepeatable, {}}); continue;
                case 'B': out_ += "\\B"; atoms.push_back({AtomKind::NotRepeatable, {}}); continue;
                case 'Z':
                case 'z': out_ += "\\z"; atoms.push_back({AtomKind::NotRepeatable, {}}); continue;
                case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
                    out_ += '\\';
                    out_ += static_cast<char>(c);
                    atoms.push_back({AtomKind::Repeatable, {1, 1}});
                    continue;
                default: break;
            }
            if (c >= '1' && c <= '9') {
                atoms.push_back(parse_digits_escape(t));
                continue;
            }
            write_pattern_char(out_, escape_outside_set(t));
            atoms.push_back({AtomKind::Repeatable, {1, 1}});
        }
        Width total;
        for (const Atom& a : atoms) total = add(total, a.width);
        return total;
    }

    // ---- repeats ----

    void parse_repeat(const Token& t, std::vector<Atom>& atoms) {
        const size_t after = t.start + 1;
        uint64_t lo = 0, hi = kUnbounded;
        if (t.ch == '*') {
            lo = 0, hi = kUnbounded;
        } else if (t.ch == '+') {
            lo = 1, hi = kUnbounded;
        } else if (t.ch == '?') {
            lo = 0, hi = 1;
        } else {
            auto literal_brace = [&] {
                out_ += "\\x{7b}";
                atoms.push_back({AtomKind::Repeatable, {1, 1}});
            };
            if (plain('}')) return literal_brace();
            std::string lo_text, hi_text;
            while (tok_.kind == Tok::Plain && is_digit(tok_.ch)) lo_text += static_cast<char>(consume().ch);
            if (plain(',')) {
                consume();
                while (tok_.kind == Tok::Plain && is_digit(tok_.ch)) hi_text += static_cast<char>(consume().ch);
            } else {
                hi_text = lo_text;
            }
            if (!plain('}')) {
                next_ = after;
                read_token();
                return literal_brace();
            }
            consume();
            if (!lo_text.empty()) {
                auto n = parse_repeat_count(lo_text);
                if (!n) throw TranslateFailure{std::move(n.error())};
                lo = *n;
            }
            if (!hi_text.empty()) {
                auto n = parse_repeat_count(hi_text);
                if (!n) throw TranslateFailure{std::move(n.error())};
                hi = *n;
            }
            if (lo > hi) fail(after, "min repeat greater than max repeat");
        }
        if (atoms.empty() || atoms.back().kind == AtomKind::NotRepeatable) fail(t.start, "nothing to repeat");
        if (atoms.back().kind == AtomKind::Repeated) fail(t.start, "multiple repeat");
        if (lo == 0 && hi == 1)
            out_ += '?';
        else if (lo == 0 && hi == kUnbounded)
            out_ += '*';
        else if (lo == 1 && hi == kUnbounded)
            out_ += '+';
        else if (hi == kUnbounded)
            out_ += fmt::format("{{{},}}", lo);
        else if (lo == hi)
            out_ += fmt::format("{{{}}}", lo);
        else
            out_ += fmt::format("{{{},{}}}", lo, hi);
        if (plain('?')) {
            consume();
            out_ += '?';
        } else if (plain('+')) {
            consume();
            out_ += '+';
        }
        Atom& a = atoms.back();
        Width w = a.width;
        Width r;
        if (lo == 0) {
            r.min = 0;
        } else {
            r.min_too_large = w.min_too_large || __builtin_mul_overflow(w.min, lo, &r.min);
        }
        if (hi == kUnbounded && (w.max != 0 || w.max_unbounded)) {
            r.max_unbounded = true;
        } else if (hi == 0) {
            r.max = 0;
        } else {
            r.max_unbounded = w.max_unbounded || __builtin_mul_overflow(w.max, hi, &r.max);
        }
        a.width = r;
        a.kind = AtomKind::Repeated;
    }

    // ---- groups ----

    Atom parse_group_body(size_t group_start, bool verbose, int nesting, std::optional<size_t> number) {
        if (depth_ == 63) fail(group_start, "pattern too deeply nested");
        ++depth_;
        const Width w = parse_alternation(verbose, nesting + 1);
        --depth_;
        close_group(group_start);
        if (number) slots_[*number] = GroupSlot{true, w};
        return Atom{AtomKind::Repeatable, w};
    }

    void close_group(size_t group_start) {
        if (!plain(')')) fail(group_start, "missing ), unterminated subpattern");
        consume();
        out_ += ')';
    }

    static std::u32string token_text(const Token& t) {
        std::u32string s;
        if (t.kind == Tok::Escaped) s += U'\\';
        s += t.ch;
        return s;
    }

    std::optional<Atom> parse_group(size_t group_start, bool verbose, int nesting, bool at_start, bool& global) {
        if (!plain('?')) {
            const size_t n = slots_.size();
            slots_.push_back(GroupSlot{});
            out_ += '(';
            return parse_group_body(group_start, verbose, nesting, n);
        }
        const size_t question = tok_.start;
        consume();
        const Token t = consume();
        if (t.kind == Tok::End) fail(end(), "unexpected end of pattern");
        if (t.kind == Tok::Escaped) fail(question, "unknown extension ?" + utf8(token_text(t)));
        switch (t.ch) {
            case '=':
            case '!':
            case '<': return parse_lookaround(group_start, question, t.ch, verbose, nesting);
            case '#':
                for (;;) {
                    if (tok_.kind == Tok::End) fail(group_start, "missing ), unterminated comment");
                    const Token u = consume();
                    if (u.kind == Tok::Plain && u.ch == ')') break;
                }
                return std::nullopt;
            case '(': return parse_conditional(group_start, verbose, nesting);
            case ':': out_ += "(?:"; return parse_group_body(group_start, verbose, nesting, std::nullopt);
            case '>': out_ += "(?>"; return parse_group_body(group_start, verbose, nesting, std::nullopt);
            case 'P': return parse_named_group(group_start, question, verbose, nesting);
            default:
                if (t.ch == '-' || is_flag_letter(t.ch)) return parse_inline_flags(group_start, t, verbose, nesting, at_start, global);
                fail(question, "unknown extension ?" + utf8(token_text(t)));
        }
    }

    Atom parse_lookaround(size_t group_start, size_t question, char32_t c, bool verbose, int nesting) {
        bool behind = false;
        bool set_here = false;
        char32_t kind = c;
        if (c == '<') {
            const Token t = consume();
            if (!(t.kind == Tok::Plain && (t.ch == '=' || t.ch == '!'))) {
                if (t.kind == Tok::End) fail(end(), "unexpected end of pattern");
                fail(question, "unknown extension ?<" + utf8(token_text(t)));
            }
            behind = true;
            kind = t.ch;
            if (!in_lookbehind_) {
                in_lookbehind_ = true;
                lookbehind_group_base_ = slots_.size();
                set_here = true;
            }
        }
        if (behind)
            out_ += kind == '=' ? "(?<=" : "(?<!";
        else
            out_ += kind == '=' ? "(?=" : "(?!";
        if (depth_ == 63) fail(group_start, "pattern too deeply nested");
        ++depth_;
        const Width w = parse_alternation(verbose, nesting + 1);
        --depth_;
        if (set_here) in_lookbehind_ = false;
        close_group(group_start);
        if (behind) {
            std::optional<std::string> message;
            if (w.min_too_large || w.min > kUnbounded)
                message = "looks too much behind";
            else if (w.max_unbounded || w.min != w.max)
                message = "look-behind requires fixed-width pattern";
            if (message && (!lookbehind_error_ || group_start < lookbehind_error_->first))
                lookbehind_error_ = std::make_pair(group_start, std::move(*message));
        }
        return Atom{AtomKind::Repeatable, {}};
    }

    void check_lookbehind_reference(uint64_t n) {
        if (!in_lookbehind_) return;
        if (n < slots_.size() && slots_[n].closed) {
            if (n < lookbehind_group_base_) return;
            fail(tok_.start, "cannot refer to group defined in the same lookbehind subpattern");
        }
        fail(tok_.start, "cannot refer to an open group");
    }

    // Reads a name up to a plain `terminator`; returns it with the position of its first character.
    std::pair<std::u32string, size_t> read_name_until(char32_t terminator, std::string_view label) {
        std::u32string name;
        const size_t begin = tok_.start;
        for (;;) {
            if (tok_.kind == Tok::End) {
                if (name.empty()) fail(end(), fmt::format("missing {}", label));
                std::string term;
                ucd::append_utf8(term, terminator);
                fail(begin, fmt::format("missing {}, unterminated name", term));
            }
            const Token t = consume();
            if (t.kind == Tok::Plain && t.ch == terminator) {
                if (name.empty()) fail(t.start, fmt::format("missing {}", label));
                return {std::move(name), t.start - name.size()};
            }
            if (t.kind == Tok::Escaped) name += U'\\';
            name += t.ch;
        }
    }

    void check_group_name(const std::u32string& name, size_t position) {
        if (!text_isidentifier(utf8(name))) fail(position, "bad character in group name " + py_repr(name));
    }

    void write_reference(uint64_t n) { out_ += fmt::format("\\k<{}>", n); }

    Atom parse_named_group(size_t group_start, size_t question, bool verbose, int nesting) {
        const Token t = consume();
        if (t.kind == Tok::Plain && t.ch == '<') {
            auto [name, position] = read_name_until('>', "group name");
            check_group_name(name, position);
            const size_t n = slots_.size();
            slots_.push_back(GroupSlot{});
            if (auto it = group_names_.find(name); it != group_names_.end())
                fail(position, fmt::format("redefinition of group name {} as group {}; was group {}", py_repr(name), n, it->second));
            group_names_.emplace(name, static_cast<uint32_t>(n));
            out_ += "(?P<";
            out_ += utf8(name);
            out_ += '>';
            return parse_group_body(group_start, verbose, nesting, n);
        }
        if (t.kind == Tok::Plain && t.ch == '=') {
            auto [name, position] = read_name_until(')', "group name");
            check_group_name(name, position);
            auto it = group_names_.find(name);
            if (it == group_names_.end()) fail(position, "unknown group name " + py_repr(name));
            const uint32_t n = it->second;
            if (!slots_[n].closed) fail(position, "cannot refer to an open group");
            check_lookbehind_reference(n);
            write_reference(n);
            return Atom{AtomKind::Repeatable, slots_[n].width};
        }
        if (t.kind == Tok::End) fail(end(), "unexpected end of pattern");
        fail(question, "unknown extension ?P" + utf8(token_text(t)));
    }

    Atom parse_conditional(size_t group_start, bool verbose, int nesting) {
        auto [name, position] = read_name_until(')', "group name");
        uint64_t n = 0;
        if (std::all_of(name.begin(), name.end(), [](char32_t c) { return is_digit(c); })) {
            bool overflow = false;
            for (char32_t c : name)
                if (__builtin_mul_overflow(n, uint64_t{10}, &n) || __builtin_add_overflow(n, uint64_t(c - '0'), &n))
                    overflow = true;
            if (!overflow && n == 0) fail(position, "bad group number");
            if (overflow || n > 1073741822) {
                std::u32string digits = name;
                const size_t nz = digits.find_first_not_of(U'0');
                digits = nz == std::u32string::npos ? U"0" : digits.substr(nz);
                fail(position, "invalid group reference " + utf8(digits));
            }
            forward_references_.emplace_back(n, position);
        } else {
            check_group_name(name, position);
            auto it = group_names_.find(name);
            if (it == group_names_.end()) fail(position, "unknown group name " + py_repr(name));
            n = it->second;
        }
        check_lookbehind_reference(n);
        out_ += fmt::format("(?({})", n);
        if (depth_ == 63) fail(group_start, "pattern too deeply nested");
        ++depth_;
        const Width yes = parse_sequence(false, verbose, nesting + 1);
        std::optional<Width> no;
        if (plain('|')) {
            consume();
            out_ += '|';
            no = parse_sequence(false, verbose, nesting + 1);
            if (plain('|')) fail(tok_.start, "conditional backref with more than two branches");
        }
        --depth_;
        close_group(group_start);
        Width w;
        if (no) {
            w.min = std::min(yes.min, no->min);
            w.min_too_large = yes.min_too_large && no->min_too_large;
            w.max = std::max(yes.max, no->max);
            w.max_unbounded = yes.max_unbounded || no->max_unbounded;
        } else {
            w.max = yes.max;
            w.max_unbounded = yes.max_unbounded;
        }
        return Atom{AtomKind::Repeatable, w};
    }

    std::optional<Atom> parse_inline_flags(size_t group_start, Token first, bool verbose, int nesting, bool at_start,
                                           bool& global) {
        uint32_t on = 0, off = 0;
        const uint32_t type_flags = kReAscii | kReUnicode | kReLocale;
        bool scoped = false;
        size_t colon = 0;
        bool turning_off = first.ch == '-';
        if (!turning_off) {
            Token c = first;
            for (;;) {
                if (c.ch == 'L') fail(c.start + 1, "bad inline flags: cannot use 'L' flag with a str pattern");
                on |= flag_value(c.ch);
                if ((c.ch == 'a' || c.ch == 'u') && (on & type_flags & ~flag_value(c.ch)))
                    fail(c.start + 1, "bad inline flags: flags 'a', 'u' and 'L' are incompatible");
                const Token t = consume();
                if (t.kind == Tok::End) fail(end(), "missing -, : or )");
                if (t.kind == Tok::Escaped) fail(t.start, "missing -, : or )");
                if (t.ch == ')') break;
                if (t.ch == '-') {
                    turning_off = true;
                    break;
                }
                if (t.ch == ':') {
                    scoped = true;
                    colon = t.start;
                    break;
                }
                if (is_flag_letter(t.ch)) {
                    c = t;
                    continue;
                }
                fail(t.start, is_letter(t.ch) ? "unknown flag" : "missing -, : or )");
            }
        }
        if (turning_off) {
            Token t = consume();
            if (t.kind == Tok::End) fail(end(), "missing flag");
            if (t.kind == Tok::Escaped) fail(t.start, "missing flag");
            if (!is_flag_letter(t.ch)) fail(t.start, is_letter(t.ch) ? "unknown flag" : "missing flag");
            Token c = t;
            for (;;) {
                if (c.ch == 'a' || c.ch == 'u' || c.ch == 'L')
                    fail(c.start + 1, "bad inline flags: cannot turn off flags 'a', 'u' and 'L'");
                off |= flag_value(c.ch);
                t = consume();
                if (t.kind == Tok::End) fail(end(), "missing :");
                if (t.kind == Tok::Escaped) fail(t.start, "missing :");
                if (t.ch == ':') {
                    scoped = true;
                    colon = t.start;
                    break;
                }
                if (is_flag_letter(t.ch)) {
                    c = t;
                    continue;
                }
                fail(t.start, is_letter(t.ch) ? "unknown flag" : "missing :");
            }
        }
        if (!scoped) {
            if (!at_start) fail(group_start, "global flags not at the start of the expression");
            flags_ |= on;
            global = true;
            const std::string letters = inline_flag_letters(on);
            if (!letters.empty()) out_ += "(?" + letters + ")";
            return std::nullopt;
        }
        if (on & off) fail(colon, "bad inline flags: flag turned on and off");
        std::string letters = inline_flag_letters(on);
        // The engine reads "a" as the ASCII classes for the group.
        if (on & kReAscii) letters += 'a';
        out_ += "(?" + letters;
        if (const std::string offs = inline_flag_letters(off); !offs.empty()) out_ += "-" + offs;
        out_ += ':';
        const bool body_verbose = (verbose || (on & kReVerbose)) && !(off & kReVerbose);
        return parse_group_body(group_start, body_verbose, nesting, std::nullopt);
    }

    // ---- escapes ----

    std::optional<char32_t> parse_escape(const Token& t, bool in_set) {
        switch (t.ch) {
            case 'a': return 7;
            case 'f': return 12;
            case 'n': return 10;
            case 'r': return 13;
            case 't': return 9;
            case 'v': return 11;
            case '\\': return 92;
            case 'b':
                if (in_set) return 8;
                return std::nullopt;
            case 'x': return parse_hex_escape(t, 'x', 2);
            case 'u': return parse_hex_escape(t, 'u', 4);
            case 'U': return parse_hex_escape(t, 'U', 8);
            case 'N': {
                if (!plain('{')) fail(t.start + 2, "missing {");
                consume();
                auto [name, position] = read_name_until('}', "character name");
                (void)position;
                const std::string text = utf8(name);
                std::optional<char32_t> c = yarl::unicode_names2::character_by_name(text);
                if (!c) c = yarl::unicode_names2::character_by_alias(text);
                if (!c) fail(t.start, "undefined character name " + py_repr(name));
                return *c;
            }
            default: return std::nullopt;
        }
    }

    char32_t parse_hex_escape(const Token& t, char letter, size_t count) {
        std::string digits;
        uint32_t value = 0;
        while (digits.size() < count && tok_.kind == Tok::Plain && is_hex(tok_.ch)) {
            const char32_t d = consume().ch;
            digits += static_cast<char>(d);
            value = value * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        const std::string text = fmt::format("\\{}{}", letter, digits);
        if (digits.size() < count) fail(t.start, "incomplete escape " + text);
        if (value >= 0x110000) fail(t.start, "bad escape " + text);
        return value;
    }

    std::string read_octal_digits() {
        std::string digits;
        while (digits.size() < 2 && tok_.kind == Tok::Plain && is_octal(tok_.ch)) digits += static_cast<char>(consume().ch);
        return digits;
    }

    static uint32_t octal_value(std::string_view digits) {
        uint32_t v = 0;
        for (char d : digits) v = v * 8 + static_cast<uint32_t>(d - '0');
        return v;
    }

    uint32_t escape_outside_set(const Token& t) {
        if (std::optional<char32_t> c = parse_escape(t, false)) return *c;
        if (t.ch == '0') return octal_value(read_octal_digits());
        if (is_ascii_letter(t.ch)) fail(t.start, "bad escape " + utf8(token_text(t)));
        return t.ch;
    }

    Atom parse_digits_escape(const Token& t) {
        std::string digits(1, static_cast<char>(t.ch));
        if (tok_.kind == Tok::Plain && is_digit(tok_.ch)) {
            digits += static_cast<char>(consume().ch);
            if (is_octal(static_cast<char32_t>(digits[0])) && is_octal(static_cast<char32_t>(digits[1])) &&
                tok_.kind == Tok::Plain && is_octal(tok_.ch)) {
                digits += static_cast<char>(consume().ch);
                const uint32_t v = octal_value(digits);
                if (v > 255) fail(t.start, fmt::format("octal escape value \\{} outside of range 0-0o377", digits));
                write_pattern_char(out_, v);
                return Atom{AtomKind::Repeatable, {1, 1}};
            }
        }
        const uint64_t n = std::stoull(digits);
        if (n >= slots_.size()) fail(t.start + 1, fmt::format("invalid group reference {}", n));
        if (!slots_[n].closed) fail(t.start, "cannot refer to an open group");
        check_lookbehind_reference(n);
        write_reference(n);
        return Atom{AtomKind::Repeatable, slots_[n].width};
    }

    // ---- sets ----

    SetItem parse_set_item(const Token& t) {
        if (t.kind == Tok::Plain) return SetItem{false, t.ch};
        switch (t.ch) {
            case 'd': case 'D': case 's': case 'S': case 'w': case 'W': return SetItem{true, t.ch};
            default: break;
        }
        if (std::optional<char32_t> c = parse_escape(t, true)) return SetItem{false, *c};
        if (is_octal(t.ch)) {
            std::string digits(1, static_cast<char>(t.ch));
            digits += read_octal_digits();
            const uint32_t v = octal_value(digits);
            if (v > 255) fail(t.start, fmt::format("octal escape value \\{} outside of range 0-0o377", digits));
            return SetItem{false, v};
        }
        if (is_ascii_letter(t.ch) || t.ch == '8' || t.ch == '9') fail(t.start, "bad escape " + utf8(token_text(t)));
        return SetItem{false, t.ch};
    }

    void parse_set(size_t set_start) {
        bool negated = false;
        if (plain('^')) {
            consume();
            negated = true;
        }
        std::string items;
        bool any_item = false;
        auto write_single = [&](char32_t c) {
            if (c >= 0xD800 && c <= 0xDFFF) return;
            write_pattern_scalar(items, c);
        };
        auto write_item = [&](const SetItem& item) {
            if (item.is_class) {
                items += '\\';
                items += static_cast<char>(item.ch);
            } else {
                write_single(item.ch);
            }
        };
        for (;;) {
            const Token t = consume();
            if (t.kind == Tok::End) fail(set_start, "unterminated character set");
            if (t.kind == Tok::Plain && t.ch == ']' && any_item) break;
            const SetItem item = parse_set_item(t);
            any_item = true;
            if (plain('-')) {
                consume();
                const Token u = consume();
                if (u.kind == Tok::End) fail(set_start, "unterminated character set");
                if (u.kind == Tok::Plain && u.ch == ']') {
                    write_item(item);
                    write_single('-');
                    break;
                }
                const SetItem high = parse_set_item(u);
                if (item.is_class || high.is_class || high.ch < item.ch) {
                    const size_t position = tok_.start - (t.length() + 1 + u.length());
                    fail(position, "bad character range " + utf8(token_text(t)) + "-" + utf8(token_text(u)));
                }
                char32_t lo = item.ch, hi = high.ch;
                if (lo >= 0xD800 && lo <= 0xDFFF) lo = 0xE000;
                if (hi >= 0xD800 && hi <= 0xDFFF) hi = 0xD7FF;
                if (lo <= hi) {
                    write_pattern_scalar(items, lo);
                    items += '-';
                    write_pattern_scalar(items, hi);
                }
                continue;
            }
            write_item(item);
        }
        if (items.empty()) {
            out_ += negated ? "[\\s\\S]" : "[^\\s\\S]";
            return;
        }
        out_ += '[';
        if (negated) out_ += '^';
        out_ += items;
        out_ += ']';
    }
};

}  // namespace

std::expected<PatternTranslation, RunError> translate_pattern(std::string_view pattern, uint32_t flags) {
    try {
        Translator translator(ucd::to_utf32(pattern), flags);
        return translator.run(pattern.size());
    } catch (TranslateFailure& failure) {
        return std::unexpected(std::move(failure.error));
    }
}

}  // namespace orvik
