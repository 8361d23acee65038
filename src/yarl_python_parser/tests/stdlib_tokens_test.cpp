// Our token stream over the installed CPython 3.11 standard library against CPython's own
// tokenize, through the digests stdlib_tokens.py wrote (mapping described there).
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib_golden.h"
#include "yarl_python_parser/lexer.h"

namespace yarl::parser {
namespace {

using golden::Fnv;

void append_number(std::string& out, uint64_t v, int base = 10) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, base);
    out.append(buf, end);
}

void append_line(std::string& out, std::string_view kind, uint32_t start, uint32_t end,
                 uint16_t flags) {
    out += kind;
    out += ' ';
    append_number(out, start);
    out += ' ';
    append_number(out, end);
    out += ' ';
    append_number(out, flags, 16);
    out += '\n';
}

// Our tokens in the mapped form, an f-string or t-string run joined into one String.
std::string mapped_tokens(std::string_view source, size_t& count) {
    Lexer lexer(source, Mode::Module);
    std::string out;
    count = 0;
    while (true) {
        TokenKind kind = lexer.lex_next_token();
        ast::Token t = lexer.current_token();
        if (kind == TokenKind::FStringStart || kind == TokenKind::TStringStart) {
            uint32_t start = t.range.start().raw;
            uint16_t flags = t.flags.bits();
            int depth = 1;
            while (depth > 0) {
                TokenKind inner = lexer.lex_next_token();
                if (inner == TokenKind::FStringStart || inner == TokenKind::TStringStart) ++depth;
                if (inner == TokenKind::FStringEnd || inner == TokenKind::TStringEnd) --depth;
                if (inner == TokenKind::EndOfFile) break;
            }
            append_line(out, "String", start, lexer.current_range().end().raw, flags);
        } else {
            append_line(out, ast::debug_name(kind), t.range.start().raw, t.range.end().raw,
                        t.flags.bits());
        }
        ++count;
        if (kind == TokenKind::EndOfFile) break;
    }
    return out;
}

TEST(StdlibTokens, MatchCPythonTokenize) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    ASSERT_NE(repo, nullptr);
    std::ifstream golden(std::string(repo) +
                         "/src/yarl_python_parser/tests/stdlib_tokens.tsv");
    ASSERT_TRUE(golden) << "missing stdlib_tokens.tsv";
    const char* dump = std::getenv("STDLIB_TOKENS_DUMP");  // a relative path: print our stream

    size_t compared = 0;
    std::vector<std::string> mismatches;
    golden::GoldenCounts counts = golden::for_each_golden_file(golden, 3, [&](golden::GoldenFile file) {
        const std::vector<std::string>& f = file.fields;
        ASSERT_EQ(f.size(), 5u) << f[0];
        ASSERT_EQ(f[1], "utf-8") << f[0];
        ASSERT_NE(f[2], "rejected") << f[0] << ": a file CPython rejects needs its own check";
        size_t count = 0;
        std::string ours = mapped_tokens(file.source, count);
        if (dump && f[0] == dump) std::cout << ours;
        Fnv digest;
        digest.add(ours);
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.h));
        ++compared;
        if (f[2] != hex) mismatches.push_back(f[0] + " (" + std::to_string(count) + " tokens, CPython " + f[4] + ")");
    });
    ASSERT_GT(counts.files, 600u);
    EXPECT_TRUE(counts.enough_compared(compared, "stdlib_tokens.py")) << "too few files left to compare";
    std::string listed;
    for (size_t i = 0; i < mismatches.size() && i < 30; ++i) listed += "\n  " + mismatches[i];
    EXPECT_TRUE(mismatches.empty())
        << mismatches.size() << " of " << compared << " files differ from CPython's tokenize"
        << listed
        << "\ncompare: STDLIB_TOKENS_DUMP=FILE yarl_python_parser_tests "
           "--gtest_filter=StdlibTokens.* with /usr/bin/python3 stdlib_tokens.py --dump FILE";
}

}  // namespace
}  // namespace yarl::parser
