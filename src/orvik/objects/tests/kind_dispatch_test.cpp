// The operations every kind answers, called one by one on a receiver of each kind with arguments
// that hold heap objects: a call that fails must leave the heap's live-object count as it found
// it (every owned argument released on the error path), and the texts this system words on
// purpose differently from CPython are checked here rather than in the differential corpus.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/dispatch.h"
#include "orvik/objects/getattr.h"
#include "orvik/objects/items.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

// One receiver of every kind a program can make without the host (files and host objects need
// it), the last expression of the program.
constexpr std::string_view kReceivers = R"(import collections, csv, datetime, decimal, functools, hashlib, itertools, math, random, re
from pathlib import Path
Point = collections.namedtuple('Point', 'x y')
class C:
    def m(self):
        pass
def f():
    pass
def g(a=1):
    pass
def outer():
    x = 1
    def inner():
        return x
    return inner
@functools.lru_cache(maxsize=None)
def cached(n):
    return n
d = {'a': 1}
['abc', 'abcdefghijklmnopqrstuvwxyz', b'ab', 1, 2 ** 100, None, ..., NotImplemented, True, 1.5, print, int,
 math.floor, f, g, outer(), C().m, [1], collections.deque([1]), (1, 2), Point(1, 2), Point, {'a': 1},
 collections.defaultdict(list), collections.Counter('ab'), d.keys(), d.items(), d.values(), {1},
 frozenset({1}), range(3), slice(1, 2), C, C(), iter([1]), iter(collections.deque([1])), iter((1,)),
 iter('abc'), iter('\u00e9'), iter(b'a'), iter(range(3)), iter(d), iter(d.items()), iter(d.values()),
 iter({1}), iter(f, 1), map(abs, [1]), filter(None, [1]), 1j, math, Path('a/b'), re.compile('a'),
 re.match('a', 'a'), datetime.date(2020, 1, 2), datetime.datetime(2020, 1, 2, 3, 4), datetime.timedelta(1),
 datetime.timezone(datetime.timedelta(hours=1)), datetime.time(1, 2), itertools.count(), itertools.chain([1]), functools.partial(f),
 list[int], int | str, random.Random(1), cached, hashlib.sha256(), hashlib.shake_128(), csv.reader(['a,b']),
 decimal.Decimal('1.5'), decimal.Context(), decimal.Context().flags, decimal.localcontext()]
)";

// Whether `outcome` is an error, releasing whatever else it holds.
template <class Outcome>
bool failed(VM& vm, Outcome&& outcome) {
    if (!outcome) return true;
    if constexpr (std::is_same_v<std::decay_t<Outcome>, CallOutcome>) {
        if (auto* v = std::get_if<Value>(&*outcome)) vm.heap.release(*v);
    } else if constexpr (std::is_same_v<std::decay_t<Outcome>, std::expected<Value, RunError>>) {
        vm.heap.release(*outcome);
    }
    return false;
}

TEST(KindDispatch, FailingOperationsReleaseTheirArguments) {
    int checked = 0;
    const testing::ProgramRun run = testing::run_program(kReceivers, [&](VM& vm, Value receivers) {
        Heap& heap = vm.heap;
        ASSERT_TRUE(receivers.is_ref() && receivers.entry()->kind() == HeapKind::List);
        const std::vector<Value> items = receivers.entry()->data<List>().items;
        const auto fresh = [&] { return heap.allocate_value(List{}); };
        const StringId missing = vm.interns.intern("no_such_name");
        for (size_t i = 0; i < items.size(); ++i) {
            const Value r = items[i];
            const auto probe = [&](std::string_view operation, auto&& call) {
                const uint64_t before = heap.live_count();
                if (failed(vm, call())) {
                    ++checked;
                    EXPECT_EQ(heap.live_count(), before) << "receiver " << i << " (" << value_type_name(vm, r)
                                                         << "): " << operation;
                }
            };
            probe("method call", [&] { return py_call_attr(vm, r, StrKey::interned(missing), ArgValues::one(fresh())); });
            probe("method call with an owned name", [&] {
                return py_call_attr(vm, r, StrKey::owned("count"), ArgValues::make({fresh(), fresh(), fresh()}, {}));
            });
            probe("item assignment", [&] { return py_setitem(vm, r, fresh(), fresh()); });
            probe("attribute assignment", [&] { return py_setattr(vm, r, missing, fresh()); });
            probe("subscription", [&] {
                HeapGuard<Value> key(fresh(), heap);
                return py_getitem(vm, r, key.get());
            });
            if (!value_is_callable(vm, r))
                probe("call", [&] { return call_value(vm, r, ArgValues::two(fresh(), fresh())); });
            probe("iteration", [&] { return py_iter(vm, r); });
        }
    });
    EXPECT_FALSE(run.failure) << run.failure.value_or("");
    EXPECT_FALSE(run.uncaught) << run.uncaught.value_or("");
    EXPECT_GT(checked, 400);
}

