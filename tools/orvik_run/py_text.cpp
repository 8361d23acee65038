#include "orvik_run/py_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "ucd/ucd.h"

namespace orvik_run {

bool py_isspace(char32_t c) noexcept {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::u32string_view py_lstrip(std::u32string_view s) noexcept {
    size_t i = 0;
    while (i < s.size() && py_isspace(s[i]))
        ++i;
    return s.substr(i);
}

std::u32string_view py_strip(std::u32string_view s) noexcept {
    s = py_lstrip(s);
    size_t n = s.size();
    while (n > 0 && py_isspace(s[n - 1]))
        --n;
    return s.substr(0, n);
}

std::vector<std::u32string> py_splitlines(std::u32string_view s) {
    std::vector<std::u32string> lines;
    size_t begin = 0;
    size_t i = 0;
    while (i < s.size()) {
        char32_t c = s[i];
        bool is_break = c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x1C ||
                        c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!is_break) {
            ++i;
            continue;
        }
        lines.emplace_back(s.substr(begin, i - begin));
        i += (c == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ? 2 : 1;
        begin = i;
    }
    if (begin < s.size()) lines.emplace_back(s.substr(begin));
    return lines;
}

namespace {

bool is_printable(char32_t c) {
    if (c == U' ') return true;
    using ucd::GeneralCategory;
    switch (ucd::latest().general_category(c)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
        case GeneralCategory::Zs:
            return false;
        default:
            return true;
    }
}

void append_hex(std::string& out, char prefix, uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\%c%0*x", prefix, digits, value);
    out += buffer;
}

}  // namespace

std::string py_repr(std::string_view utf8) {
    std::u32string text = utf8_to_u32(utf8);
    bool squote = text.find(U'\'') != std::u32string::npos;
    bool dquote = text.find(U'"') != std::u32string::npos;
    char32_t quote = (squote && !dquote) ? U'"' : U'\'';
    std::string out(1, static_cast<char>(quote));
    for (char32_t c : text) {
        if (c == quote || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c < U' ' || c == 0x7F) {
            append_hex(out, 'x', c, 2);
        } else if (c < 0x7F) {
            out += static_cast<char>(c);
        } else if (!is_printable(c)) {
            if (c <= 0xFF)
                append_hex(out, 'x', c, 2);
            else if (c <= 0xFFFF)
                append_hex(out, 'u', c, 4);
            else
                append_hex(out, 'U', c, 8);
        } else {
            append_utf8(out, c);
        }
    }
    out += static_cast<char>(quote);
    return out;
}

void append_utf8(std::string& out, char32_t c) {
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

std::u32string utf8_to_u32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        out += ucd::decode_utf8(utf8, i);
    return out;
}

std::string u32_to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        append_utf8(out, c);
    return out;
}

namespace {

// The strict decoder's view of the sequence at bytes[i]: its length when valid; otherwise the
// length of the invalid part and why.
struct Sequence {
    size_t length;
    const char* error;  // nullptr when valid
};

Sequence read_sequence(std::string_view bytes, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return {1, nullptr};
    size_t need;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, "invalid start byte"};
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= bytes.size()) return {k, "unexpected end of data"};
        unsigned char b = byte(i + k);
        unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {k, "invalid continuation byte"};
    }
    return {need + 1, nullptr};
}

}  // namespace

std::string utf8_replace_invalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        Sequence s = read_sequence(bytes, i);
        if (s.error)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(i, s.length));
        i += s.length;
    }
    return out;
}

std::optional<Utf8Error> utf8_first_error(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        Sequence s = read_sequence(bytes, i);
        if (s.error) return Utf8Error{i, i + s.length, s.error};
        i += s.length;
    }
    return std::nullopt;
}

std::string Utf8Error::describe(std::string_view bytes) const {
    char buffer[160];
    if (end - start == 1)
        std::snprintf(buffer, sizeof buffer,
                      "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                      static_cast<unsigned char>(bytes[start]), start, reason.c_str());
    else
        std::snprintf(buffer, sizeof buffer,
                      "'utf-8' codec can't decode bytes in position %zu-%zu: %s", start, end - 1,
                      reason.c_str());
    return buffer;
}

std::string universal_newlines(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r') {
            out += utf8[i];
            continue;
        }
        out += '\n';
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    }
    return out;
}

size_t byte_offset_to_character_offset(std::u32string_view text, int64_t offset) {
    std::string bytes = u32_to_utf8(text);
    int64_t size = static_cast<int64_t>(bytes.size());
    if (offset < 0) offset = std::max<int64_t>(0, size + offset);
    size_t end = static_cast<size_t>(std::min(offset, size));
    size_t count = 0;
    for (size_t i = 0; i < end; ++i)
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) ++count;
    return count;
}

namespace {

// The decimal value of a character of category Nd: the digits of each script are ten
// consecutive code points from zero, and scripts' runs may follow each other directly.
std::optional<int> decimal_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c < 0x80) return std::nullopt;
    const ucd::UnicodeData& data = ucd::latest();
    if (data.general_category(c) != ucd::GeneralCategory::Nd) return std::nullopt;
    char32_t start = c;
    while (start > 0 && data.general_category(start - 1) == ucd::GeneralCategory::Nd)
        --start;
    return static_cast<int>((c - start) % 10);
}

