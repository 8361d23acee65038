// Reading the goldens made with CPython over the installed standard library: the digest both
// sides compute, the tab-separated rows, the files, and the segment ranges of
// stdlib_expressions.tsv (base64 of varints, as stdlib_expressions.py writes them).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_text_size/text_size.h"

namespace yarl::parser::golden {

// 64-bit FNV-1a.
struct Fnv {
    uint64_t h = 0xCBF29CE484222325ull;
    void add(std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001B3ull;
        }
    }
    // Sixteen lower-case hex digits, as the goldens write digests.
    std::string hex() const {
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
        return buffer;
    }
};

inline std::string fnv_hex(std::string_view s) {
    Fnv f;
    f.add(s);
    return f.hex();
}

inline std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!line.empty() && line.back() == sep) parts.emplace_back();
    return parts;
}

inline std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline std::vector<uint8_t> base64_decode(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// For each range: the distance from the end of the previous one, then its length.
inline std::vector<TextRange> decode_segment_ranges(std::string_view text) {
    std::vector<uint8_t> raw = base64_decode(text);
    std::vector<TextRange> ranges;
    size_t i = 0;
    auto varint = [&] {
        uint32_t value = 0;
        for (int shift = 0; i < raw.size(); shift += 7) {
            uint8_t b = raw[i++];
            value |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return value;
    };
    uint32_t previous = 0;
    while (i < raw.size()) {
        uint32_t start = previous + varint();
        uint32_t end = start + varint();
        ranges.emplace_back(TextSize(start), TextSize(end));
        previous = end;
    }
    return ranges;
}

// One file of a golden made over the standard library: its row's fields and its text.
struct GoldenFile {
    std::vector<std::string> fields;
    std::string source;
};

struct GoldenCounts {
    size_t files = 0;    // rows of files
    size_t changed = 0;  // files missing or differing from the goldens' corpus (skipped)

    // Says how many files were skipped, naming the script that remakes the golden, and
    // answers whether at least 95% of the files were compared.
    bool enough_compared(size_t compared, const char* script) const {
        if (changed > 0) {
            std::printf("note: %zu of %zu standard-library files differ from the goldens' corpus and "
                        "were skipped; regenerate with /usr/bin/python3 %s\n",
                        changed, files, script);
        }
        return compared * 100 >= files * 95;
    }
};

// Reads the rows of a golden: a "root" row names the corpus folder; every other row is a file
// (relative path first) whose content digest stands in column `content_column`. Calls `each`
// for the files whose content is what the golden was made of.
template <class F>
GoldenCounts for_each_golden_file(std::istream& golden, size_t content_column, F&& each) {
    GoldenCounts counts;
    std::string root;
    std::string line;
    while (std::getline(golden, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = split(line, '\t');
        if (fields[0] == "root") {
            root = fields[1];
            continue;
        }
        ++counts.files;
        bool ok = false;
        std::string source = read_file(root + "/" + fields[0], ok);
        if (!ok || fields.size() <= content_column || fields[content_column] != fnv_hex(source)) {
            ++counts.changed;
            continue;
        }
        each(GoldenFile{std::move(fields), std::move(source)});
    }
    return counts;
}

}  // namespace yarl::parser::golden
