#include <gtest/gtest.h>

#include "orvik/testing/expression_cases.h"
#include "orvik/testing/program_goldens.h"

namespace orvik {
namespace {

// Generated __init__, __repr__, __eq__, __hash__ and the frozen methods, defaults and
// factories, __post_init__, is_dataclass and the class checks, against CPython 3.11
// (data/*.py and their goldens).
TEST(DataclassesModule, ProgramsMatchCPython) { testing::check_program_goldens("modules/dataclasses/tests/data"); }

// The module's own rules where CPython differs: the subset of options and field arguments and the
// order of their checks, the class check, the order check naming both fields, a subclass's own
// fields, the receiver check, the missing names, Field and parameter attributes, an inherited
// __post_init__, the class-variable text rule.
TEST(DataclassesModule, OwnRules) {
    testing::check_expression_goldens("modules/dataclasses/tests/data/dataclass_rules.txt",
                                      "import dataclasses, typing\n"
                                      "from dataclasses import dataclass, field, is_dataclass, MISSING\n"
                                      "class Falsy:\n"
                                      "    def __bool__(self):\n"
                                      "        raise ValueError('no truth')\n"
                                      "@dataclass\n"
                                      "class Early:\n"
                                      "    a: int = 0\n"
                                      "    def __post_init__(self):\n"
                                      "        self.done = True\n"
                                      "def make_inherited_post_init():\n"
                                      "    @dataclass\n"
                                      "    class Late(Early):\n"
                                      "        b: int = 0\n"
                                      "    return Late()\n"
                                      "def make_quoted_classvar():\n"
                                      "    @dataclass\n"
                                      "    class Q:\n"
                                      "        a: \"'ClassVar[int]'\" = 1\n"
                                      "        b: 'typing.ClassVar[list]' = []\n"
                                      "    return Q\n"
                                      "@dataclass(frozen=True)\n"
                                      "class FA:\n"
                                      "    a: int = 0\n"
                                      "@dataclass\n"
                                      "class NB:\n"
                                      "    b: int = 0\n"
                                      "def make_frozen_over_mixed():\n"
                                      "    @dataclass(frozen=True)\n"
                                      "    class Z(FA, NB):\n"
                                      "        z: int = 0\n"
                                      "def make_bad_order():\n"
                                      "    @dataclass\n"
                                      "    class Bad:\n"
                                      "        a: int = 1\n"
                                      "        b: int\n"
                                      "def make_init_var():\n"
                                      "    @dataclass\n"
                                      "    class Bad:\n"
                                      "        v: 'InitVar[int]' = 1\n"
                                      "def make_overwrite():\n"
                                      "    @dataclass(frozen=True)\n"
                                      "    class F:\n"
                                      "        a: int\n"
                                      "        def __setattr__(self, name, value):\n"
                                      "            pass\n"
                                      "@dataclass\n"
                                      "class Base:\n"
                                      "    a: int\n"
                                      "@dataclass\n"
                                      "class Child(Base):\n"
                                      "    b: int\n"
                                      "@dataclass\n"
                                      "class Keep:\n"
                                      "    z: int = field()\n"
                                      "    x: int = field(default=3)\n"
                                      "    y: list = field(default_factory=list)\n"
                                      "class Holder:\n"
                                      "    f = field()\n");
}

}  // namespace
}  // namespace orvik
