// Generic aliases where this interpreter and CPython part ways: a one-item tuple key of ClassVar
// and Final is accepted, and the special forms that cannot be subscribed are refused with the
// interpreter's own wording.
#include <gtest/gtest.h>

#include <string>

#include "orvik/tests/program_runner.h"

namespace orvik {
namespace {

TEST(GenericAliasProgram, SubscriptionsOfThisInterpreter) {
    struct Case {
        const char* expression;
        const char* outcome;  // what print(expression) shows, or the uncaught exception
    } cases[] = {
        {"ClassVar[(int,)].__args__", "(<class 'int'>,)"},
        {"Final[(None,)]", "typing.Final[NoneType]"},
        {"typing.TypeVar[int]", "TypeError: type 'typing.TypeVar' is not subscriptable"},
        {"typing.Self[int]", "TypeError: typing.Self is not subscriptable"},
        {"typing.Callable[[int], str].__origin__", "typing.Callable"},
        {"typing.Callable[[int], str].nothing", "AttributeError: type object 'Callable' has no attribute 'nothing'"},
        {"Annotated[int, 'm'].__origin__ is int", "True"},
    };
    for (const Case& c : cases) {
        const std::string source =
            std::string("import typing\nfrom typing import Annotated, ClassVar, Final\nprint(") + c.expression + ")\n";
        const testing::ProgramRun run = testing::run_program(source);
        EXPECT_FALSE(run.failure) << c.expression << ": " << run.failure.value_or("");
        EXPECT_EQ(run.uncaught ? *run.uncaught : run.printed, run.uncaught ? c.outcome : std::string(c.outcome) + "\n")
            << c.expression;
    }
}

}  // namespace
}  // namespace orvik
