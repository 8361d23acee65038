// Imports end to end inside the process: builtin module objects, the import instructions and
// their errors, and the Import operating-system call a name nobody provides becomes. Expected
// texts are CPython 3.14's where CPython behaves alike; the builtin modules' own values (a new
// module object per import, the version, the `os.path` object) are this system's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace imports_test {

// How a program ended, as one text: its print output, then "--- uncaught <exception>",
// "--- import <module> <search path...>", "--- name <name>" (a host lookup) or "--- failure".
std::string run_text(std::string_view source) {
    std::string out;
    Heap heap;
    const Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    std::expected<Code, std::string> code = testing::compile_source(source, interns, names);
    if (!code) return "--- failure " + code.error();
    {
        std::vector<Value> globals(names.size(), Value::undefined());
        VM vm(std::move(globals), *code, names, interns, heap);
        vm.print = types::PrintSink::collect(out);
        FrameExit exit = run_dispatch_loop(vm);
        if (auto* returned = std::get_if<frame_exit::Returned>(&exit)) {
            heap.release(returned->value);
        } else if (auto* error = std::get_if<frame_exit::Error>(&exit)) {
            out += error->error.is_internal() ? "--- failure " + error->error.internal_message()
                                              : "--- uncaught " + testing::uncaught_text(error->error);
        } else if (auto* os = std::get_if<frame_exit::OsCall>(&exit)) {
            if (auto* import = std::get_if<types::os::Import>(&os->call)) {
                out += "--- import " + import->module;
                for (const std::string& p : import->search_path) out += " " + p;
            } else {
                out += "--- failure another operating-system call";
            }
        } else if (auto* lookup = std::get_if<frame_exit::NameLookup>(&exit)) {
            out += "--- name " + std::string(interns.get_str(lookup->name));
        } else {
            out += "--- failure another host exit";
            release_frame_exit(std::move(exit), heap);
        }
    }
    heap.release(empty_tuple);
    heap.release_run_caches();
    heap.collect_garbage();
    if (heap.live_count() != 0) out += fmt::format(" [{} heap objects leaked]", heap.live_count());
    if (!heap.audit().empty()) out += " [heap audit failed]";
    return out;
}

struct Case {
    const char* source;
    const char* expected;
};

class Imports : public ::testing::TestWithParam<Case> {};

TEST_P(Imports, RunAsExpected) {
    const Case& c = GetParam();
    EXPECT_EQ(run_text(c.source), c.expected) << c.source;
}

// Builtin modules: their values and identities.
INSTANTIATE_TEST_SUITE_P(BuiltinModules, Imports, ::testing::Values(
    Case{"import sys\nprint(sys.hexversion, sys.version, sys.platform, sys.maxsize, sys.byteorder)\n",
         "51249392 3.14.0 (Orvik) orvik 9223372036854775807 little\n"},
    Case{"import sys\nprint(sys.argv, sys.api_version, sys.maxunicode, sys.pycache_prefix)\n",
         "[''] 1013 1114111 None\n"},
    // Every import builds a new module object; its function values are the same values.
    Case{"import math as a\nimport math as b\nprint(a is b, a.pi == b.pi, a.floor is b.floor, a.inf, a.tau)\n",
         "False True True inf 6.283185307179586\n"},
    Case{"import re\nprint(re.I, re.IGNORECASE, re.M, re.error is re.PatternError, re.NOFLAG)\n", "2 2 8 True 0\n"},
    Case{"import bisect\nprint(bisect.bisect is bisect.bisect_right, bisect.insort is bisect.insort_right, "
         "bisect.bisect is bisect.bisect_left)\n",
         "True True False\n"},
    // The decimal templates are shared through the heap; the modules are not.
    Case{"import decimal\nd = decimal.DefaultContext\nimport decimal as e\n"
         "print(e.DefaultContext is d, e.BasicContext is d, e is decimal, e.MAX_PREC, e.ROUND_05UP)\n",
         "True False False 999999999999999999 ROUND_05UP\n"},
    Case{"import hashlib\na = hashlib.algorithms_guaranteed\nb = hashlib.algorithms_available\n"
         "print(a == b, a is b, len(a), 'sha3_256' in a)\n",
         "True False 14 True\n"},
    Case{"import os.path\nimport posixpath\nprint(os.path is posixpath, os.sep, os.linesep == '\\n', os.altsep)\n",
         "False / True None\n"},
    Case{"import math\nprint(math)\nimport os\nprint(os.path)\n", "<module 'math'>\n<module 'os.path'>\n"},
    Case{"import math\nmath.x = 1\n",
         "--- uncaught AttributeError: 'module' object has no attribute 'x' and no __dict__ for setting new "
         "attributes"},
    Case{"import math\nmath.nope\n", "--- uncaught AttributeError: module 'math' has no attribute 'nope'"},
    Case{"import json\njson.nope()\n", "--- uncaught AttributeError: module 'json' has no attribute 'nope'"}));

