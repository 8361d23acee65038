#include "source_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <optional>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "orvik_types/unicode.h"

namespace yarl::tools {

namespace {

// Lower case, '_' as '-'.
std::string normal_name(std::string_view name) {
    std::string out;
    for (char c : name) out += c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
}

bool is_utf8_name(std::string_view name) {
    std::string n = normal_name(name);
    return n == "utf-8" || n == "utf8" || n.starts_with("utf-8-");
}

bool is_latin1_name(std::string_view name) {
    std::string n = normal_name(name);
    for (std::string_view alias : {"latin-1", "iso-8859-1", "iso-latin-1"}) {
        if (n == alias || (n.starts_with(alias) && n[alias.size()] == '-')) return true;
    }
    return n == "latin" || n == "latin1" || n == "l1" || n == "iso8859-1";
}

// The name after the first "coding:" or "coding=" on a comment line, if any.
std::string cookie(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
    if (i >= line.size() || line[i] != '#') return {};
    for (size_t at = line.find("coding", i); at != std::string_view::npos; at = line.find("coding", at + 1)) {
        size_t j = at + 6;
        if (j >= line.size() || (line[j] != ':' && line[j] != '=')) continue;
        ++j;
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
        size_t k = j;
        while (k < line.size() && (std::isalnum(static_cast<unsigned char>(line[k])) || line[k] == '-' ||
                                   line[k] == '_' || line[k] == '.')) {
            ++k;
        }
        if (k > j) return std::string(line.substr(j, k - j));
    }
    return {};
}

// The offset of the first byte that is not part of well-formed UTF-8, if any.
std::optional<size_t> first_invalid_utf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
        } else if (!orvik::types::decode_utf8(text, pos)) {
            return pos;
        }
    }
    return std::nullopt;
}

// A converter from the named encoding: the name as given, then with '-' and '_' swapped
// either way (the names iconv knows are spelled both ways).
iconv_t open_converter(const std::string& encoding) {
    std::vector<std::string> names = {encoding};
    if (is_latin1_name(encoding)) names.insert(names.begin(), "ISO-8859-1");
    std::string dashed = normal_name(encoding);
    std::string underscored = dashed;
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    names.push_back(dashed);
    names.push_back(underscored);
    for (const std::string& name : names) {
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
    }
    return reinterpret_cast<iconv_t>(-1);
}

// A line that holds only blanks or a comment (a coding declaration may stand on line 2 only
// after such a line).
bool blank_or_comment(std::string_view line) {
    for (char c : line) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t' && c != '\f' && c != '\r') return false;
    }
    return true;
}

}  // namespace

std::string declared_encoding(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    size_t end1 = bytes.find('\n');
    std::string_view line1 = bytes.substr(0, end1);
    std::string name = cookie(line1);
    if (name.empty() && end1 != std::string_view::npos && blank_or_comment(line1)) {
        std::string_view rest = bytes.substr(end1 + 1);
        name = cookie(rest.substr(0, rest.find('\n')));
    }
    return name.empty() ? "utf-8" : name;
}

namespace {

// The error for the byte at `at` that does not decode.
SourceError undecodable(std::string_view bytes, uint32_t at, std::string_view encoding) {
    LineIndex::Position where = LineIndex(bytes).position(at);
    return {fmt::format("cannot decode byte 0x{:02x} as {}", static_cast<unsigned char>(bytes[at]), encoding),
            where.line, where.column};
}

}  // namespace

std::expected<std::string, SourceError> decode_source(std::string bytes) {
    std::string encoding = declared_encoding(bytes);
    bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom && encoding != "utf-8" && !is_utf8_name(encoding)) {
        return std::unexpected(SourceError{"encoding problem: " + encoding + " with BOM"});
    }
    if (bom || is_utf8_name(encoding)) {
        if (auto at = first_invalid_utf8(bytes)) {
            return std::unexpected(undecodable(bytes, static_cast<uint32_t>(*at), "utf-8"));
        }
        return bytes;
    }
    iconv_t cd = open_converter(encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::unexpected(SourceError{"unknown encoding: " + encoding});
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = bytes.data();
    size_t in_left = bytes.size();
    char* dst = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        return std::unexpected(undecodable(bytes, static_cast<uint32_t>(in - bytes.data()), encoding));
    }
    out.resize(out.size() - out_left);
    return out;
}

std::expected<std::string, SourceError> read_source_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(SourceError{std::string("cannot open: ") + std::strerror(errno)});
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return decode_source(std::move(buffer).str());
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (uint32_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts_.push_back(i + 1);
        } else if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            starts_.push_back(i + 1);
        }
    }
}

LineIndex::Position LineIndex::position(uint32_t offset) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    uint32_t line = static_cast<uint32_t>(it - starts_.begin());
    uint32_t start = starts_[line - 1];
    uint32_t column = 1;
    for (uint32_t i = start; i < offset && i < text_.size(); ++i) {
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    return {line, column};
}

}  // namespace yarl::tools
