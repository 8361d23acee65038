// The backtracking engine on its own: its syntax, spans and captures, the hooks that stop a
// search, and its classes and case folding against CPython 3.14 over every code point
// (tests/data/char_classes.txt, from char_classes.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/modules/re/engine.h"
#include "orvik/testing/test_data.h"
#include "ucd/ucd.h"

namespace orvik::re_engine {
namespace {

struct SearchCase {
    const char* text;
    const char* subject;
    // The spans of every group as "s-e" joined by ",", "-" for an absent group; "" for no match.
    const char* spans;
};

std::string spans_text(const std::vector<size_t>& spans) {
    std::string out;
    for (size_t i = 0; i < spans.size(); i += 2) {
        if (i) out += ',';
        if (spans[i] == kNoPos)
            out += '-';
        else
            out += std::to_string(spans[i]) + "-" + std::to_string(spans[i + 1]);
    }
    return out;
}

TEST(EngineTest, Searches) {
    const SearchCase cases[] = {
        {"abc", "xxabcx", "2-5"},
        {"a\\x{2e}c", "a.c abc", "0-3"},
        {"a.c", "a\nc abc", "4-7"},
        {"(?s)a.c", "a\nc", "0-3"},
        {"^b", "a\nb", ""},
        {"(?m)^b", "a\nb", "2-3"},
        {"a$", "a\n", "0-1"},
        {"a\\z", "a\n", ""},
        {"(?m)a$", "a\nb", "0-1"},
        {"(a)|b", "b", "0-1,-"},
        {"(a|ab)(c|bcd)(d*)", "abcd", "0-4,0-1,1-4,4-4"},
        {"(a*)*b", "aab", "0-3,2-2"},
        {"(?:(a)|b)+", "ab", "0-2,0-1"},
        {"a{2,3}", "aaaa", "0-3"},
        {"a{2,3}?", "aaaa", "0-2"},
        {"a*+a", "aaa", ""},
        {"(?>a*)b", "aab", "0-3"},
        {"(?>a|ab)c", "abc", ""},
        {"(ab){2}", "ababab", "0-4,2-4"},
        {"(ab){2,}?c", "abababc", "0-7,4-6"},
        {"(a)\\k<1>", "xaa", "1-3,1-2"},
        {"(?i)(a)\\k<1>", "aA", "0-2,0-1"},
        {"(?=(a+))a*b\\k<1>", "baaabac", "3-6,3-4"},
        {"(?<=a)b", "cbab", "3-4"},
        {"(?<!a)b", "abcb", "3-4"},
        {"(?<=\xc3\xa9)b", "\xc3\xa9" "b", "2-3"},
        {"(a)?(?(1)b|c)", "c", "0-1,-"},
        {"(?i)stra\xc3\x9f" "e", "STRA\xc3\x9f" "E", "0-7"},
        {"(?i)k", "\xe2\x84\xaa", "0-3"},
        {"(?i)[k]", "\xe2\x84\xaa", "0-3"},
        {"[^\\s\\S]|a", "a", "0-1"},
        {"[\\s\\S]", "\xf0\x9f\x98\x80", "0-4"},
        {"\\w+", "h\xc3\xa9llo w", "0-6"},
        {"(?a)\\w+", "h\xc3\xa9llo", "0-1"},
        {"(?a:\\w)\\w", "\xc3\xa9" "a\xc3\xa9", "2-5"},
        {"\\bx", "ax x", "3-4"},
        {"\\Bx", "ax x", "1-2"},
        {"\\A(?:a|ab(?x)\n)\\z", "ab", "0-2"},
        {"x*", "", "0-0"},
        {"", "abc", "0-0"},
        {"(?P<n>a)(?P<m>b)?", "a", "0-1,0-1,-"},
        {"[a-c\\d]+", "xab1c2-", "1-6"},
        {".{2}", "\xc3\xa9\xf0\x9f\x98\x80x", "0-6"},
        {"a.*b", "a\xc3\xa9\xc3\xa9" "bxb", "0-8"},
        {"a.*?b", "a\xc3\xa9\xc3\xa9" "bxb", "0-6"},
        {"(a+)+$", "aaab", ""},
    };
    for (const SearchCase& c : cases) {
        auto program = build_program(c.text);
        ASSERT_TRUE(program.has_value()) << c.text << ": " << program.error().description;
        std::vector<size_t> spans;
        const SearchOutcome r = (*program)->search(c.subject, 0, spans, SearchHooks{});
        ASSERT_NE(r, SearchOutcome::Stopped) << c.text;
        EXPECT_EQ(r == SearchOutcome::Match ? spans_text(spans) : std::string(), c.spans) << c.text;
    }
}

TEST(EngineTest, NamesGroupsAndFromPositions) {
    auto program = build_program("(?P<first>a)(b)(?P<third>c)?");
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ((*program)->group_count(), 4u);
    ASSERT_EQ((*program)->group_names().size(), 2u);
    EXPECT_EQ((*program)->group_names()[0], (std::pair<std::string, uint32_t>("first", 1)));
    EXPECT_EQ((*program)->group_names()[1], (std::pair<std::string, uint32_t>("third", 3)));
    std::vector<size_t> spans;
    // A search from a later byte still sees what comes before it.
    auto word = build_program("\\bb");
    EXPECT_EQ((*word)->search("ab b", 1, spans, SearchHooks{}), SearchOutcome::Match);
    EXPECT_EQ(spans[0], 3u);
}

TEST(EngineTest, Refusals) {
    const char* bad[] = {"(", "a)", "[a", "a**", "*", "\\k<1>", "(?<=a*)", "\\q", "a{2,1}", "(?z)"};
    for (const char* text : bad) {
        auto program = build_program(text);
        ASSERT_FALSE(program.has_value()) << text;
        EXPECT_EQ(program.error().kind, EngineErrorKind::Parse) << text;
    }
    EngineOptions small;
    small.size_limit = 64;
    auto big = build_program("(a|b)(c|d)(e|f)(g|h)", small);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().kind, EngineErrorKind::Compile);
    EXPECT_TRUE(build_program("a", small).has_value());
}

struct Counter {
    int ticks = 0;
    int allowed = 0;
    uint64_t grown = 0;
    uint64_t grow_budget = UINT64_MAX;
};

TEST(EngineTest, HooksStopASearch) {
    auto program = build_program("(a+)+$");
    const std::string subject = std::string(30, 'a') + "b";
    Counter counter{0, 3};
    SearchHooks hooks{&counter, [](void* c) { return ++static_cast<Counter*>(c)->ticks <= static_cast<Counter*>(c)->allowed; },
                      nullptr};
    std::vector<size_t> spans;
    EXPECT_EQ((*program)->search(subject, 0, spans, hooks), SearchOutcome::Stopped);
    EXPECT_EQ(counter.ticks, 4);

    // The backtrack stack asks before it grows.
    auto deep = build_program("(?:a|b)*d");
    Counter memory;
    memory.grow_budget = 4096;
    SearchHooks grow{&memory, nullptr, [](void* c, uint64_t bytes) {
                         auto* m = static_cast<Counter*>(c);
                         m->grown = bytes;
                         return bytes <= m->grow_budget;
                     }};
    const std::string long_subject = std::string(100000, 'a') + "d";
    EXPECT_EQ((*deep)->search(long_subject, 0, spans, grow), SearchOutcome::Stopped);
    EXPECT_GT(memory.grown, 4096u);
    // The same search matches when the stack may grow.
    EXPECT_EQ((*deep)->search(long_subject, 0, spans, SearchHooks{}), SearchOutcome::Match);
    EXPECT_EQ(spans[1], 100001u);
}

TEST(EngineTest, ClassesAgreeWithCPython) {
    auto lines = testing::data_lines("modules/re/tests/data/char_classes.txt");
    ASSERT_GT(lines.size(), 3u);
    for (const std::string& line : lines) {
        if (line[0] == 'i') continue;
        std::vector<bool> in(0x110000, false);
        size_t i = 2;
        while (i < line.size()) {
            size_t dash = line.find('-', i), space = line.find(' ', i);
            if (space == std::string::npos) space = line.size();
            const uint32_t lo = std::stoul(line.substr(i, dash - i), nullptr, 16);
            const uint32_t hi = std::stoul(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            for (uint32_t c = lo; c <= hi; ++c) in[c] = true;
            i = space + 1;
        }
        size_t wrong = 0;
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const bool ours = line[0] == 'w' ? is_word_char(c, false) : line[0] == 'd' ? is_digit_char(c, false) : is_space_char(c, false);
            if (ours != in[c] && ++wrong < 10) ADD_FAILURE() << line[0] << " " << std::hex << static_cast<uint32_t>(c);
        }
        EXPECT_EQ(wrong, 0u) << line[0];
    }
}

TEST(EngineTest, CaseFoldingAgreesWithCPython) {
    size_t wrong = 0, checked = 0;
    for (const std::string& line : testing::data_lines("modules/re/tests/data/char_classes.txt")) {
        if (line[0] != 'i') continue;
        ++checked;
        const auto bar = line.find('|');
        std::vector<std::pair<uint32_t, bool>> expect;
        size_t i = 2;
        const size_t sp = line.find(' ', i);
        const uint32_t c = std::stoul(line.substr(i, sp - i), nullptr, 16);
        for (size_t k = sp + 1; k < line.size();) {
            size_t e = line.find(' ', k);
            if (e == std::string::npos) e = line.size();
            const std::string tok = line.substr(k, e - k);
            const bool before_bar = e < bar;
            k = e + 1;
            if (tok.empty() || tok == "|") continue;
            expect.emplace_back(std::stoul(tok, nullptr, 16), before_bar);
        }
        for (const auto& [d, hit] : expect) {
            const bool ours = fold_key(c, false) == fold_key(d, false);
            if (ours != hit && ++wrong < 20) ADD_FAILURE() << std::hex << c << " ~ " << d << " CPython " << hit;
        }
    }
    EXPECT_GT(checked, 2000u);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace orvik::re_engine
