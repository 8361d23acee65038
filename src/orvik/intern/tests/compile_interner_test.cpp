#include "orvik/intern/compile.h"

#include <gtest/gtest.h>

#include "orvik/bytecode/function_record.h"
#include "orvik/runtime/static_strings.h"

namespace orvik {
namespace {

TEST(CompileInterner, OneByteAndEmptyTextsTouchNoTable) {
    Interns run;
    CompileInterner c(run);
    EXPECT_EQ(c.intern("a"), StringId(97));
    EXPECT_EQ(c.intern(""), StringId(128));
    EXPECT_EQ(c.text_of(StringId(97)), "a");
    c.finish();
    EXPECT_EQ(run.string_count(), 0u);
}

TEST(CompileInterner, NewStringsContinueTheRunsIdsAndCommitTogether) {
    Interns run;
    const StringId before = run.intern("earlier_name");
    CompileInterner c(run);
    EXPECT_TRUE(run.compiling());
    const StringId a = c.intern("fresh_name");
    EXPECT_EQ(a.value, 129 + run.string_count());
    EXPECT_EQ(c.intern("fresh_name"), a);
    EXPECT_EQ(c.intern("earlier_name"), before);  // found in the run's map
    EXPECT_EQ(c.lookup("fresh_name"), a);
    EXPECT_FALSE(c.lookup("never_seen").has_value());
    EXPECT_EQ(c.text_of(a), "fresh_name");
    // Nothing reaches the run before the end.
    EXPECT_FALSE(run.lookup("fresh_name").has_value());
    c.finish();
    EXPECT_FALSE(run.compiling());
    EXPECT_EQ(run.lookup("fresh_name"), a);
    EXPECT_EQ(run.get_str(a), "fresh_name");
    // A later compilation finds the committed string under the same id.
    CompileInterner later(run);
    EXPECT_EQ(later.intern("fresh_name"), a);
    later.finish();
}

TEST(CompileInterner, StaticStringsGetOneIdForTheWholeRun) {
    Interns run;
    const std::string_view text = static_string_text(static_id::kDunderMain);
    StringId first;
    {
        CompileInterner c(run);
        EXPECT_FALSE(c.static_id_to_string(static_id::kDunderMain).has_value());
        first = c.intern(text);
        EXPECT_EQ(c.intern(text), first);
        EXPECT_EQ(c.static_id_to_string(static_id::kDunderMain), first);
        c.finish();
    }
    EXPECT_EQ(run.static_string_id(static_id::kDunderMain), first);
    CompileInterner again(run);
    EXPECT_EQ(again.intern(text), first);
    again.finish();
}

TEST(CompileInterner, AFailedCompilationLeavesNothingBehind) {
    Interns run;
    const uint64_t strings = run.string_count();
    {
        CompileInterner c(run);
        (void)c.intern("lost_name");
        (void)c.add_bytes("xyz");
        (void)c.add_long_int(types::BigInt(int64_t{5}));
        (void)c.add_function(std::make_shared<FunctionRecord>());
    }
    EXPECT_FALSE(run.compiling());
    EXPECT_EQ(run.string_count(), strings);
    EXPECT_EQ(run.bytes_count(), 0u);
    EXPECT_EQ(run.long_int_count(), 0u);
    EXPECT_EQ(run.function_count(), 0u);
    EXPECT_FALSE(run.lookup("lost_name").has_value());
}

TEST(CompileInterner, ConstantsAreNotShared) {
    Interns run;
    CompileInterner c(run);
    const LongIntId x = c.add_long_int(types::BigInt(int64_t{7}));
    const LongIntId y = c.add_long_int(types::BigInt(int64_t{7}));
    EXPECT_NE(x, y);
    EXPECT_EQ(c.long_int(y), types::BigInt(int64_t{7}));
    const BytesId b = c.add_bytes("ab");
    auto record = std::make_shared<FunctionRecord>();
    record->name = StringId(98);
    const FunctionId f = c.add_function(record);
    EXPECT_EQ(c.function(f).name, StringId(98));
    c.finish();
    EXPECT_EQ(run.get_bytes(b).bytes, "ab");
    EXPECT_EQ(run.long_int_count(), 2u);
    EXPECT_EQ(run.get_function(f).name, StringId(98));
}

TEST(CompileInternerDeathTest, OverlappingCompilationsAreADefect) {
    EXPECT_EXIT(
        {
            Interns run;
            CompileInterner a(run);
            CompileInterner b(run);
        },
        ::testing::ExitedWithCode(101), "overlapping compilations");
}

}  // namespace
}  // namespace orvik
