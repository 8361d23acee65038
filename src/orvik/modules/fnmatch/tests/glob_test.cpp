// The glob translation and matcher: CPython 3.11's fnmatchcase and 3.14's translate over random
// patterns and names (data/make_goldens.py), the token lists of the bracket forms, and the time
// checks of long matches.
#include "orvik/modules/fnmatch/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/testing/test_data.h"
#include "ucd/ucd.h"

namespace orvik {
namespace {

bool matches(const std::u32string& pattern, const std::u32string& name) {
    ResourceTracker tracker;
    std::expected<bool, ResourceError> m = match_glob_tokens(translate_glob(pattern), name, tracker);
    EXPECT_TRUE(m.has_value());
    return m.value_or(false);
}

TEST(Glob, AsCPythonMatchesAndTranslates) {
    const std::vector<std::string> lines = testing::data_lines("modules/fnmatch/tests/data/glob_cases.txt");
    ASSERT_GT(lines.size(), 700u);
    const std::vector<std::string_view> header = testing::split_tabs(lines[0]);
    ASSERT_EQ(header[0], "names");
    std::vector<std::u32string> names;
    for (size_t i = 1; i < header.size(); ++i) names.push_back(ucd::to_utf32(testing::unhex(header[i])));
    size_t failures = 0;
    for (size_t l = 1; l < lines.size(); ++l) {
        const std::vector<std::string_view> f = testing::split_tabs(lines[l]);
        ASSERT_EQ(f.size(), 3u) << lines[l];
        const std::string pattern = testing::unhex(f[0]);
        const std::vector<GlobToken> tokens = translate_glob(ucd::to_utf32(pattern));
        ASSERT_EQ(f[1].size(), names.size());
        for (size_t n = 0; n < names.size(); ++n) {
            ResourceTracker tracker;
            const bool expected = f[1][n] == '1';
            if (match_glob_tokens(tokens, names[n], tracker) != expected && ++failures <= 10)
                ADD_FAILURE() << "'" << pattern << "' against '" << ucd::to_utf8(names[n]) << "': CPython says "
                              << expected;
        }
        EXPECT_EQ(glob_translate_text(tokens), testing::unhex(f[2])) << pattern;
    }
    EXPECT_EQ(failures, 0u);
}

// The bracket forms as tokens: a closing bracket right after the opening one (or "!") is a
// member; an unclosed bracket is a literal; ranges running downwards are dropped.
TEST(Glob, BracketTokens) {
    using namespace glob_token;
    {
        auto t = translate_glob(U"[");
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(std::get<Literal>(t[0]).c, U'[');
    }
    {
        auto t = translate_glob(U"[]");
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(std::get<Literal>(t[0]).c, U'[');
        EXPECT_EQ(std::get<Literal>(t[1]).c, U']');
    }
    {
        auto t = translate_glob(U"[!]]");
        ASSERT_EQ(t.size(), 1u);
        const Set& s = std::get<Set>(t[0]);
        EXPECT_TRUE(s.negated);
        EXPECT_EQ(s.members, std::vector<char32_t>{U']'});
        EXPECT_EQ(s.class_text, "^]");
    }
    {
        auto t = translate_glob(U"[a-c-e]");
        const Set& s = std::get<Set>(t.at(0));
        EXPECT_EQ(s.members, (std::vector<char32_t>{U'-', U'e'}));
        ASSERT_EQ(s.ranges.size(), 1u);
        EXPECT_EQ(s.ranges[0], (std::pair<char32_t, char32_t>{U'a', U'c'}));
        EXPECT_EQ(s.class_text, "a-c\\-e");
    }
    {
        auto t = translate_glob(U"[\\]");
        EXPECT_EQ(std::get<Set>(t.at(0)).class_text, "\\\\");
    }
    EXPECT_TRUE(std::holds_alternative<EmptySet>(translate_glob(U"[b-a]").at(0)));
    EXPECT_TRUE(std::holds_alternative<NegatedEmpty>(translate_glob(U"[!b-a]").at(0)));
    // Stars collapse.
    EXPECT_EQ(translate_glob(U"**a**").size(), 3u);
    // A set starting with "^" or "[" is escaped for the class; a negated one starts with "^".
    EXPECT_EQ(std::get<Set>(translate_glob(U"[^a]").at(0)).class_text, "\\^a");
    EXPECT_EQ(std::get<Set>(translate_glob(U"[[a]").at(0)).class_text, "\\[a");
    EXPECT_EQ(std::get<Set>(translate_glob(U"[!^]").at(0)).class_text, "^^");
    EXPECT_EQ(std::get<Set>(translate_glob(U"[&~|]").at(0)).class_text, "\\&\\~\\|");
}

TEST(Glob, Matches) {
    struct Case {
        std::u32string pattern, name;
        bool match;
    } cases[] = {
        {U"[", U"[", true},         {U"[abc", U"[abc", true},   {U"[]]", U"]", true},
        {U"[!]]", U"]", false},     {U"[!]]", U"x", true},      {U"[a-]", U"-", true},
        {U"[-a]", U"a", true},      {U"[a-c-e]", U"d", false},  {U"[a-c-e]", U"-", true},
        {U"[b-a]", U"a", false},    {U"[!b-a]", U"\U0001F600", true}, {U"*", U"", true},
        {U"a*", U"a", true},        {U"?", U"", false},         {U"*?", U"", false},
        {U"\\*", U"\\abc", true},   {U"\\*", U"abc", false},    {U"[\\]", U"\\", true},
        {U"*.py", U"dir/file.py", true}, {U"*.txt", U"A.TXT", false}, {U"a*b*c", U"aXbYbZc", true},
        {U"a*b*c", U"aXbYbZ", false}, {U"[é-ë]", U"ê", true},  {U"", U"", true}, {U"", U"a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.pattern, c.name), c.match) << ucd::to_utf8(c.pattern) << " / " << ucd::to_utf8(c.name);
}

uint64_t fake_now = 0;
uint64_t fake_clock() { return fake_now += 1000; }  // each reading a microsecond later

// '*a' * 50 + 'b' against a million 'a's retries its last star at every position: the match
// finishes without a limit and stops with the time limit's error under one.
TEST(Glob, LongMatchesCheckTheTime) {
    std::u32string pattern;
    for (int i = 0; i < 50; ++i) pattern += U"*a";
    pattern += U"b";
    const std::u32string name(1'000'000, U'a');
    const std::vector<GlobToken> tokens = translate_glob(pattern);
    {
        ResourceTracker unlimited;
        EXPECT_EQ(match_glob_tokens(tokens, name, unlimited), false);
    }
    TrackerLimits limits;
    limits.max_feed_duration = Duration::from_micros(1000);
    ResourceTracker limited(limits);
    limited.set_clock_source(fake_clock);
    limited.start_clock();
    std::expected<bool, ResourceError> m = match_glob_tokens(tokens, name, limited);
    ASSERT_FALSE(m.has_value());
    EXPECT_TRUE(std::holds_alternative<ResourceError::Time>(m.error().error));
}

TEST(Glob, TranslateTexts) {
    struct Case {
        std::u32string pattern;
        std::string text;
    } cases[] = {
        {U"*.py", "(?s:.*\\.py)\\z"}, {U"a*b*c", "(?s:a(?>.*?b).*c)\\z"}, {U"", "(?s:)\\z"},
        {U"[!a-c]", "(?s:[^a-c])\\z"}, {U"?", "(?s:.)\\z"}, {U"[b-a]", "(?s:(?!))\\z"},
        {U"[!b-a]", "(?s:.)\\z"}, {U"*", "(?s:.*)\\z"}, {U"a*", "(?s:a.*)\\z"},
        {U"*a*", "(?s:(?>.*?a).*)\\z"}, {U"# x\t", "(?s:\\#\\ x\\\t)\\z"},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_translate_text(translate_glob(c.pattern)), c.text) << c.text;
}

}  // namespace
}  // namespace orvik