// `__all__`: public names in insertion order less a module's exclusions; some modules have none.
INSTANTIATE_TEST_SUITE_P(AllLists, Imports, ::testing::Values(
    Case{"import base64\na = base64.__all__\nprint(len(a), a[0], a[-1], 'MAXBINSIZE' in a, 'MAXLINESIZE' in a)\n",
         "20 b64encode a85decode False False\n"},
    Case{"import itertools\nprint(itertools.__all__)\n",
         "--- uncaught AttributeError: module 'itertools' has no attribute '__all__'"},
    Case{"import re\nprint(re.__all__[-4:])\n", "['PatternError', 'error', 'Pattern', 'Match']\n"},
    Case{"import collections\nprint(collections.__all__)\n", "['deque', 'namedtuple', 'defaultdict', 'Counter']\n"},
    Case{"from re import *\nprint(I, IGNORECASE, NOFLAG, DOTALL)\n", "2 2 0 16\n"},
    Case{"from math import *\nprint(pi, e)\n", "3.141592653589793 2.718281828459045\n"},
    Case{"from base64 import *\nprint(MAXBINSIZE)\n", "--- name MAXBINSIZE"},
    Case{"from base64 import MAXBINSIZE\nprint(MAXBINSIZE)\n", "57\n"},
    Case{"def f():\n    from math import pi, e\n    return pi + e\nprint(f() > 5.8)\n", "True\n"}));

// Names that never reach the host, the errors of submodules and from-imports, and the host's
// Import call for every other name.
INSTANTIATE_TEST_SUITE_P(Errors, Imports, ::testing::Values(
    Case{"import gc\n", "--- uncaught ModuleNotFoundError: No module named 'gc'"},
    Case{"import _stat\n", "--- uncaught ModuleNotFoundError: No module named '_stat'"},
    Case{"import os.sep\n", "--- uncaught ModuleNotFoundError: No module named 'os.sep'; 'os' is not a package"},
    Case{"import json.decoder\n",
         "--- uncaught ModuleNotFoundError: No module named 'json.decoder'; 'json' is not a package"},
    Case{"from math import nope\n",
         "--- uncaught ImportError: cannot import name 'nope' from 'math' (unknown location)"},
    Case{"from os.path import nope\n",
         "--- uncaught ImportError: cannot import name 'nope' from 'os.path' (unknown location)"},
    Case{"try:\n    import gc\nexcept ImportError as e:\n    print(e)\n", "No module named 'gc'\n"},
    Case{"import foo\n", "--- import foo /"},
    Case{"import foo.bar\n", "--- import foo /"},
    Case{"from foo import bar\n", "--- import foo /"}));

// functools.reduce through its frozen helper, against CPython 3.14's results and texts.
INSTANTIATE_TEST_SUITE_P(FunctoolsReduce, Imports, ::testing::Values(
    Case{"import functools\nprint(functools.reduce(lambda a, b: a + b, [1, 2, 3]),\n"
         "      functools.reduce(lambda a, b: a + b, [], 7),\n"
         "      functools.reduce(lambda a, b: a * b, [2, 3], initial=4), functools.reduce(None, [1]))\n",
         "6 7 24 1\n"},
    // A reducing function written in Python sees the items of a user iterator in order.
    Case{"from functools import reduce\nclass It:\n    def __init__(self):\n        self.items = ['b', 'c']\n"
         "    def __iter__(self):\n        return self\n    def __next__(self):\n"
         "        if not self.items:\n            raise StopIteration\n        return self.items.pop(0)\n"
         "print(reduce(lambda acc, x: acc + [x], It(), ['a']))\n",
         "['a', 'b', 'c']\n"},
    Case{"import functools\nfunctools.reduce(lambda a, b: a + b, [])\n",
         "--- uncaught TypeError: reduce() of empty iterable with no initial value"},
    Case{"import functools\nfunctools.reduce(lambda a, b: a + b, 5)\n",
         "--- uncaught TypeError: reduce() arg 2 must support iteration"},
    Case{"import functools\nfunctools.reduce(lambda a, b: a + b)\n",
         "--- uncaught TypeError: reduce() takes at least 2 positional arguments (1 given)"},
    Case{"import functools\nfunctools.reduce(lambda a, b: a + b, [1], 2, 3)\n",
         "--- uncaught TypeError: reduce() takes at most 3 arguments (4 given)"},
    Case{"import functools\nfunctools.reduce(lambda a, b: a + b, iterable=[1])\n",
         "--- uncaught TypeError: reduce() takes at least 2 positional arguments (1 given)"},
    Case{"import functools\nfunctools.reduce(lambda a, b: a // b, [1, 0])\n",
         "--- uncaught ZeroDivisionError: division by zero"},
    Case{"import functools\nfunctools.reduce(None, [1, 2])\n",
         "--- uncaught TypeError: 'NoneType' object is not callable"}));

// The constants of os.path, csv and annotationlib, as CPython 3.14 has them.
INSTANTIATE_TEST_SUITE_P(ModuleConstants, Imports, ::testing::Values(
    Case{"import os.path as p\nprint(p.curdir, p.pardir, p.extsep, p.sep, p.pathsep, p.defpath, p.altsep, p.devnull,\n"
         "      p.supports_unicode_filenames, 'devnull' in p.__all__)\n",
         ". .. . / : /bin:/usr/bin None /dev/null False True\n"},
    Case{"import csv\nprint(csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC, csv.QUOTE_NONE, csv.QUOTE_STRINGS,\n"
         "      csv.QUOTE_NOTNULL, csv.__version__, 'QUOTE_NOTNULL' in csv.__all__, 'Dialect' in csv.__all__)\n",
         "0 1 2 3 4 5 1.0 True True\n"},
    Case{"from csv import *\nprint(QUOTE_NONE, QUOTE_STRINGS)\n", "3 4\n"},
    Case{"import annotationlib\nF = annotationlib.Format\n"
         "print(F.VALUE, F.VALUE_WITH_FAKE_GLOBALS, F.FORWARDREF, F.STRING, F.__doc__, annotationlib.__all__[0])\n",
         "1 2 3 4 None Format\n"},
    Case{"from annotationlib import Format\nprint(Format.STRING + Format.VALUE)\n", "5\n"}));

}  // namespace imports_test
}  // namespace orvik
