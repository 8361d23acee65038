// text_find and text_rfind against std::string_view's own find and rfind: haystacks where the
// needle's least common byte is rare, where it is everywhere (the searches give up on candidates
// and go to the linear algorithm part-way), near misses at every position, and seeded random
// texts over small alphabets.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orvik/strings/search.h"

namespace orvik {
namespace {

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

void expect_both(std::string_view hay, std::string_view needle) {
    EXPECT_EQ(text_find(hay, needle), hay.find(needle)) << "find " << needle.size() << " in " << hay.size();
    EXPECT_EQ(text_rfind(hay, needle), hay.rfind(needle)) << "rfind " << needle.size() << " in " << hay.size();
}

TEST(TextSearch, AgreesWithTheStandardSearchOnShapedCases) {
    const std::string a_run = std::string(100'000, 'a');
    const std::string needle_b = std::string(1000, 'a') + "b";
    const std::string b_needle = "b" + std::string(1000, 'a');
    struct Case {
        std::string hay, needle;
    };
    const std::vector<Case> cases = {
        {"", "a"},
        {"a", "a"},
        {"ab", "abc"},
        {"abc", ""},
        {"xyz", "z"},
        {a_run, needle_b},                         // the rare byte never occurs
        {a_run + "b", needle_b},                   // at the very end
        {"b" + a_run, b_needle},                   // at the very start
        {a_run, b_needle},
        {repeat("ab", 50'000), repeat("ab", 300) + "x"},  // candidates everywhere, no match
        {repeat("ab", 50'000) + "x", repeat("ab", 300) + "x"},
        {"x" + repeat("ab", 50'000), "x" + repeat("ab", 300)},
        // Failing candidates every two bytes: the search leaves them for the linear algorithm.
        {repeat(repeat("ab", 299) + "x", 100), repeat("ab", 300)},
        {repeat(repeat("ab", 299) + "x", 100) + repeat("ab", 300), repeat("ab", 300)},
        {repeat("ab", 300) + repeat(repeat("ab", 299) + "x", 100), repeat("ab", 300)},
        // Candidates far apart, each compared a long way: the compared bytes run out.
        {repeat(repeat(std::string(40, 'a') + "b", 29) + std::string(40, 'a') + "c", 200),
         repeat(std::string(40, 'a') + "b", 30)},
        {repeat(repeat(std::string(40, 'a') + "b", 29) + std::string(40, 'a') + "c", 200) +
             repeat(std::string(40, 'a') + "b", 30) + repeat(repeat(std::string(40, 'a') + "b", 29) + std::string(40, 'a') + "c", 200),
         repeat(std::string(40, 'a') + "b", 30)},
        {repeat("aab", 30'000), "aabaab"},        // many matches, overlapping
        {repeat(std::string(999, 'a') + "b", 100), needle_b},  // long near misses every 1000 bytes
        {repeat("z\xc3\xaata ", 2000) + "\xce\xb8\xce\xae\xcf\x84\xce\xb1", "\xce\xb8\xce\xae\xcf\x84\xce\xb1"},
        {repeat("the quick brown fox ", 5000), "fox jumps"},
        {repeat("the quick brown fox ", 5000) + "fox jumps", "fox jumps"},
        {repeat("e", 10'000) + "ee", "ee"},
    };
    for (const Case& c : cases) expect_both(c.hay, c.needle);
}

TEST(TextSearch, AgreesWithTheStandardSearchOnRandomTexts) {
    std::mt19937 rng(20261217);
    for (int round = 0; round < 3000; ++round) {
        const std::string alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc " : "eetaoin,\xc3\xa9";
        auto text = [&](size_t n) {
            std::string s;
            for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
            return s;
        };
        const std::string hay = text(rng() % 3000);
        std::string needle = text(1 + rng() % 12);
        // Half the needles are taken from the haystack, so that matches occur.
        if (round % 2 == 0 && hay.size() > 20) {
            const size_t at = rng() % (hay.size() - 12);
            needle = hay.substr(at, 1 + rng() % 12);
        }
        expect_both(hay, needle);
    }
}

}  // namespace
}  // namespace orvik
