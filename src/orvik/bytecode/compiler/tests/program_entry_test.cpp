// The program compilation entry: input names, the run's tables on success and on failure, and
// compile errors as the exceptions the host and the run see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/bytecode/compiler/program.h"
#include "orvik/intern/compile.h"

namespace orvik {
namespace {

struct Feed {
    NameMap names;
    Interns interns;
    ProgramSettings settings{RcStr("main.py"), RcStr("/"), nullptr, false, false};

    std::expected<ProgramCompilation, types::RaisedException> compile(std::string_view source,
                                                                     std::vector<std::string> inputs = {}) {
        return compile_program(RcStr(source), names, interns, inputs, kNoScan, 0, settings);
    }
    static constexpr uint64_t kNoScan = ~uint64_t{0};
};

TEST(ProgramEntry, InputNamesAreCheckedBeforeTheSource) {
    for (const char* bad : {"1x", "class"}) {
        Feed feed;
        auto result = feed.compile("x = (\n", {"ok", bad});
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().exc_type, ExcType::SyntaxError);
        EXPECT_EQ(result.error().message, fmt::format("Input name '{}' not a valid identifier", bad));
        EXPECT_TRUE(result.error().frames.empty());
        EXPECT_EQ(feed.names.size(), 0u);
    }
}

TEST(ProgramEntry, FailuresLeaveTheTablesAsTheyWere) {
    Feed feed;
    {
        CompileInterner earlier(feed.interns);
        ASSERT_TRUE(feed.names.slot_for(earlier.intern("old"), {}).has_value());
        earlier.finish();
    }
    const uint64_t strings = feed.interns.string_count();
    // A syntax error (one frame into the script, no frame name) and a compile-time refusal.
    for (const char* source : {"a = 1\nb = (\n", "new_name = 1\nbreak\n"}) {
        auto result = feed.compile(source, {"old", "fresh"});
        ASSERT_FALSE(result.has_value()) << source;
        EXPECT_EQ(result.error().exc_type, ExcType::SyntaxError);
        ASSERT_EQ(result.error().frames.size(), 1u);
        EXPECT_EQ(result.error().frames[0].filename, "main.py");
        EXPECT_TRUE(result.error().frames[0].hide_frame_name);
        EXPECT_EQ(feed.names.size(), 1u) << source;
        EXPECT_EQ(feed.interns.string_count(), strings) << source;
    }
    auto refused = feed.compile("x = 1\nbreak\n");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "'break' outside loop");
    ASSERT_EQ(refused.error().frames.size(), 1u);
    EXPECT_EQ(refused.error().frames[0].start.line, 2u);
    ASSERT_TRUE(refused.error().frames[0].preview_line);
    EXPECT_EQ(*refused.error().frames[0].preview_line, "break");
}

TEST(ProgramEntry, SuccessHandsOverTheTables) {
    Feed feed;
    {
        CompileInterner earlier(feed.interns);
        ASSERT_TRUE(feed.names.slot_for(earlier.intern("b"), {}).has_value());
        earlier.finish();
    }
    auto result = feed.compile("x = a + b\nx", {"a", "b"});
    ASSERT_TRUE(result.has_value()) << *result.error().message;
    // An input already known keeps its slot; a new one comes before the module's own names.
    EXPECT_EQ(result->input_slots, (std::vector<uint16_t>{1, 0}));
    const std::vector<StringId>& names = result->tables.global_names.names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(result->tables.interns.get_str(names[2]), "x");
    EXPECT_EQ(feed.names.size(), 0u);
    EXPECT_EQ(feed.interns.string_count(), 0u);
    ASSERT_NE(result->module_code, nullptr);
    EXPECT_FALSE(result->module_code->bytecode.empty());
    EXPECT_EQ(result->code.view(), "x = a + b\nx");
    EXPECT_EQ(result->script_name.view(), "main.py");
    EXPECT_TRUE(result->options.assert_message_annotations.off());
}

TEST(ProgramEntry, CompileErrorsInsideARun) {
    RunError syntax = compile_error_into_run_error(CompileError{"'break' outside loop", CodeRange{0, 2, 7}}, "x\nbreak\n");
    EXPECT_EQ(syntax.exc_type(), ExcType::SyntaxError);
    EXPECT_EQ(syntax.raise().exc.arg, "'break' outside loop (<string>, line 2)");
    EXPECT_EQ(syntax.raise().snippet_frame, nullptr);
    RunError other = compile_error_into_run_error(
        CompileError{"cannot reassign", CodeRange{0, 0, 1}, ExcType::NotImplementedError}, "x = 1\n");
    EXPECT_EQ(other.exc_type(), ExcType::NotImplementedError);
    ASSERT_NE(other.raise().snippet_frame, nullptr);
    EXPECT_EQ(other.raise().snippet_frame->filename, "<string>");
}

}  // namespace
}  // namespace orvik