// CPython refuses to convert decimal strings of more digits than this.
constexpr size_t kMaxIntDigits = 4300;

}  // namespace

std::optional<PyInt> py_int(std::string_view utf8) {
    std::u32string whole = utf8_to_u32(utf8);
    std::u32string_view text = py_strip(whole);
    PyInt result;
    size_t i = 0;
    if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) {
        result.negative = text[i] == U'-';
        ++i;
    }
    size_t digits = 0;
    bool last_was_digit = false;
    for (; i < text.size(); ++i) {
        if (text[i] == U'_') {
            if (!last_was_digit) return std::nullopt;
            last_was_digit = false;
            continue;
        }
        std::optional<int> d = decimal_value(text[i]);
        if (!d) return std::nullopt;
        ++digits;
        last_was_digit = true;
        if (!result.too_large) {
            unsigned __int128 next =
                static_cast<unsigned __int128>(result.magnitude) * 10 + static_cast<unsigned>(*d);
            if (next > UINT64_MAX)
                result.too_large = true;
            else
                result.magnitude = static_cast<uint64_t>(next);
        }
    }
    if (digits == 0 || !last_was_digit || digits > kMaxIntDigits) return std::nullopt;
    if (result.magnitude == 0 && !result.too_large) result.negative = false;
    return result;
}

std::string py_normpath(std::string_view path) {
    if (path.empty()) return ".";
    int initial_slashes = path.starts_with('/') ? 1 : 0;
    if (initial_slashes && path.starts_with("//") && !path.starts_with("///")) initial_slashes = 2;
    std::vector<std::string_view> comps;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        std::string_view comp = path.substr(begin, end - begin);
        begin = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp != ".." || (!initial_slashes && comps.empty()) ||
            (!comps.empty() && comps.back() == ".."))
            comps.push_back(comp);
        else if (!comps.empty())
            comps.pop_back();
    }
    std::string out(static_cast<size_t>(initial_slashes), '/');
    for (size_t k = 0; k < comps.size(); ++k) {
        if (k) out += '/';
        out += comps[k];
    }
    return out.empty() ? "." : out;
}

std::string current_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::char_traits<char>::length(buffer.data()));
            return buffer;
        }
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string py_join(std::string_view a, std::string_view b) {
    if (b.starts_with('/')) return std::string(b);
    std::string path(a);
    if (path.empty() || path.ends_with('/'))
        path += b;
    else {
        path += '/';
        path += b;
    }
    return path;
}

std::string py_abspath(std::string_view path) {
    if (path.starts_with('/')) return py_normpath(path);
    return py_normpath(py_join(current_directory(), path));
}

std::string_view py_basename(std::string_view path) noexcept {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

// posixpath.split.
std::pair<std::string, std::string> split_path(std::string_view p) {
    size_t i = p.rfind('/');
    i = i == std::string_view::npos ? 0 : i + 1;
    std::string head(p.substr(0, i));
    std::string tail(p.substr(i));
    if (!head.empty() && head.find_first_not_of('/') != std::string::npos) {
        while (!head.empty() && head.back() == '/')
            head.pop_back();
    }
    return {head, tail};
}

struct Joined {
    std::string path;
    bool ok;
};

// posixpath._joinrealpath, not strict; nullopt where Python raises (a NUL byte, a link that
// cannot be read).
std::optional<Joined> join_real_path(std::string path, std::string_view rest,
                                     std::map<std::string, std::optional<std::string>>& seen) {
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
        path = "/";
    }
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!path.empty()) {
                auto [head, tail] = split_path(path);
                path = head;
                if (tail == "..") path = py_join(py_join(path, ".."), "..");
            } else {
                path = "..";
            }
            continue;
        }
        std::string newpath = py_join(path, name);
        if (newpath.find('\0') != std::string::npos) return std::nullopt;
        struct stat st;
        bool is_link = lstat(newpath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (!is_link) {
            path = newpath;
            continue;
        }
        if (auto found = seen.find(newpath); found != seen.end()) {
            if (found->second) {
                path = *found->second;
                continue;
            }
            return Joined{py_join(newpath, rest), false};
        }
        seen[newpath] = std::nullopt;
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlink(newpath.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        target.resize(static_cast<size_t>(n));
        std::optional<Joined> inner = join_real_path(path, target, seen);
        if (!inner) return std::nullopt;
        path = inner->path;
        if (!inner->ok) return Joined{py_join(path, rest), false};
        seen[newpath] = path;
    }
    return Joined{path, true};
}

}  // namespace

std::optional<std::string> py_realpath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::map<std::string, std::optional<std::string>> seen;
    std::optional<Joined> joined = join_real_path("", path, seen);
    if (!joined) return std::nullopt;
    return py_abspath(joined->path);
}

}  // namespace orvik_run
