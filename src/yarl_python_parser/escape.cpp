#include "yarl_python_parser/escape.h"

#include "ucd/ucd.h"
#include "yarl_python_parser/byte_search.h"
#include "yarl_unicode_names2/names.h"

namespace yarl::parser {

namespace {

int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

LexicalError error(LexicalErrorKind kind, TextSize start, TextSize end) {
    return LexicalError::simple(kind, TextRange(start, end));
}

}  // namespace

std::expected<char32_t, LexicalError> EscapeParser::parse_hex_escape(int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        if (cursor >= source.size()) {
            return std::unexpected(error(LexicalErrorKind::UnexpectedUnicode, at(cursor), at(cursor)));
        }
        size_t char_start = cursor;
        char32_t c = ucd::decode_utf8(source, cursor);
        int digit = hex_value(c);
        if (digit < 0) {
            return std::unexpected(
                error(LexicalErrorKind::UnexpectedUnicode, at(char_start), at(cursor)));
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    if (value >= 0xD800 && value <= 0xDFFF) return U'\uFFFD';
    if (value > 0x10FFFF) {
        return std::unexpected(error(LexicalErrorKind::UnexpectedUnicode, at(cursor), at(cursor)));
    }
    return static_cast<char32_t>(value);
}

std::expected<EscapeOutcome, LexicalError> EscapeParser::parse_named_char() {
    if (cursor >= source.size() || source[cursor] != '{') {
        TextSize after_n = at(cursor);
        if (cursor < source.size()) ucd::decode_utf8(source, cursor);
        return std::unexpected(error(LexicalErrorKind::MissingUnicodeOpenBrace, after_n, after_n));
    }
    ++cursor;
    size_t close = source.find('}', cursor);
    if (close == std::string_view::npos) {
        TextSize end = at(source.size());
        return std::unexpected(error(LexicalErrorKind::MissingUnicodeCloseBrace, end, end));
    }
    std::string_view name = source.substr(cursor, close - cursor);
    size_t name_start = cursor;
    cursor = close + 1;
    if (auto c = unicode_names2::character_by_name(name)) return EscapeOutcome{EscapeOutcome::Kind::Char, *c};
    return std::unexpected(error(LexicalErrorKind::UnexpectedUnicode, at(name_start), at(close)));
}

std::expected<EscapeOutcome, LexicalError> EscapeParser::parse_escaped_char() {
    using Kind = EscapeOutcome::Kind;
    if (cursor >= source.size()) {
        TextSize end = at(source.size());
        return std::unexpected(error(LexicalErrorKind::UnexpectedString, end, end));
    }
    char32_t c = ucd::decode_utf8(source, cursor);
    auto simple = [](char32_t v) { return EscapeOutcome{Kind::Char, v}; };
    switch (c) {
        case '\n': return EscapeOutcome{Kind::LineContinuation, 0};
        case '\r':
            if (cursor < source.size() && source[cursor] == '\n') ++cursor;
            return EscapeOutcome{Kind::LineContinuation, 0};
        case '\\':
        case '\'':
        case '"': return simple(c);
        case 'a': return simple(7);
        case 'b': return simple(8);
        case 'f': return simple(12);
        case 'n': return simple(10);
        case 'r': return simple(13);
        case 't': return simple(9);
        case 'v': return simple(11);
        case 'x': {
            auto v = parse_hex_escape(2);
            if (!v) return std::unexpected(std::move(v.error()));
            return simple(*v);
        }
        case 'u':
        case 'U': {
            if (bytes) return EscapeOutcome{Kind::KeepBackslash, c};
            auto v = parse_hex_escape(c == 'u' ? 4 : 8);
            if (!v) return std::unexpected(std::move(v.error()));
            return simple(*v);
        }
        case 'N':
            if (bytes) return EscapeOutcome{Kind::KeepBackslash, c};
            return parse_named_char();
        default: break;
    }
    if (c >= '0' && c <= '7') {
        uint32_t value = c - '0';
        for (int i = 0; i < 2 && cursor < source.size() && source[cursor] >= '0' && source[cursor] <= '7'; ++i) {
            value = value * 8 + static_cast<uint32_t>(source[cursor] - '0');
            ++cursor;
        }
        return simple(value);
    }
    return EscapeOutcome{Kind::KeepBackslash, c};
}

namespace {

void append_char(std::string& out, char32_t c, bool bytes) {
    if (bytes) {
        out.push_back(static_cast<char>(c & 0xFF));
    } else {
        ucd::append_utf8(out, c);
    }
}

// Decodes the escape after the backslash at parser.cursor - 1 and appends its outcome.
std::expected<void, LexicalError> append_escape(EscapeParser& parser, std::string& out) {
    auto outcome = parser.parse_escaped_char();
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    switch (outcome->kind) {
        case EscapeOutcome::Kind::Char: append_char(out, outcome->character, parser.bytes); break;
        case EscapeOutcome::Kind::KeepBackslash:
            out.push_back('\\');
            ucd::append_utf8(out, outcome->character);
            break;
        case EscapeOutcome::Kind::LineContinuation: break;
    }
    return {};
}

}  // namespace

std::expected<void, LexicalError> decode_escaped_content(std::string_view content, uint32_t offset,
                                                         bool bytes, std::string& out) {
    out.clear();
    out.reserve(content.size());
    EscapeParser parser{content, 0, offset, bytes};
    const char* begin = content.data();
    const char* end = begin + content.size();
    while (true) {
        const char* p = begin + parser.cursor;
        const char* backslash = find_byte(p, end, '\\');
        out.append(p, static_cast<size_t>(backslash - p));
        if (backslash == end) break;
        parser.cursor = static_cast<size_t>(backslash - begin) + 1;
        if (auto r = append_escape(parser, out); !r) return r;
    }
    return {};
}

std::expected<bool, LexicalError> decode_literal_text(std::string_view text, uint32_t offset, bool raw,
                                                      std::string& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* first = find_first_of(begin, end, '{', '}', '\\');
    if (first == end) return false;
    out.clear();
    out.reserve(text.size());
    EscapeParser parser{text, 0, offset, false};
    const char* p = begin;
    while (true) {
        const char* special = find_first_of(p, end, '{', '}', '\\');
        out.append(p, static_cast<size_t>(special - p));
        if (special == end) break;
        char c = *special;
        const char* cursor = special + 1;
        if (c == '{' || c == '}') {
            out.push_back(c);
            if (cursor < end && *cursor == c) ++cursor;
            p = cursor;
            continue;
        }
        // A backslash.
        if (cursor == end || raw) {
            out.push_back('\\');
            p = cursor;
            continue;
        }
        if ((*cursor == '{' || *cursor == '}') && cursor + 1 < end && cursor[1] == *cursor) {
            out.push_back('\\');
            p = cursor;  // the brace rule turns the pair into one brace
            continue;
        }
        parser.cursor = static_cast<size_t>(cursor - begin);
        if (auto r = append_escape(parser, out); !r) return std::unexpected(std::move(r.error()));
        p = begin + parser.cursor;
    }
    return true;
}

}  // namespace yarl::parser
