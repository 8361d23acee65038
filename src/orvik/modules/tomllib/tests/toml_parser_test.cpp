// The TOML reader against CPython 3.11's tomllib: every document of tests/data/toml_cases.golden
// (written by gen_toml_cases.py from toml_documents.py) must read to the same value tree, scalar
// types, dates and times included, or fail with the same exception type and message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvik/modules/tomllib/toml_document.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/resource.h"
#include "orvik_types/format.h"

namespace orvik {
namespace toml_parser_test {

namespace fs = std::filesystem;

fs::path data_dir() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "src/orvik/modules/tomllib/tests/data";
}

// The generator's JSON string form: printable ASCII as is, everything else as \u escapes (pairs
// above the basic plane).
std::string json_text(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0x80) {
            len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        i += len;
        if (cp >= 0x20 && cp < 0x7F && cp != '"' && cp != '\\') {
            out += static_cast<char>(cp);
        } else if (cp > 0xFFFF) {
            cp -= 0x10000;
            out += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
        } else {
            out += fmt::format("\\u{:04x}", cp);
        }
    }
    return out + "\"";
}

// The JSON string of a case's document, back to its text.
std::string unquote(std::string_view json) {
    std::string out;
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        const char e = json[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                uint32_t cp = std::stoul(std::string(json.substr(i + 1, 4)), nullptr, 16);
                i += 4;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    const uint32_t low = std::stoul(std::string(json.substr(i + 3, 4)), nullptr, 16);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (cp >> 18));
                    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            default: out += e;
        }
    }
    return out;
}

std::string dump(const TomlValue& value);

std::string dump_table(const TomlTable& table) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, child] : table.entries()) {
        if (!first) out += ", ";
        first = false;
        out += json_text(key) + ": " + dump(child);
    }
    return out + "}";
}

std::string dump(const TomlValue& value) {
    struct Visitor {
        std::string operator()(const std::string& s) { return "str:" + json_text(s); }
        std::string operator()(int64_t i) { return "int:" + std::to_string(i); }
        std::string operator()(const types::BigInt& b) { return "int:" + b.to_decimal(); }
        std::string operator()(double d) {
            if (std::isnan(d)) return std::signbit(d) ? "float:-nan" : "float:nan";
            return "float:" + types::float_repr_string(d);
        }
        std::string operator()(bool b) { return b ? "bool:True" : "bool:False"; }
        std::string operator()(const TomlDate& d) { return fmt::format("date:{:04}-{:02}-{:02}", d.year, d.month, d.day); }
        std::string time(const TomlTime& t) {
            return fmt::format("{:02}:{:02}:{:02}.{:06}", t.hour, t.minute, t.second, t.microsecond);
        }
        std::string operator()(const TomlTime& t) { return "time:" + time(t); }
        std::string operator()(const TomlDateTime& t) {
            std::string out = fmt::format("datetime:{:04}-{:02}-{:02}T", t.date.year, t.date.month, t.date.day) + time(t.time);
            if (t.offset_seconds) out += fmt::format("{:+}", *t.offset_seconds);
            return out;
        }
        std::string operator()(const std::unique_ptr<TomlArray>& a) {
            std::string out = "[";
            for (size_t i = 0; i < a->size(); ++i) out += (i ? ", " : "") + dump((*a)[i]);
            return out + "]";
        }
        std::string operator()(const std::unique_ptr<TomlTable>& t) { return dump_table(*t); }
    };
    return std::visit(Visitor{}, value.v);
}

TEST(TomlReader, MatchesCPythonOnTheDocumentTable) {
    std::ifstream in(data_dir() / "toml_cases.golden", std::ios::binary);
    ASSERT_TRUE(in) << "toml_cases.golden is missing";
    std::string line, name, document;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.starts_with("=== ")) {
            name = line.substr(4);
        } else if (line.starts_with("--- ")) {
            const std::string want = line.substr(4);
            ResourceTracker tracker;
            std::expected<TomlTable, RunError> got = parse_toml(document, tracker);
            std::string shown;
            if (got) {
                shown = dump_table(*got);
            } else {
                shown = "error:" + std::string(type_short_name(exc_type_builtin_type(got.error().exc_type()))) + ": " +
                        got.error().message().value_or("");
            }
            EXPECT_EQ(shown, want) << "case " << name;
            ++cases;
        } else {
            document = unquote(line);
        }
    }
    EXPECT_GT(cases, 140);
}

}  // namespace toml_parser_test
}  // namespace orvik
