// The frozen helpers written in Python compile once per run into the run's interns: the helper's
// id is the run's function count at its first use, a second use compiles nothing, and the
// compiled function takes every dependency as a parameter (no cells, no free variables).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/bytecode/compiler/frozen.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

TEST(FrozenCompile, AnnotationHelpersCompileOnce) {
    struct Helper {
        FrozenFunctionKind kind;
        const char* name;
        size_t params;
        const char* first_param;
        const char* last_param;
    };
    const Helper helpers[] = {
        {FrozenFunctionKind::GetAnnotations, "__orvik_get_annotations", 29, "owner", "value_error"},
        {FrozenFunctionKind::ForwardRefEvaluate, "__orvik_forward_ref_evaluate", 12, "self", "syntax_error"},
        {FrozenFunctionKind::ClassAnnotations, "__orvik_class_annotations", 5, "cls", "cache"},
    };
    Interns interns;
    for (const Helper& h : helpers) {
        const uint64_t before = interns.function_count();
        std::expected<FunctionId, RunError> id = compile_frozen(h.kind, interns);
        ASSERT_TRUE(id.has_value()) << h.name << ": " << id.error().message().value_or(id.error().internal_message());
        EXPECT_EQ(id->value, before) << h.name;
        EXPECT_EQ(interns.function_count(), before + 1) << h.name;
        EXPECT_TRUE(interns.is_frozen(*id));

        const FunctionRecord& record = interns.get_function(*id);
        EXPECT_EQ(interns.get_str(record.name), h.name);
        ASSERT_TRUE(record.signature.params.has_value()) << h.name;
        const std::vector<StringId>& params = *record.signature.params;
        ASSERT_EQ(params.size(), h.params) << h.name;
        EXPECT_EQ(interns.get_str(params.front()), h.first_param);
        EXPECT_EQ(interns.get_str(params.back()), h.last_param);
        EXPECT_TRUE(record.cell_var_slots.empty()) << h.name;
        EXPECT_TRUE(record.free_var_slots.empty()) << h.name;

        std::expected<FunctionId, RunError> again = compile_frozen(h.kind, interns);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->value, id->value) << h.name;
        EXPECT_EQ(interns.function_count(), before + 1) << h.name;
    }
}

// Every helper is available: the ones written in Python from their sources, the iteration
// catcher assembled; none is refused as missing.
TEST(FrozenCompile, EveryHelperIsAvailable) {
    Interns interns;
    for (size_t k = 0; k < kFrozenFunctionCount; ++k) {
        const auto kind = static_cast<FrozenFunctionKind>(k);
        EXPECT_EQ(frozen_source(kind).has_value(), kind != FrozenFunctionKind::BuiltinsForIter) << frozen_function_name(kind);
        std::expected<FunctionId, RunError> id = compile_frozen(kind, interns);
        ASSERT_TRUE(id.has_value()) << frozen_function_name(kind);
        EXPECT_EQ(interns.frozen_function(kind), *id);
    }
    EXPECT_EQ(interns.function_count(), kFrozenFunctionCount);
}

// The helpers run on the machine with stand-ins for their natives (builtins/tests/data/frozen_helpers):
// each driver's output must equal what CPython 3.11 printed for the same program (the helpers'
// sources, the stand-ins, the driver; make_goldens.py). A driver that reaches a part of the
// machine this build does not have yet is reported as waiting, not compared.
TEST(FrozenCompile, AnnotationHelpersAgreeWithCPython) {
    const auto text_of = [](std::string_view name) {
        std::string text;
        for (const std::string& line : testing::data_lines(name)) text += line + "\n";
        return text;
    };
    std::string helpers;
    for (const FrozenFunctionKind kind : {FrozenFunctionKind::GetAnnotations, FrozenFunctionKind::ForwardRefEvaluate,
                                          FrozenFunctionKind::ClassAnnotations})
        helpers += *frozen_source(kind);
    const std::string stand_ins = text_of("builtins/tests/data/frozen_helpers/stand_ins.py");
    ASSERT_FALSE(stand_ins.empty());
    for (const char* driver : {"class_annotations", "forward_ref_evaluate", "get_annotations", "get_annotations_resolved"}) {
        const std::string program = helpers + "\n" + stand_ins + "\n" + text_of(fmt::format("builtins/tests/data/frozen_helpers/{}.py", driver));
        const std::string golden = text_of(fmt::format("builtins/tests/data/frozen_helpers/{}.golden", driver));
        ASSERT_FALSE(golden.empty()) << driver;
        const testing::ProgramRun run = testing::run_program(program);
        EXPECT_FALSE(run.failure) << driver << ": " << run.failure.value_or("");
        std::string printed = run.printed;
        if (run.uncaught) printed += "--- uncaught\n" + *run.uncaught + "\n";
        EXPECT_EQ(printed, golden) << driver;
    }
}

}  // namespace
}  // namespace orvik
