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
// arguments, Callable is its own origin, a bound method's type reads as function, and ClassVar
// takes a one-item tuple.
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
    };
    for (const Case& c : cases) {
        const testing::ProgramRun run = testing::run_program(c.source);
        EXPECT_FALSE(run.failure) << c.source << ": " << run.failure.value_or("");
        EXPECT_FALSE(run.uncaught) << c.source << ": " << run.uncaught.value_or("");
        EXPECT_EQ(run.printed, c.printed) << c.source;
    }
}

// A deliberate difference of this system's reprs: classes, functions, coroutines and instances
// show the name their definition gave them, never the qualified name (`__qualname__` answers
// that, as qualnames.py checks against CPython) nor a module prefix. CPython writes
// <class '__main__.outer.<locals>.Local'> and <function outer.<locals>.inner at 0x...>; here
// they are <class 'Local'> and <function inner at 0x...>. Function objects that carry a closure
// or default values show the address 0.
TEST(TypingPrograms, ReprsShowTheNameOfTheDefinition) {
    const std::string nested =
        "def outer():\n"
        "    class Local:\n"
        "        def method(self):\n"
        "            def deep(): pass\n"
        "            return deep\n"
        "    def inner(x: Local):\n"
        "        return lambda: 0\n"
        "    return Local, inner\n"
        "Local, inner = outer()\n";
    struct Case {
        std::string source;
        const char* printed;
    } cases[] = {
        {nested + "print(Local, str(Local), f'{Local}', [Local], inner.__annotations__)",
         "<class 'Local'> <class 'Local'> <class 'Local'> [<class 'Local'>] {'x': <class 'Local'>}\n"},
        {nested + "print(repr(Local())[:19], type(Local()).__qualname__)", "<Local object at 0x outer.<locals>.Local\n"},
        {nested + "print([repr(f).split(' at ')[0] for f in (inner, inner(1), Local.method, Local().method())])",
         "['<function inner', '<function <lambda>', '<function method', '<function deep']\n"},
        {"class Top:\n    def make(self):\n        class InMethod(Top): pass\n        return InMethod\n"
         "T = type('T', (), {'__qualname__': 'Outer.T'})\n"
         "print(Top, Top().make(), T, Top().make().__mro__)",
         "<class 'Top'> <class 'InMethod'> <class 'T'> (<class 'InMethod'>, <class 'Top'>, <class 'object'>)\n"},
        {"def make(d):\n    def f(x=d): return x\n    def g(): return d\n    return f, g\n"
         "f, g = make(1)\nprint(f, g, f.__qualname__, g.__qualname__)",
         "<function f at 0x0> <function g at 0x0> make.<locals>.f make.<locals>.g\n"},
        {"class C:\n    async def m(self): pass\ndef outer():\n    async def c(): pass\n    return c\n"
         "print(C().m(), outer()())",
         "<coroutine object m> <coroutine object c>\n"},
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