// Answers the object model gives on purpose where CPython's differ (bound methods are functions,
// a class or a named-tuple class cannot be subscribed, types without a constructor refuse the
// call, bool has only four of int's methods, range has no methods), and the calls of generic aliases.
TEST(KindDispatch, OwnAnswers) {
    constexpr std::string_view kPrelude = R"(import collections, typing
Point = collections.namedtuple('Point', 'x y')
class C:
    def m(self):
        pass
)";
    struct Case {
        std::string_view expression;
        std::string_view printed;
    };
    const Case cases[] = {
        {"C().m[0]", "!TypeError: 'function' object is not subscriptable"},
        {"iter(C().m)", "!TypeError: 'function' object is not iterable"},
        {"C().m.foo()", "!AttributeError: 'function' object has no attribute 'foo'"},
        {"Point[int]", "!TypeError: type 'Point' is not subscriptable"},
        {"C[int]", "!TypeError: type 'C' is not subscriptable"},
        {"Point.foo()", "!AttributeError: type object 'Point' has no attribute 'foo'"},
        {"type(None)()", "!TypeError: cannot create 'NoneType' instances"},
        {"object()", "!TypeError: cannot create 'object' instances"},
        {"type(iter([]))()", "!TypeError: cannot create 'list_iterator' instances"},
        {"type({}.keys())()", "!TypeError: cannot create 'dict_keys' instances"},
        {"dict.keys({})", "!AttributeError: type object 'dict' has no attribute 'keys'"},
        {"range(3).count(1)", "!AttributeError: 'range' object has no attribute 'count'"},
        {"range(0, 10, 3).index(9)", "!AttributeError: 'range' object has no attribute 'index'"},
        {"range(3).start + range(3).stop + range(3).step", "4"},
        {"collections.Counter.foo()", "!AttributeError: type object 'Counter' has no attribute 'foo'"},
        {"list[int]()", "[]"},
        {"list[int]('ab')", "['a', 'b']"},
        {"typing.Annotated[int, 'x']('5')", "5"},
        {"typing.List[int]()", "!TypeError: Type List cannot be instantiated; use list() instead"},
        {"typing.Callable[[], int]()",
         "!TypeError: Can't instantiate abstract class Callable without an implementation for abstract method "
         "'__call__'"},
        {"typing.Mapping[str, int]()",
         "!TypeError: Can't instantiate abstract class Mapping without an implementation for abstract methods "
         "'__getitem__', '__iter__', '__len__'"},
        {"typing.Literal[1]()", "!TypeError: Cannot instantiate typing.Literal"},
        {"list[int].fromkeys", "!AttributeError: type object 'list' has no attribute 'fromkeys'"},
        {"dict[str, int].fromkeys('ab')", "{'a': None, 'b': None}"},
        {"Point(1, 2)()", "!TypeError: 'Point' object is not callable"},
        {"True.to_bytes(1, 'big')", "!AttributeError: 'bool' object has no attribute 'to_bytes'"},
        {"next(Point(1, 2))", "!TypeError: 'Point' object is not an iterator"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        std::string source(kPrelude);
        source += "try:\n    print(repr(" + std::string(c.expression) + "))\n";
        source += "except Exception as e:\n    print('!' + type(e).__name__ + ': ' + str(e))\n";
        const testing::ProgramRun run = testing::run_program(source);
        const std::string expected = std::string(c.printed) + "\n";
        if (run.failure || run.uncaught || run.printed != expected) {
            ++failures;
            ADD_FAILURE() << c.expression << "\n  expected " << c.printed << "\n  printed  " << run.printed
                          << (run.failure ? "\n  failure " + *run.failure : "")
                          << (run.uncaught ? "\n  uncaught " + *run.uncaught : "");
        }
    }
    EXPECT_EQ(failures, 0);
}

// The with statement over the interpreter's own context managers (decimal.localcontext), and the
// TypeError of values that are none: data/kind_with.py must print what CPython printed.
TEST(KindDispatch, NativeContextManagers) {
    const auto text = [](std::string_view name) {
        std::string joined;
        for (const std::string& line : testing::data_lines(name)) joined += line + "\n";
        return joined;
    };
    const std::string source = text("objects/tests/data/kind_with.py");
    const std::string golden = text("objects/tests/data/kind_with.golden");
    const testing::ProgramRun run =
        testing::run_program(source);
    EXPECT_FALSE(run.failure) << run.failure.value_or("");
    EXPECT_FALSE(run.uncaught) << run.uncaught.value_or("");
    EXPECT_EQ(run.printed, golden);
}

}  // namespace
}  // namespace orvik
