// The TOML reader: one pass over the document's bytes (CR LF made LF first), statements, headers,
// dotted keys, the four string forms, numbers, dates and times, arrays and inline tables. The
// namespace rules (what may be declared or extended where) are kept in key-flag trees apart from
// the document. A failure carries its byte position until it is made a TOMLDecodeError with the
// line and the column counted in characters.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "orvik/errors/exception_private.h"
#include "orvik/modules/tomllib/key_flags.h"
#include "orvik/modules/tomllib/toml_document.h"
#include "orvik/runtime/resource.h"
#include "ucd/ucd.h"

namespace orvik {

TomlValue* TomlTable::find(std::string_view key) {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

TomlValue& TomlTable::insert(std::string key, TomlValue value) {
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return entries_.back().second;
}

namespace {

constexpr uint32_t kImmutable = 1;
constexpr uint32_t kDeclared = 2;
constexpr size_t kMaxKeyParts = 1000;
constexpr size_t kMaxNesting = 100;
constexpr uint64_t kMaxIntDigits = 4300;
constexpr size_t kMaxDocumentPayload = 65536;

using Key = std::vector<std::string>;

// A failure on its way out: a syntax error at a byte position, a limit (RecursionError), or a run
// error passed through.
struct Fail {
    enum class Kind { Syntax, Limit, Resource } kind;
    std::string message;
    size_t pos = 0;
    std::optional<RunError> error;
};

template <class T>
using R = std::expected<T, Fail>;

std::unexpected<Fail> syntax(std::string message, size_t pos) { return std::unexpected(Fail{Fail::Kind::Syntax, std::move(message), pos, {}}); }
std::unexpected<Fail> limit(std::string message) { return std::unexpected(Fail{Fail::Kind::Limit, std::move(message), 0, {}}); }
std::unexpected<Fail> resource(RunError e) { return std::unexpected(Fail{Fail::Kind::Resource, {}, 0, std::move(e)}); }

bool is_bare(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Control characters refused in single-line strings and comments (tab allowed), and in
// multi-line strings (newline allowed too).
bool illegal_single(unsigned char c) { return (c <= 0x08) || (c >= 0x0A && c <= 0x1F) || c == 0x7F; }
bool illegal_multi(unsigned char c) { return (c <= 0x08) || (c >= 0x0B && c <= 0x1F) || c == 0x7F; }

std::string char_repr(unsigned char c) {
    if (c == '\n') return "'\\n'";
    if (c == '\r') return "'\\r'";
    return fmt::format("'\\x{:02x}'", c);
}

// A key part as Python's repr of a str shows it.
std::string str_repr(std::string_view s) {
    const bool single = s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos;
    const char q = single ? '"' : '\'';
    std::string out(1, q);
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == static_cast<unsigned char>(q) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", c);
        } else if (c >= 0x80) {
            // Decode one UTF-8 sequence: the printable ones stay, the C1 controls, U+00A0 and the
            // other non-printable code points below are escaped as Python does.
            size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            if (cp < 0xA0 || cp == 0xAD)
                out += fmt::format("\\x{:02x}", cp);
            else if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xE000 && cp <= 0xF8FF))
                out += fmt::format("\\u{:04x}", cp);
            else
                out.append(s.substr(i, len));
            i += len - 1;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += q;
    return out;
}

std::string key_display(std::span<const std::string> key) {
    std::string out = "(";
    for (size_t i = 0; i < key.size(); ++i) {
        if (i) out += ", ";
        out += str_repr(key[i]);
    }
    if (key.size() == 1) out += ",";
    out += ")";
    return out;
}

void set_flag(TomlKeyFlags& tree, std::span<const std::string> key, uint32_t flag, bool recursive) {
    if (key.empty()) return;
    TomlKeyFlags* level = &tree;
    TomlKeyFlagEntry* node = nullptr;
    for (const std::string& part : key) {
        node = &(*level)[part];
        level = &node->nested;
    }
    (recursive ? node->recursive_flags : node->flags) |= flag;
}

void clear_path(TomlKeyFlags& tree, std::span<const std::string> key) {
    if (key.empty()) return;
    TomlKeyFlags* level = &tree;
    for (size_t i = 0; i + 1 < key.size(); ++i) {
        auto it = level->find(key[i]);
        if (it == level->end()) return;
        level = &it->second.nested;
    }
    level->erase(key.back());
}

Key joined(const Key& a, std::span<const std::string> b) {
    Key out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Walks `key` from `table`, making every missing part an empty table; an array is entered through
// its last element when `enter_arrays` is set and that element is a table. Null: no table there.
TomlTable* table_at_path(TomlTable* table, std::span<const std::string> key, bool enter_arrays) {
    for (const std::string& part : key) {
        TomlValue* v = table->find(part);
        if (!v) v = &table->insert(part, TomlValue::new_table());
        if (v->is_table()) {
            table = &v->table();
        } else if (enter_arrays && v->is_array() && !v->array().empty() && v->array().back().is_table()) {
            table = &v->array().back().table();
        } else {
            return nullptr;
        }
    }
    return table;
}

bool days_ok(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999) return false;
    int max = kDays[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) max = 29;
    return day <= max;
}

class Parser {
  public:
    Parser(std::string_view text, ResourceTracker& tracker) : s_(text), n_(text.size()), tracker_(tracker) {}

    R<void> document(TomlTable& root) {
        root_ = &root;
        size_t pos = 0;
        uint64_t statements = 0;
        while (true) {
            pos = skip_blanks(pos);
            if (pos >= n_) break;
            if (s_[pos] == '\n') {
                ++pos;
                continue;
            }
            if (auto r = periodic_check(statements); !r) return r;
            const auto c = static_cast<unsigned char>(s_[pos]);
            if (is_bare(c) || c == '"' || c == '\'') {
                R<size_t> r = key_value_statement(pos);
                if (!r) return std::unexpected(std::move(r.error()));
                pos = *r;
            } else if (c == '#') {
                // the comment is skipped below
            } else if (c == '[') {
                for (auto& [path, flag] : pending_) set_flag(flags_, path, flag, false);
                pending_.clear();
                R<size_t> r = pos + 1 < n_ && s_[pos + 1] == '[' ? array_header(pos) : table_header(pos);
                if (!r) return std::unexpected(std::move(r.error()));
                pos = *r;
            } else {
                return syntax("Invalid statement", pos);
            }
            pos = skip_blanks(pos);
            R<size_t> after = skip_comment(pos);
            if (!after) return std::unexpected(std::move(after.error()));
            pos = *after;
            if (pos >= n_) break;
            if (s_[pos] != '\n') return syntax("Expected newline or end of document after a statement", pos);
            ++pos;
            ++statements;
        }
        return {};
    }

  private:
    std::string_view s_;
    size_t n_;
    ResourceTracker& tracker_;
    TomlTable* root_ = nullptr;
    Key header_;
    TomlKeyFlags flags_;
    std::vector<std::pair<Key, uint32_t>> pending_;

    R<void> periodic_check(uint64_t counter) {
        if ((counter & 63) != 63) return {};
        if (auto e = tracker_.check_memory()) return resource(resource_error_into_exception(*e));
        if (auto e = tracker_.check_time()) return resource(resource_error_into_exception(*e));
        return {};
    }

    size_t skip_blanks(size_t pos) const {
        while (pos < n_ && (s_[pos] == ' ' || s_[pos] == '\t')) ++pos;
        return pos;
    }

    R<size_t> skip_comment(size_t pos) const {
        if (pos >= n_ || s_[pos] != '#') return pos;
        ++pos;
        while (pos < n_ && s_[pos] != '\n') {
            const auto c = static_cast<unsigned char>(s_[pos]);
            if (c != '\t' && illegal_single(c)) return syntax("Found invalid character " + char_repr(c), pos);
            ++pos;
        }
        return pos;
    }

    // Spaces, tabs, newlines and comments between array elements.
    R<size_t> skip_array_space(size_t pos) const {
        while (true) {
            while (pos < n_ && (s_[pos] == ' ' || s_[pos] == '\t' || s_[pos] == '\n')) ++pos;
            if (pos < n_ && s_[pos] == '#') {
                R<size_t> r = skip_comment(pos);
                if (!r) return r;
                pos = *r;
                continue;
            }
            return pos;
        }
    }

    R<size_t> table_header(size_t pos) {
        pos = skip_blanks(pos + 1);
        Key key;
        R<size_t> r = read_key(pos, key);
        if (!r) return r;
        pos = *r;
        if (toml_key_has_flag(flags_, key, kDeclared) || toml_key_has_flag(flags_, key, kImmutable))
            return syntax(fmt::format("Cannot declare {} twice", key_display(key)), pos);
        set_flag(flags_, key, kDeclared, false);
        if (!table_at_path(root_, key, true)) return syntax("Cannot overwrite a value", pos);
        if (pos >= n_ || s_[pos] != ']') return syntax("Expected ']' at the end of a table declaration", pos);
        header_ = std::move(key);
        return pos + 1;
    }

    R<size_t> array_header(size_t pos) {
        pos = skip_blanks(pos + 2);
        Key key;
        R<size_t> r = read_key(pos, key);
        if (!r) return r;
        pos = *r;
        if (toml_key_has_flag(flags_, key, kImmutable))
            return syntax(fmt::format("Cannot mutate immutable namespace {}", key_display(key)), pos);
        clear_path(flags_, key);
        set_flag(flags_, key, kDeclared, false);
        TomlTable* parent = table_at_path(root_, std::span<const std::string>(key).first(key.size() - 1), true);
        if (!parent) return syntax("Cannot overwrite a value", pos);
        TomlValue* last = parent->find(key.back());
        if (!last) {
            TomlValue array = TomlValue::new_array();
            array.array().push_back(TomlValue::new_table());
            parent->insert(key.back(), std::move(array));
        } else if (last->is_array()) {
            last->array().push_back(TomlValue::new_table());
        } else {
            return syntax("Cannot overwrite a value", pos);
        }
        if (pos + 1 >= n_ || s_[pos] != ']' || s_[pos + 1] != ']')
            return syntax("Expected ']]' at the end of an array declaration", pos);
        header_ = std::move(key);
        return pos + 2;
    }

    R<size_t> key_value_statement(size_t pos) {
        Key key;
        TomlValue value;
        R<size_t> r = read_key_value(pos, key, value, 0);
        if (!r) return r;
        pos = *r;
        for (size_t i = 1; i < key.size(); ++i) {
            Key path = joined(header_, std::span<const std::string>(key).first(i));
            if (toml_key_has_flag(flags_, path, kDeclared))
                return syntax(fmt::format("Cannot redefine namespace {}", key_display(path)), pos);
            pending_.emplace_back(std::move(path), kDeclared);
        }
        const Key parent = joined(header_, std::span<const std::string>(key).first(key.size() - 1));
        if (toml_key_has_flag(flags_, parent, kImmutable))
            return syntax(fmt::format("Cannot mutate immutable namespace {}", key_display(parent)), pos);
        TomlTable* table = table_at_path(root_, parent, true);
        if (!table) return syntax("Cannot overwrite a value", pos);
        if (table->find(key.back())) return syntax("Cannot overwrite a value", pos);
        if (value.is_array() || value.is_table()) set_flag(flags_, joined(header_, key), kImmutable, true);
        table->insert(std::move(key.back()), std::move(value));
        return pos;
    }

    R<size_t> read_key(size_t pos, Key& key) const {
        std::string part;
        R<size_t> r = read_key_part(pos, part);
        if (!r) return r;
        key.push_back(std::move(part));
        pos = skip_blanks(*r);
        while (pos < n_ && s_[pos] == '.') {
            pos = skip_blanks(pos + 1);
            std::string next;
            r = read_key_part(pos, next);
            if (!r) return r;
            if (key.size() >= kMaxKeyParts) return limit(fmt::format("TOML key has more than the allowed {} parts", kMaxKeyParts));
            key.push_back(std::move(next));
            pos = skip_blanks(*r);
        }
        return pos;
    }

    R<size_t> read_key_part(size_t pos, std::string& part) const {
        if (pos < n_) {
            const auto c = static_cast<unsigned char>(s_[pos]);
            if (is_bare(c)) {
                const size_t start = pos;
                while (pos < n_ && is_bare(static_cast<unsigned char>(s_[pos]))) ++pos;
                part.assign(s_.substr(start, pos - start));
                return pos;
            }
            if (c == '"') return read_basic_string(pos + 1, false, part);
            if (c == '\'') return read_literal_string(pos, part);
        }
        return syntax("Invalid initial character for a key part", pos);
    }

    R<size_t> read_key_value(size_t pos, Key& key, TomlValue& value, size_t level) {
        R<size_t> r = read_key(pos, key);
        if (!r) return r;
        pos = *r;
        if (pos >= n_ || s_[pos] != '=') return syntax("Expected '=' after a key in a key/value pair", pos);
        pos = skip_blanks(pos + 1);
        return read_value(pos, value, level);
    }

    bool starts(size_t pos, std::string_view what) const { return s_.substr(std::min(pos, n_)).starts_with(what); }

    R<size_t> read_value(size_t pos, TomlValue& out, size_t level) {
        const int c = pos < n_ ? static_cast<unsigned char>(s_[pos]) : -1;
        if (c == '"') {
            std::string text;
            R<size_t> r = starts(pos, "\"\"\"") ? read_multiline(pos, false, text) : read_basic_string(pos + 1, false, text);
            if (r) out.v = std::move(text);
            return r;
        }
        if (c == '\'') {
            std::string text;
            R<size_t> r = starts(pos, "'''") ? read_multiline(pos, true, text) : read_literal_string(pos, text);
            if (r) out.v = std::move(text);
            return r;
        }
        if (c == 't' && starts(pos, "true")) {
            out.v = true;
            return pos + 4;
        }
        if (c == 'f' && starts(pos, "false")) {
            out.v = false;
            return pos + 5;
        }
        if (c == '[' || c == '{') {
            if (level >= kMaxNesting) return limit("maximum recursion depth exceeded");
            return c == '[' ? read_array(pos, out, level) : read_inline_table(pos, out, level);
        }
        if (std::optional<size_t> end = read_datetime(pos, out)) {
            if (*end == 0) return syntax("Invalid date or datetime", pos);
            return *end;
        }
        if (std::optional<size_t> end = read_local_time(pos, out)) return *end;
        return read_number(pos, out);
    }

    // `count` digits at `pos` as a number, or -1.
    int digits(size_t pos, size_t count) const {
        if (pos + count > n_) return -1;
        int v = 0;
        for (size_t i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(s_[pos + i]);
            if (!is_digit(c)) return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    }

    // A date, or a date-time, at `pos`: the end position, 0 for a matched date that does not
    // exist, none when no date starts here.
    std::optional<size_t> read_datetime(size_t pos, TomlValue& out) const {
        const int year = digits(pos, 4);
        if (year < 0 || pos + 4 >= n_ || s_[pos + 4] != '-') return std::nullopt;
        const int month = digits(pos + 5, 2);
        if (month < 1 || month > 12 || pos + 7 >= n_ || s_[pos + 7] != '-') return std::nullopt;
        const int day = digits(pos + 8, 2);
        if (day < 1 || day > 31) return std::nullopt;
        size_t end = pos + 10;
        const TomlDate date{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
        if (!days_ok(year, month, day)) return size_t{0};
        if (end < n_ && (s_[end] == 'T' || s_[end] == 't' || s_[end] == ' ')) {
            TomlValue time;
            if (std::optional<size_t> t = read_local_time(end + 1, time)) {
                TomlDateTime dt{date, std::get<TomlTime>(time.v), std::nullopt};
                end = *t;
                if (end < n_ && (s_[end] == 'Z' || s_[end] == 'z')) {
                    dt.offset_seconds = 0;
                    ++end;
                } else if (end < n_ && (s_[end] == '+' || s_[end] == '-')) {
                    const int hh = digits(end + 1, 2);
                    const int mm = end + 3 < n_ && s_[end + 3] == ':' ? digits(end + 4, 2) : -1;
                    if (hh >= 0 && hh <= 23 && mm >= 0 && mm <= 59) {
                        const int sign = s_[end] == '-' ? -1 : 1;
                        dt.offset_seconds = sign * (hh * 3600 + mm * 60);
                        end += 6;
                    }
                }
                out.v = dt;
                return end;
            }
        }
        out.v = date;
        return end;
    }

    std::optional<size_t> read_local_time(size_t pos, TomlValue& out) const {
        const int hour = digits(pos, 2);
        if (hour < 0 || hour > 23 || pos + 2 >= n_ || s_[pos + 2] != ':') return std::nullopt;
        const int minute = digits(pos + 3, 2);
        if (minute < 0 || minute > 59 || pos + 5 >= n_ || s_[pos + 5] != ':') return std::nullopt;
        const int second = digits(pos + 6, 2);
        if (second < 0 || second > 59) return std::nullopt;
        size_t end = pos + 8;
        uint32_t micro = 0;
        if (end + 1 < n_ && s_[end] == '.' && is_digit(static_cast<unsigned char>(s_[end + 1]))) {
            ++end;
            size_t kept = 0;
            while (end < n_ && is_digit(static_cast<unsigned char>(s_[end]))) {
                if (kept < 6) {
                    micro = micro * 10 + static_cast<uint32_t>(s_[end] - '0');
                    ++kept;
                }
                ++end;
            }
            for (; kept < 6; ++kept) micro *= 10;
        }
        out.v = TomlTime{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second), micro};
        return end;
    }

    // Digits of the base with single underscores between them, from `pos` (which holds a digit).
    size_t digit_run(size_t pos, int base) const {
        auto ok = [&](size_t p) {
            if (p >= n_) return false;
            const int d = hex_digit(static_cast<unsigned char>(s_[p]));
            return d >= 0 && d < base;
        };
        while (true) {
            while (ok(pos)) ++pos;
            if (pos < n_ && s_[pos] == '_' && ok(pos + 1)) {
                ++pos;
                continue;
            }
            return pos;
        }
    }

    R<size_t> read_number(size_t pos, TomlValue& out) const {
        const size_t start = pos;
        // Prefixed integers: no sign, a lowercase prefix and a digit of the base behind it.
        if (pos + 2 < n_ && s_[pos] == '0' && (s_[pos + 1] == 'x' || s_[pos + 1] == 'o' || s_[pos + 1] == 'b')) {
            const int base = s_[pos + 1] == 'x' ? 16 : s_[pos + 1] == 'o' ? 8 : 2;
            const int d = hex_digit(static_cast<unsigned char>(s_[pos + 2]));
            if (d >= 0 && d < base) {
                const size_t end = digit_run(pos + 2, base);
                std::string text;
                for (size_t i = pos + 2; i < end; ++i)
                    if (s_[i] != '_') text += s_[i];
                set_integer(out, text, base, false);
                return end;
            }
        }
        bool negative = false;
        if (pos < n_ && (s_[pos] == '+' || s_[pos] == '-')) {
            negative = s_[pos] == '-';
            ++pos;
        }
        if (pos >= n_ || !is_digit(static_cast<unsigned char>(s_[pos]))) {
            static constexpr std::pair<std::string_view, double> kSpecial[] = {
                {"+inf", std::numeric_limits<double>::infinity()}, {"-inf", -std::numeric_limits<double>::infinity()},
                {"inf", std::numeric_limits<double>::infinity()},  {"+nan", std::numeric_limits<double>::quiet_NaN()},
                {"-nan", -std::numeric_limits<double>::quiet_NaN()}, {"nan", std::numeric_limits<double>::quiet_NaN()}};
            for (const auto& [text, value] : kSpecial)
                if (starts(start, text)) {
                    out.v = text == "-nan" ? std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0) : value;
                    return start + text.size();
                }
            return syntax("Invalid value", start);
        }
        size_t end = s_[pos] == '0' ? pos + 1 : digit_run(pos, 10);
        const size_t int_end = end;
        bool is_float = false;
        if (end + 1 < n_ && s_[end] == '.' && is_digit(static_cast<unsigned char>(s_[end + 1]))) {
            end = digit_run(end + 1, 10);
            is_float = true;
        }
        if (end < n_ && (s_[end] == 'e' || s_[end] == 'E')) {
            size_t e = end + 1;
            if (e < n_ && (s_[e] == '+' || s_[e] == '-')) ++e;
            if (e < n_ && is_digit(static_cast<unsigned char>(s_[e]))) {
                end = digit_run(e, 10);
                is_float = true;
            }
        }
        std::string text;
        for (size_t i = is_float ? start : pos; i < (is_float ? end : int_end); ++i)
            if (s_[i] != '_') text += s_[i];
        if (is_float) {
            if (text[0] == '+') text.erase(0, 1);
            double d = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
            if (r.ec == std::errc::result_out_of_range) {
                d = std::strtod(text.c_str(), nullptr);
            } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
                return syntax("Invalid value", start);
            }
            out.v = d;
            return end;
        }
        if (text.size() > kMaxIntDigits) return resource(value_error_int_digits(text.size()));
        set_integer(out, text, 10, negative);
        return int_end;
    }

    static void set_integer(TomlValue& out, const std::string& digits_text, int base, bool negative) {
        types::BigInt big;
        mpz_set_str(big.raw(), digits_text.c_str(), base);
        if (negative) mpz_neg(big.raw(), big.raw());
        if (mpz_fits_slong_p(big.raw())) {
            out.v = static_cast<int64_t>(mpz_get_si(big.raw()));
        } else {
            out.v = std::move(big);
        }
    }

    static void append_utf8(std::string& out, uint32_t cp) { ucd::append_utf8(out, cp); }

    // A basic string from just after its opening quote (or triple quote): the position after its
    // closing delimiter.
    R<size_t> read_basic_string(size_t pos, bool multiline, std::string& out) const {
        while (true) {
            if (pos >= n_) return syntax("Unterminated string", n_);
            const auto c = static_cast<unsigned char>(s_[pos]);
            if (c == '"') {
                if (!multiline) return pos + 1;
                if (starts(pos, "\"\"\"")) return pos + 3;
                out += '"';
                ++pos;
                continue;
            }
            if (c == '\\') {
                R<size_t> r = escape(pos, multiline, out);
                if (!r) return r;
                pos = *r;
                continue;
            }
            if (multiline ? illegal_multi(c) : illegal_single(c)) return syntax("Illegal character " + char_repr(c), pos);
            out += static_cast<char>(c);
            ++pos;
        }
    }

    R<size_t> escape(size_t pos, bool multiline, std::string& out) const {
        const int next = pos + 1 < n_ ? static_cast<unsigned char>(s_[pos + 1]) : -1;
        if (multiline && (next == ' ' || next == '\t' || next == '\n')) {
            size_t p = pos + 1;
            while (p < n_ && (s_[p] == ' ' || s_[p] == '\t')) ++p;
            if (p >= n_) return p;
            if (s_[p] != '\n') return syntax("Unescaped '\\' in a string", p);
            while (p < n_ && (s_[p] == ' ' || s_[p] == '\t' || s_[p] == '\n')) ++p;
            return p;
        }
        switch (next) {
            case 'b': out += '\b'; return pos + 2;
            case 't': out += '\t'; return pos + 2;
            case 'n': out += '\n'; return pos + 2;
            case 'f': out += '\f'; return pos + 2;
            case 'r': out += '\r'; return pos + 2;
            case '"': out += '"'; return pos + 2;
            case '\\': out += '\\'; return pos + 2;
            case 'u':
            case 'U': {
                const size_t count = next == 'u' ? 4 : 8;
                const size_t first = pos + 2;
                uint32_t cp = 0;
                for (size_t i = 0; i < count; ++i) {
                    const int d = first + i < n_ ? hex_digit(static_cast<unsigned char>(s_[first + i])) : -1;
                    if (d < 0) return syntax("Invalid hex value", first);
                    cp = cp * 16 + static_cast<uint32_t>(d);
                }
                if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                    return syntax("Escaped character is not a Unicode scalar value", first + count);
                append_utf8(out, cp);
                return first + count;
            }
            default: {
                // The escape is the backslash and the whole character after it.
                size_t after = pos + 1;
                if (after < n_) {
                    const auto lead = static_cast<unsigned char>(s_[after]);
                    after += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                }
                return syntax("Unescaped '\\' in a string", after);
            }
        }
    }

    R<size_t> read_literal_string(size_t pos, std::string& out) const {
        const size_t close = s_.find('\'', pos + 1);
        if (close == std::string_view::npos) return syntax("Expected \"'\"", n_);
        for (size_t i = pos + 1; i < close; ++i) {
            const auto c = static_cast<unsigned char>(s_[i]);
            if (illegal_single(c)) return syntax("Found invalid character " + char_repr(c), i);
        }
        out.assign(s_.substr(pos + 1, close - pos - 1));
        return close + 1;
    }

    R<size_t> read_multiline(size_t pos, bool literal, std::string& out) const {
        pos += 3;
        if (pos < n_ && s_[pos] == '\n') ++pos;
        const char q = literal ? '\'' : '"';
        size_t end;
        if (literal) {
            const size_t close = s_.find("'''", pos);
            if (close == std::string_view::npos) return syntax("Expected \"'''\"", n_);
            for (size_t i = pos; i < close; ++i) {
                const auto c = static_cast<unsigned char>(s_[i]);
                if (illegal_multi(c)) return syntax("Found invalid character " + char_repr(c), i);
            }
            out.assign(s_.substr(pos, close - pos));
            end = close + 3;
        } else {
            R<size_t> r = read_basic_string(pos, true, out);
            if (!r) return r;
            end = *r;
        }
        for (int extra = 0; extra < 2 && end < n_ && s_[end] == q; ++extra, ++end) out += q;
        return end;
    }

    R<size_t> read_array(size_t pos, TomlValue& out, size_t level) {
        out = TomlValue::new_array();
        TomlArray& items = out.array();
        R<size_t> r = skip_array_space(pos + 1);
        if (!r) return r;
        pos = *r;
        if (pos < n_ && s_[pos] == ']') return pos + 1;
        for (uint64_t count = 0;; ++count) {
            if (auto c = periodic_check(count); !c) return std::unexpected(std::move(c.error()));
            TomlValue item;
            r = read_value(pos, item, level + 1);
            if (!r) return r;
            if (items.size() == items.capacity())
                if (auto e = tracker_.check_memory(72 * (std::max<size_t>({items.capacity() * 2, items.size() + 1, size_t{4}}) - items.capacity())))
                    return resource(resource_error_into_exception(*e));
            items.push_back(std::move(item));
            r = skip_array_space(*r);
            if (!r) return r;
            pos = *r;
            if (pos < n_ && s_[pos] == ',') {
                r = skip_array_space(pos + 1);
                if (!r) return r;
                pos = *r;
                if (pos < n_ && s_[pos] == ']') return pos + 1;
                continue;
            }
            if (pos < n_ && s_[pos] == ']') return pos + 1;
            return syntax("Unclosed array", pos);
        }
    }

    R<size_t> read_inline_table(size_t pos, TomlValue& out, size_t level) {
        out = TomlValue::new_table();
        TomlTable& table = out.table();
        TomlKeyFlags flags;
        pos = skip_blanks(pos + 1);
        if (pos < n_ && s_[pos] == '}') return pos + 1;
        for (uint64_t count = 0;; ++count) {
            if (auto c = periodic_check(count); !c) return std::unexpected(std::move(c.error()));
            Key key;
            TomlValue value;
            R<size_t> r = read_key_value(pos, key, value, level + 1);
            if (!r) return r;
            pos = *r;
            if (toml_key_has_flag(flags, key, kImmutable))
                return syntax(fmt::format("Cannot mutate immutable namespace {}", key_display(key)), pos);
            TomlTable* parent = table_at_path(&table, std::span<const std::string>(key).first(key.size() - 1), false);
            if (!parent) return syntax("Cannot overwrite a value", pos);
            if (parent->find(key.back()))
                return syntax(fmt::format("Duplicate inline table key {}", str_repr(key.back())), pos);
            const bool container = value.is_array() || value.is_table();
            parent->insert(key.back(), std::move(value));
            pos = skip_blanks(pos);
            if (pos >= n_) return syntax("Unclosed inline table", n_);
            if (s_[pos] == '}') return pos + 1;
            if (s_[pos] != ',') return syntax("Unclosed inline table", pos);
            if (container) set_flag(flags, key, kImmutable, true);
            pos = skip_blanks(pos + 1);
        }
    }
};

// The line and column of a byte position, and the message with them.
RunError decode_error(std::string_view text, const std::string& message, size_t pos) {
    const size_t p = std::min(pos, text.size());
    uint64_t chars = 0, line = 1, last_newline_char = 0;
    bool newline_seen = false;
    for (size_t i = 0; i < p; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        if (c == '\n') {
            ++line;
            last_newline_char = chars;
            newline_seen = true;
        }
        ++chars;
    }
    chars += pos - p;
    const uint64_t column = newline_seen ? chars - last_newline_char : chars + 1;
    const std::string where = pos < text.size() ? fmt::format("line {}, column {}", line, column) : "end of document";
    (void)kMaxDocumentPayload;
    return RunError::exc(ExcType::TomlDecodeError, fmt::format("{} (at {})", message, where));
}

}  // namespace

std::expected<TomlTable, RunError> parse_toml(std::string_view text, ResourceTracker& tracker) {
    std::string normalized;
    if (text.find("\r\n") != std::string_view::npos) {
        normalized.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            normalized += text[i];
        }
        text = normalized;
    }
    TomlTable root;
    Parser parser(text, tracker);
    R<void> r = parser.document(root);
    if (r) return root;
    Fail& f = r.error();
    switch (f.kind) {
        case Fail::Kind::Syntax: return std::unexpected(decode_error(text, f.message, f.pos));
        case Fail::Kind::Limit: return std::unexpected(RunError::exc(ExcType::RecursionError, f.message));
        case Fail::Kind::Resource: break;
    }
    return std::unexpected(std::move(*f.error));
}

}  // namespace orvik
