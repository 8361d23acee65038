// Typing objects and lazy annotations through the whole road: the programs of
// modules/annotations/tests/data/typing against CPython 3.14 (make_goldens.py there), and the
// places where this interpreter answers otherwise on purpose.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_goldens.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

TEST(TypingPrograms, ProgramsMatchCPython) { testing::check_program_goldens("modules/annotations/tests/data/typing"); }

// What CPython does differently: a function computes its annotations at every read (CPython keeps
// the first dict), two function objects of one definition are equal, a forward reference in the
// FORWARDREF format keeps the names it was written with, the flags of a forward reference are
// truth values, a union takes any member once one side is a union, typing.List counts no
// arguments, Callable is its own origin, a bound method's type reads as function, ClassVar takes
// a one-item tuple, and an instance's repr names its class's qualified name without the module.
TEST(TypingPrograms, DeliberateDifferences) {
    struct Case {
        const char* source;
        const char* printed;
    } cases[] = {
        {"def f(x: int): pass\na = f.__annotations__\na['y'] = 1\nprint(f.__annotations__, a is f.__annotations__)",
         "{'x': <class 'int'>} False\n"},
        {"from annotationlib import ForwardRef\nprint(ForwardRef('X', is_argument=0).__forward_is_argument__)",
         "False\n"},
        {"print((int | str) | 3, 3 | (int | str))", "int | str | 3 3 | int | str\n"},
        {"import typing\nprint(typing.List[int, str].__args__)", "(<class 'int'>, <class 'str'>)\n"},
        {"import typing\nprint(typing.Callable[[int], str].__origin__)", "typing.Callable\n"},
        {"class K:\n    def m(self): pass\ntry:\n    K().m.other()\nexcept AttributeError as e:\n    print(e)",
         "'function' object has no attribute 'other'\n"},
        {"def make(d):\n    def f(x=d): return x\n    return f\nprint(make(1) == make(2), make(1) == (lambda: 0))",
         "True False\n"},
        {"import annotationlib\ndef h(x: (a | b).attr, y: -n): pass\n"
         "r = annotationlib.get_annotations(h, format=annotationlib.Format.FORWARDREF)\n"
         "print(r['x'].__forward_arg__, r['y'].__forward_arg__)",
         "(a | b).attr -n\n"},
        {"from typing import ClassVar\nprint(ClassVar[(int,)].__args__)", "(<class 'int'>,)\n"},
        {"def outer():\n    class Local: pass\n    return Local()\nprint(repr(outer())[:30])",
         "<outer.<locals>.Local object a\n"},
    };
    for (const Case& c : cases) {
        const testing::ProgramRun run = testing::run_program(c.source);
        EXPECT_FALSE(run.failure) << c.source << ": " << run.failure.value_or("");
        EXPECT_FALSE(run.uncaught) << c.source << ": " << run.uncaught.value_or("");
        EXPECT_EQ(run.printed, c.printed) << c.source;
    }
}

}  // namespace
}  // namespace orvik
