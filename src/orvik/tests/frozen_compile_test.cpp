// The frozen helpers written in Python compile once per run into the run's interns: the helper's
// id is the run's function count at its first use, a second use compiles nothing, and the
// compiled function takes every dependency as a parameter (no cells, no free variables).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/bytecode/compiler/frozen.h"
#include "orvik/bytecode/function_record.h"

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

// A helper without a source in this build is refused with an internal error and nothing is
// cached, so a later build's source is compiled on its first use.
TEST(FrozenCompile, HelpersWithoutSourceAreRefused) {
    Interns interns;
    for (const FrozenFunctionKind kind : {FrozenFunctionKind::FunctoolsReduce, FrozenFunctionKind::BuiltinsForIter}) {
        if (frozen_source(kind)) continue;
        std::expected<FunctionId, RunError> id = compile_frozen(kind, interns);
        ASSERT_FALSE(id.has_value());
        EXPECT_TRUE(id.error().is_internal());
        EXPECT_NE(id.error().internal_message().find(frozen_function_name(kind)), std::string::npos);
        EXPECT_FALSE(interns.frozen_function(kind).has_value());
        EXPECT_EQ(interns.function_count(), 0u);
    }
}

}  // namespace
}  // namespace orvik
