// The compile cache of text patterns: what is cached, the probe window and the replacement of the
// home slot.
#include <gtest/gtest.h>

#include <string>

#include "orvik/modules/re/re_module.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

std::shared_ptr<PatternRecord> record(std::string text, uint16_t flags) {
    auto r = std::make_shared<PatternRecord>();
    r->pattern = std::move(text);
    r->flags = flags;
    return r;
}

TEST(ReCacheTest, WhatTheModuleCaches) {
    const std::string cached(4096, 'a');
    const std::string long_text(4097, 'b');
    const std::string source = "import re\n"
                               "re.search('" + cached + "', '')\n"
                               "re.search('" + long_text + "', '')\n"
                               "re.search('x', 'x')\nre.search('x', 'X', 2)\nre.search('', '')\n"
                               "try:\n    re.search('(', '')\nexcept re.error:\n    pass\n";
    bool inspected = false;
    const testing::ProgramRun run = testing::run_program(source, [&](VM& vm, Value) {
        inspected = true;
        ASSERT_TRUE(vm.re_cache);
        size_t entries = 0;
        bool has_cached = false, has_long = false, has_bad = false, has_empty = false;
        int x_flags = 0;
        for (const PatternCache::Slot& s : vm.re_cache->slots) {
            if (!s.record) continue;
            ++entries;
            EXPECT_EQ(s.record->size_limit, kPatternCacheSizeLimit);
            has_cached |= s.record->pattern == cached;
            has_long |= s.record->pattern == long_text;
            has_bad |= s.record->pattern == "(";
            has_empty |= s.record->pattern.empty();
            if (s.record->pattern == "x") x_flags |= 1 << s.record->flags;
        }
        EXPECT_EQ(entries, 4u);
        EXPECT_TRUE(has_cached);
        EXPECT_FALSE(has_long);
        EXPECT_FALSE(has_bad);
        EXPECT_TRUE(has_empty);
        EXPECT_EQ(x_flags, (1 << 0) | (1 << 2));
    });
    ASSERT_FALSE(run.failure) << *run.failure;
    ASSERT_FALSE(run.uncaught) << *run.uncaught;
    EXPECT_TRUE(inspected);
}

TEST(ReCacheTest, ProbeWindowAndReplacement) {
    PatternCache cache;
    size_t target = 0;
    // Five occupied slots from the home slot: the miss replaces the home slot's record.
    for (size_t k = 0; k < 5; ++k) cache.insert(5 + k, 0x105 + k, record("p" + std::to_string(k), 0));
    EXPECT_EQ(cache.lookup("q", 0, 0x205, target), nullptr);
    EXPECT_EQ(target, 5u);
    // A hit within the window needs the hash, the flags and the text.
    EXPECT_NE(cache.lookup("p3", 0, 0x108, target), nullptr);
    EXPECT_EQ(cache.lookup("p3", 2, 0x108, target), nullptr);
    EXPECT_EQ(cache.lookup("p3", 0, 0x109, target), nullptr);
    // An empty slot inside the window is the insertion target.
    cache.slots[7].record.reset();
    EXPECT_EQ(cache.lookup("q", 0, 0x205, target), nullptr);
    EXPECT_EQ(target, 7u);
    // No wrap-around: from slot 254 only 254 and 255 are probed.
    cache.insert(254, 0xFE, record("y", 0));
    cache.insert(255, 0xFF, record("z", 0));
    cache.insert(0, 0x100, record("w", 0));
    EXPECT_EQ(cache.lookup("v", 0, 0x1FE, target), nullptr);
    EXPECT_EQ(target, 254u);
    // The hash mixes the text, its length and the flags.
    EXPECT_NE(cache.hash("ab", 0), cache.hash("ab", 2));
    EXPECT_NE(cache.hash("ab", 0), cache.hash("ba", 0));
    EXPECT_EQ(cache.hash("ab", 0), cache.hash("ab", 0));
}

TEST(ReCacheTest, EscapedText) {
    EXPECT_EQ(escape_pattern_text("a.b*c / _ \xc3\xa9"), "a\\.b\\*c\\ /\\ _\\ \xc3\xa9");
    EXPECT_EQ(escape_pattern_text("\t\n\v\f\r #$&()*+-.?[\\]^{|}~"),
              "\\\t\\\n\\\v\\\f\\\r\\ \\#\\$\\&\\(\\)\\*\\+\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~");
    EXPECT_EQ(escape_pattern_text("!\"%',/:;<=>@`_"), "!\"%',/:;<=>@`_");
}

}  // namespace
}  // namespace orvik
