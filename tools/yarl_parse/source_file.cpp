#include "source_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <sstream>

namespace yarl::tools {

namespace {

bool is_utf8_name(std::string_view name) {
    std::string lower;
    for (char c : name) lower += c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "utf-8" || lower == "utf8" || lower == "utf-8-sig" || lower.starts_with("utf-8-");
}

// The name after "coding:" or "coding=" on a comment line, if any.
std::string cookie(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
    if (i >= line.size() || line[i] != '#') return {};
    size_t at = line.find("coding", i);
    if (at == std::string_view::npos) return {};
    size_t j = at + 6;
    if (j >= line.size() || (line[j] != ':' && line[j] != '=')) return {};
    ++j;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    size_t k = j;
    while (k < line.size() && (std::isalnum(static_cast<unsigned char>(line[k])) || line[k] == '-' ||
                               line[k] == '_' || line[k] == '.')) {
        ++k;
    }
    return std::string(line.substr(j, k - j));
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
    if (bytes.starts_with("\xEF\xBB\xBF")) return "utf-8";
    size_t end1 = bytes.find('\n');
    std::string_view line1 = bytes.substr(0, end1);
    std::string name = cookie(line1);
    if (name.empty() && end1 != std::string_view::npos && blank_or_comment(line1)) {
        std::string_view rest = bytes.substr(end1 + 1);
        name = cookie(rest.substr(0, rest.find('\n')));
    }
    return name.empty() ? "utf-8" : name;
}

std::expected<std::string, std::string> decode_source(std::string bytes) {
    std::string encoding = declared_encoding(bytes);
    if (is_utf8_name(encoding)) return bytes;
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::unexpected("unknown encoding: " + encoding);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = bytes.data();
    size_t in_left = bytes.size();
    char* dst = out.data();
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return std::unexpected("cannot decode the file as " + encoding);
    out.resize(out.size() - out_left);
    return out;
}

std::expected<std::string, std::string> read_source_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::string("cannot open: ") + std::strerror(errno));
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
