// typing.get_type_hints where CPython cannot serve as the oracle: the namespace-argument messages
// this interpreter words itself, and the objects whose hints only the host knows, which suspend
// the run with the GetTypeHints call instead of being evaluated here; assert_never's cut repr.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/module_functions.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/class.h"
#include "orvik/types/function.h"
#include "orvik/types/tuple.h"
#include "orvik_types/os_call.h"

namespace orvik {
namespace {

TEST(TypeHintsProgram, NamespaceArgumentsMustBeDicts) {
    struct Case {
        const char* call;
        const char* uncaught;
    } cases[] = {
        {"get_type_hints(f, globalns=[])", "TypeError: get_type_hints() globalns must be a dict, not list"},
        {"get_type_hints(f, None, 3)", "TypeError: get_type_hints() localns must be a dict, not int"},
        {"get_type_hints(f, localns=(), globalns={})", "TypeError: get_type_hints() localns must be a dict, not tuple"},
        // The format is read before the namespaces.
        {"get_type_hints(f, globalns=[], format=7)", "ValueError: Unsupported format 7"},
    };
    for (const Case& c : cases) {
        const std::string source =
            std::string("from typing import get_type_hints\ndef f(x: int): pass\n") + c.call + "\n";
        const testing::ProgramRun run = testing::run_program(source);
        EXPECT_FALSE(run.failure) << c.call << ": " << run.failure.value_or("");
        EXPECT_EQ(run.uncaught.value_or("nothing raised"), c.uncaught) << c.call;
    }
}

// assert_never shows its argument through the 100-character repr writer: an error raised while
// the repr is written is the call's error, unless the text had reached the limit already.
TEST(AssertNeverProgram, AnErrorAfterTheLimitIsDroppedForTheCutText) {
    struct Case {
        const char* argument;
        const char* uncaught;
    } cases[] = {
        {"['y' * 150, Bad()]", "AssertionError: Expected code to be unreachable, but got: ['yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..."},
        {"['y' * 10, Bad()]", "ValueError: repr failed"},
        {"Bad()", "ValueError: repr failed"},
    };
    for (const Case& c : cases) {
        const std::string source = std::string(
                                       "from typing import assert_never\n"
                                       "class Bad:\n"
                                       "    def __repr__(self):\n"
                                       "        raise ValueError('repr failed')\n"
                                       "assert_never(") +
                                   c.argument + ")\n";
        const testing::ProgramRun run = testing::run_program(source);
        EXPECT_FALSE(run.failure) << c.argument << ": " << run.failure.value_or("");
        EXPECT_EQ(run.uncaught.value_or("nothing raised"), c.uncaught) << c.argument;
    }
}

class HostHints : public testing::MachineTest {
protected:
    // get_type_hints(target) with `format` passed by keyword when given.
    CallOutcome get_type_hints(Value target, std::optional<Value> format = std::nullopt) {
        const auto function = static_cast<uint32_t>(TypingFunction::GetTypeHints);
        if (!format) return dispatch_typing(*vm_, function, ArgValues::one(target));
        const StringId name = interns_.intern_static(sid(StaticStrings::Format));
        return dispatch_typing(
            *vm_, function,
            ArgValues(args::ArgsKargs{{target}, KwargsValues(kwargs::Inline{{InlineKwarg{name, *format}}})}));
    }
};

TEST_F(HostHints, HostFunctionsAndClassesAreAskedOfTheHost) {
    HostIdentity identity{};
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(i + 1);
    const Value ext = heap_.allocate_value(ExtFunction{RcStr("fetch"), 0});
    HostClassType host_class;
    host_class.name = RcStr("Point");
    host_class.identity = identity;
    const Value cls = heap_.allocate_value(std::move(host_class));
    // A method bound to an instance is looked through to its function.
    const Value bound = heap_.allocate_value(BoundMethod{Value::integer(1), clone_value(ext, heap_)});
    struct Case {
        Value target;
        std::optional<Value> format;
        types::os::GetTypeHints expected;
    } cases[] = {
        {ext, std::nullopt, {types::os::TypeHintsFunction{"fetch"}}},
        {ext, Value::integer(3), {types::os::TypeHintsFunction{"fetch"}}},
        {bound, Value::none(), {types::os::TypeHintsFunction{"fetch"}}},
        {cls, std::nullopt, {types::os::TypeHintsClass{identity}}},
    };
    for (const Case& c : cases) {
        CallOutcome r = get_type_hints(clone_value(c.target, heap_), c.format);
        ASSERT_TRUE(r) << r.error().message().value_or(r.error().internal_message());
        const auto* call = std::get_if<call_result::OsCall>(&*r);
        ASSERT_NE(call, nullptr);
        EXPECT_FALSE(call->effect.has_value()) << "the host's answer is the result as it stands";
        const auto* hints = std::get_if<types::os::GetTypeHints>(&call->call);
        ASSERT_NE(hints, nullptr);
        EXPECT_EQ(*hints, c.expected);
    }
    for (const Value target : {ext, cls}) {
        CallOutcome r = get_type_hints(clone_value(target, heap_), Value::integer(4));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().exc_type(), ExcType::NotImplementedError);
        EXPECT_EQ(r.error().message().value_or(""),
                  "get_type_hints() format=Format.STRING is not supported for host functions and classes");
    }
    for (const Value v : {ext, cls, bound}) heap_.release(v);
}

}  // namespace
}  // namespace orvik
