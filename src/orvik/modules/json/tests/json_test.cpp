// The json module end to end inside the process: the programs of tests/data run through the
// whole road and must print what CPython 3.11 printed for them (json_cases.py: the texts, errors
// and positions; differential.py: random values and documents both ways, gen_differential.py);
// the deliberate differences from CPython are a table of their own; the limits (recursion,
// native stack, memory, time) and the error data are checked on the machine directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "orvik/modules/json/decoder.h"
#include "orvik/modules/json/encoder.h"
#include "orvik/runtime/resource.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/exception.h"
#include "orvik/types/list.h"
#include "orvik/types/str_value.h"

namespace orvik {
namespace json_test {

namespace fs = std::filesystem;

fs::path data_dir() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "src/orvik/modules/json/tests/data";
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first differing line of two texts, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
    std::istringstream g(got), w(want);
    std::string gl, wl;
    for (int line = 1;; ++line) {
        const bool gm = static_cast<bool>(std::getline(g, gl));
        const bool wm = static_cast<bool>(std::getline(w, wl));
        if (!gm && !wm) return "";
        if (!gm || !wm || gl != wl)
            return "line " + std::to_string(line) + ":\n  got:  " + (gm ? gl : "<end>") + "\n  want: " + (wm ? wl : "<end>");
    }
}

TEST(JsonPrograms, MatchCPython) {
    int programs = 0;
    for (const char* name : {"json_cases", "differential"}) {
        SCOPED_TRACE(name);
        const std::string source = read_file(data_dir() / (std::string(name) + ".py"));
        const std::string golden = read_file(data_dir() / (std::string(name) + ".golden"));
        ASSERT_FALSE(source.empty());
        ASSERT_FALSE(golden.empty());
        const testing::ProgramRun run = testing::run_program(source);
        EXPECT_FALSE(run.failure) << *run.failure;
        EXPECT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(first_difference(run.printed, golden), "");
        ++programs;
    }
    EXPECT_EQ(programs, 2);
}

constexpr std::string_view kShow = R"(import json


def show(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__ + ": " + str(e))


)";

// A named tuple is written as the tuple it is (texts from CPython 3.11).
TEST(JsonPrograms, NamedTuplesAreArrays) {
    const std::string source = std::string(kShow) +
                               "from collections import namedtuple\nP = namedtuple('P', 'x y')\n"
                               "show(lambda: json.dumps(P(1, [2, P(3, 4)])))\n"
                               "show(lambda: json.dumps({'p': P(1, 2)}, indent=1))\n"
                               "show(lambda: json.dumps(P('a', None), separators=(',', ':')))\n"
                               "p = P(1, 2)\np2 = P(p, p)\nshow(lambda: json.dumps(p2))\n";
    const testing::ProgramRun run = testing::run_program(source);
    EXPECT_FALSE(run.failure) << *run.failure;
    EXPECT_FALSE(run.uncaught) << *run.uncaught;
    EXPECT_EQ(run.printed, "'[1, [2, [3, 4]]]'\n'{\\n \"p\": [\\n  1,\\n  2\\n ]\\n}'\n'[\"a\",null]'\n'[[1, 2], [1, 2]]'\n");
}

// Where this interpreter deliberately differs from CPython 3.11: its reader's own error kinds,
// the 3.14 texts, the keywords it refuses, the filtering of keys before sorting, one write.
TEST(JsonPrograms, DeliberateDifferences) {
    struct Case {
        const char* code;
        const char* printed;
    };
    const Case cases[] = {
        {"show(lambda: json.loads('nul'))", "JSONDecodeError: Expecting value: line 1 column 4 (char 3)\n"},
        {"show(lambda: json.loads('nulx'))", "JSONDecodeError: expected ident: line 1 column 4 (char 3)\n"},
        {"show(lambda: json.loads('[tru]'))", "JSONDecodeError: expected ident: line 1 column 5 (char 4)\n"},
        {"show(lambda: json.loads('nan'))", "JSONDecodeError: expected ident: line 1 column 2 (char 1)\n"},
        {"show(lambda: json.loads('fals'))", "JSONDecodeError: Expecting value: line 1 column 5 (char 4)\n"},
        {"show(lambda: json.loads('['))", "JSONDecodeError: Expecting ',' delimiter: line 1 column 2 (char 1)\n"},
        {"show(lambda: json.loads('[1,]'))",
         "JSONDecodeError: Illegal trailing comma before end of array: line 1 column 3 (char 2)\n"},
        {"show(lambda: json.loads('[1 ,\\n ]'))",
         "JSONDecodeError: Illegal trailing comma before end of array: line 1 column 4 (char 3)\n"},
        {"show(lambda: json.loads('{\"a\":1,}'))",
         "JSONDecodeError: Illegal trailing comma before end of object: line 1 column 7 (char 6)\n"},
        {"show(lambda: json.loads('\"a\\x01\"'))",
         "JSONDecodeError: control character (\\u0000-\\u001F) found while parsing a string: line 1 column 3 (char "
         "2)\n"},
        {"show(lambda: json.loads('[\"\\\\ud800\"]'))",
         "JSONDecodeError: lone leading surrogate in hex escape: line 1 column 3 (char 2)\n"},
        {"show(lambda: json.loads('\"\\\\ud800\\\\u0041\"'))",
         "JSONDecodeError: lone leading surrogate in hex escape: line 1 column 2 (char 1)\n"},
        {"show(lambda: json.loads('\"\\\\udc00\"'))",
         "JSONDecodeError: invalid unicode code point: line 1 column 2 (char 1)\n"},
        {"show(lambda: json.loads('[' * 201 + ']' * 201))",
         "JSONDecodeError: recursion limit exceeded: line 1 column 201 (char 200)\n"},
        {"show(lambda: json.loads('{\"a\": ' * 201 + '1' + '}' * 201))",
         "JSONDecodeError: recursion limit exceeded: line 1 column 1201 (char 1200)\n"},
        {"show(lambda: json.loads('1', object_hook=dict))",
         "TypeError: JSONDecoder.__init__() got an unexpected keyword argument 'object_hook'\n"},
        {"show(lambda: json.loads('1', strict=False))",
         "TypeError: JSONDecoder.__init__() got an unexpected keyword argument 'strict'\n"},
        {"show(lambda: json.load(None, parse_int=int))",
         "TypeError: JSONDecoder.__init__() got an unexpected keyword argument 'parse_int'\n"},
        {"show(lambda: json.dumps(1, cls=None))",
         "TypeError: JSONEncoder.__init__() got an unexpected keyword argument 'cls'\n"},
        {"show(lambda: json.dumps(1, check_circular=False))",
         "TypeError: JSONEncoder.__init__() got an unexpected keyword argument 'check_circular'\n"},
        {"show(lambda: json.dumps([float('nan')], allow_nan=False))",
         "ValueError: Out of range float values are not JSON compliant: nan\n"},
        {"show(lambda: json.dumps({'k': -float('inf')}, allow_nan=False))",
         "ValueError: Out of range float values are not JSON compliant: -inf\n"},
        {"show(lambda: json.dumps({float('inf'): 1}, allow_nan=False))",
         "ValueError: Out of range float values are not JSON compliant: inf\n"},
        {"show(lambda: json.dumps([1], separators=(',', ':', ';')))",
         "ValueError: too many values to unpack (expected 2, got 3)\n"},
        {"show(lambda: json.dumps([1], separators='ab'))", "TypeError: cannot unpack non-iterable str object\n"},
        {"show(lambda: json.dumps({(1,): 1}, skipkeys=True, indent=2))", "'{}'\n"},
        {"show(lambda: json.dumps({(1, 2): 1, 'b': 2, 'a': 3}, skipkeys=True, sort_keys=True))",
         "'{\"a\": 3, \"b\": 2}'\n"},
        {"show(lambda: json.dumps({'b': 1, (1, 2): 2}, sort_keys=True))",
         "TypeError: keys must be str, int, float, bool or None, not tuple\n"},
        {"show(lambda: json.dumps([len], default=lambda o: o))", "RecursionError: maximum recursion depth exceeded\n"},
        {"class W:\n    def __init__(self):\n        self.calls = []\n    def write(self, s):\n        self.calls.append(s)\n"
         "w = W()\nshow(lambda: json.dump([1, [2, 3], {'a': 4}], w))\nprint(w.calls)",
         "None\n['[1, [2, 3], {\"a\": 4}]']\n"},
        {"class W:\n    def __init__(self):\n        self.calls = 0\n    def write(self, s):\n        self.calls += 1\n"
         "        raise OSError('full')\nw = W()\nshow(lambda: json.dump({'a': [1]}, w))\nprint(w.calls)",
         "OSError: full\n1\n"},
        {"class W:\n    def __init__(self):\n        self.calls = 0\n    def write(self, s):\n        self.calls += 1\n"
         "w = W()\nshow(lambda: json.dump([1, {1}], w))\nprint(w.calls)",
         "TypeError: Object of type set is not JSON serializable\n0\n"},
        {"show(lambda: json.loads(b'\"\\xed\\xa0\\x80\"'))",
         "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xed in position 1: invalid continuation byte\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const testing::ProgramRun run = testing::run_program(std::string(kShow) + c.code + "\n");
        EXPECT_FALSE(run.failure) << *run.failure;
        EXPECT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(run.printed, c.printed);
    }
}

// A program run with the heap's tracker set up first.
template <class Configure>
testing::ProgramRun run_limited(std::string_view source, Configure&& configure) {
    testing::ProgramRun run;
    Heap heap;
    const Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    std::expected<Code, std::string> code = testing::compile_source(source, interns, names);
    if (!code) {
        run.failure = code.error();
        return run;
    }
    configure(heap.tracker());
    {
        std::vector<Value> globals(names.size(), Value::undefined());
        VM vm(std::move(globals), *code, names, interns, heap);
        vm.print = types::PrintSink::collect(run.printed);
        FrameExit exit = run_dispatch_loop(vm);
        if (auto* returned = std::get_if<frame_exit::Returned>(&exit)) {
            heap.release(returned->value);
        } else if (auto* error = std::get_if<frame_exit::Error>(&exit)) {
            run.uncaught = error->error.is_internal() ? "internal: " + error->error.internal_message()
                                                      : testing::uncaught_text(error->error);
        } else {
            run.failure = "the run asked the host for something";
            release_frame_exit(std::move(exit), heap);
        }
        if (vm.depth != 0) run.failure = "depth counter left at " + std::to_string(vm.depth);
    }
    heap.release(empty_tuple);
    heap.collect_garbage();
    if (heap.live_count() != 0) run.failure = run.failure.value_or("") + " [heap objects leaked]";
    if (!heap.audit().empty()) run.failure = run.failure.value_or("") + " [heap audit failed]";
    return run;
}

// A recursive function that needs nearly the whole default limit: it only runs when the json
// calls before it gave back every level they took.
constexpr std::string_view kDeepCall = R"(
def deep(n):
    return 0 if n == 0 else deep(n - 1)
print(deep(980))
)";

TEST(JsonLimits, NestingStopsAtTheRecursionLimitOrTheNativeStack) {
    struct Case {
        const char* name;
        uint64_t limit;
        const char* code;
        const char* printed;
    };
    const Case cases[] = {
        {"2,000 nested lists under the default limit", 1000,
         "x = []\nfor i in range(2000):\n    x = [x]\nshow(lambda: len(json.dumps(x)))",
         "RecursionError: maximum recursion depth exceeded\n0\n"},
        {"990 nested lists fit", 1000, "x = []\nfor i in range(990):\n    x = [x]\nshow(lambda: len(json.dumps(x)))",
         "1982\n0\n"},
        {"nested dicts through default", 1000,
         "class N:\n    pass\nshow(lambda: json.dumps(N(), default=lambda o: {'n': N()}))",
         "RecursionError: maximum recursion depth exceeded\n0\n"},
        {"a limit the native stack cannot hold", 1000000,
         "x = []\nfor i in range(100000):\n    x = [x]\nshow(lambda: len(json.dumps(x)))\nx = {}\nfor i in "
         "range(100000):\n    x = {'a': x}\nshow(lambda: len(json.dumps(x)))",
         "RecursionError: maximum recursion depth exceeded\nRecursionError: maximum recursion depth exceeded\n0\n"},
        {"decoding under a low limit", 60, "show(lambda: json.loads('[' * 100 + ']' * 100))",
         "RecursionError: maximum recursion depth exceeded\n"},
        {"decoding below it", 60, "show(lambda: len(json.loads('[' * 40 + ']' * 40)))", "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = std::string(kShow) + c.code + "\n";
        if (c.limit == 1000 || c.limit == 1000000) source += kDeepCall;
        const testing::ProgramRun run =
            run_limited(source, [&](ResourceTracker& t) { t.limits.max_recursion_depth = c.limit; });
        EXPECT_FALSE(run.failure) << *run.failure;
        EXPECT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(run.printed, c.printed);
    }
}

uint64_t g_memory_in_use = 0;
uint64_t fake_meter() noexcept { return g_memory_in_use; }

TEST(JsonLimits, MemoryIsCheckedBeforeTheTextGrows) {
    struct Case {
        const char* name;
        uint64_t in_use;
        const char* code;
        const char* uncaught;
    };
    const Case cases[] = {
        {"an indent of 10**12 spaces", 0, "json.dumps([1], indent=10**12)", "MemoryError"},
        {"a text that passes the limit", 0, "json.dumps(['x' * 100000] * 30)", "MemoryError"},
        {"a document decoded under little room", 1u << 20, "json.loads('[' + '1,' * 1000 + '1]')", "MemoryError"},
        {"a small text fits", 0, "print(len(json.dumps(['x' * 1000] * 30)))", nullptr},
    };
    set_memory_meter(&fake_meter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_memory_in_use = c.in_use;
        const testing::ProgramRun run = run_limited(std::string("import json\n") + c.code + "\n",
                                                    [](ResourceTracker& t) { t.limits.max_memory = 1u << 20; });
        EXPECT_FALSE(run.failure) << *run.failure;
        if (c.uncaught) {
            ASSERT_TRUE(run.uncaught);
            EXPECT_EQ(run.uncaught->substr(0, run.uncaught->find(':')), c.uncaught);
        } else {
            EXPECT_FALSE(run.uncaught) << *run.uncaught;
        }
    }
    set_memory_meter(nullptr);
}

class JsonMachineTest : public testing::CallFixture {
protected:
    static uint64_t ticking_clock() {
        static uint64_t now = 0;
        return now += 1'000'000;  // a millisecond per reading
    }

    Value text(std::string s) {
        const Value v = str_value_from_string(std::move(s), heap);
        held.push_back(v);
        return v;
    }
};

TEST_F(JsonMachineTest, LongArraysAndObjectsCheckTheTime) {
    // Members repeating one key are a single entry: only the time check can stop them.
    std::string members = "{";
    for (int i = 0; i < 100000; ++i) members += i ? ",\"a\":1" : "\"a\":1";
    members += "}";
    std::string elements = "[";
    for (int i = 0; i < 100000; ++i) elements += i ? ",1" : "1";
    elements += "]";
    const std::pair<std::string, const char*> cases[] = {
        {members, "TimeoutError"}, {elements, "TimeoutError"}, {"[1, 2, 3]", nullptr}, {"{\"a\": 1}", nullptr}};
    for (const auto& [doc, want] : cases) {
        SCOPED_TRACE(doc.substr(0, 20));
        ResourceTracker& tracker = heap.tracker();
        tracker.limits.max_feed_duration = Duration::from_micros(50000);
        tracker.set_clock_source(&ticking_clock);
        tracker.feed_execution_time = Duration();
        tracker.start_clock();
        std::expected<Value, RunError> r = json_loads(*vm, text(doc), JsonDecodeHooks{});
        tracker.stop_clock();
        tracker.limits.max_feed_duration.reset();
        if (want) {
            ASSERT_FALSE(r);
            EXPECT_EQ(std::string(types::exc_type_name(r.error().exc_type())), want);
            EXPECT_FALSE(r.error().is_catchable());
        } else {
            ASSERT_TRUE(r) << error_text(r.error());
            heap.release(*r);
        }
        EXPECT_EQ(vm->depth, 0u);
    }
}

TEST_F(JsonMachineTest, DecodeErrorsKeepShortDocuments) {
    const std::string long_doc = "[" + std::string(70000, ' ') + "x]";
    const std::pair<std::string, bool> cases[] = {{"[1, x]", true}, {long_doc, false}};
    for (const auto& [doc, kept] : cases) {
        std::expected<Value, RunError> r = json_loads(*vm, text(doc), JsonDecodeHooks{});
        ASSERT_FALSE(r);
        const auto* data = r.error().raise().exc.data.get();
        ASSERT_NE(data, nullptr);
        const auto* json = std::get_if<types::JsonErrorData>(data);
        ASSERT_NE(json, nullptr);
        EXPECT_EQ(json->msg, "Expecting value");
        EXPECT_EQ(json->pos, doc.size() - 2);
        EXPECT_EQ(json->lineno, 1u);
        EXPECT_EQ(json->colno, doc.size() - 1);
        EXPECT_EQ(json->doc.has_value(), kept);
    }
}

TEST_F(JsonMachineTest, EqualMiddleLengthStringsOfALargeDocumentAreOneObject) {
    std::string doc = "[";
    for (int i = 0; i < 500; ++i) doc += i ? ", {\"a key of twenty bytes\": \"v\"}" : "{\"a key of twenty bytes\": \"v\"}";
    doc += ", \"a key of twenty bytes\"]";
    std::expected<Value, RunError> r = json_loads(*vm, text(doc), JsonDecodeHooks{});
    ASSERT_TRUE(r) << error_text(r.error());
    const List& list = r->entry()->data<List>();
    ASSERT_EQ(list.items.size(), 501u);
    const Value last = list.items.back();
    ASSERT_TRUE(last.is_ref());
    const Dict& first = list.items.front().entry()->data<Dict>();
    EXPECT_EQ(first.table.entries.front().key.entry(), last.entry());
    // A small document shares nothing.
    std::expected<Value, RunError> small = json_loads(*vm, text("[\"a key of twenty bytes\", \"a key of twenty bytes\"]"), JsonDecodeHooks{});
    ASSERT_TRUE(small);
    const List& pair = small->entry()->data<List>();
    EXPECT_NE(pair.items[0].entry(), pair.items[1].entry());
    heap.release(*small);
    heap.release(*r);
}

TEST(JsonText, FloatsAndStringsAgainstCPython) {
    // Texts CPython 3.11 gives for repr() and json.dumps() of the same values.
    const std::pair<double, const char*> floats[] = {
        {1e16, "1e+16"}, {1e15, "1000000000000000.0"}, {-0.0, "-0.0"}, {0.0, "0.0"}, {1e-5, "1e-05"},
        {1e-4, "0.0001"}, {1.5e-7, "1.5e-07"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123.456, "123.456"}, {9999999999999998.0, "9999999999999998.0"}, {0.1 + 0.2, "0.30000000000000004"},
        {-1.5e300, "-1.5e+300"}, {2.5e-5, "2.5e-05"}, {1e100, "1e+100"}};
    for (const auto& [x, want] : floats) {
        std::string out;
        write_json_float(out, x);
        EXPECT_EQ(out, want);
    }
    const std::tuple<std::string, bool, const char*> strings[] = {
        {"", true, "\"\""},
        {"plain text of more than sixteen bytes", true, "\"plain text of more than sixteen bytes\""},
        {"0123456789abcde\"0123456789abcde\\", true, "\"0123456789abcde\\\"0123456789abcde\\\\\""},
        {"\x7f\xc3\xa9\xf0\x9f\x98\x80 after a run of ascii", true,
         "\"\\u007f\\u00e9\\ud83d\\ude00 after a run of ascii\""},
        {"\x7f\xc3\xa9\xf0\x9f\x98\x80 after a run of ascii", false, "\"\x7f\xc3\xa9\xf0\x9f\x98\x80 after a run of ascii\""},
        {std::string("sixteen bytes..\x1f\x00", 17), false, "\"sixteen bytes..\\u001f\\u0000\""},
    };
    for (const auto& [text, ascii, want] : strings) {
        std::string out;
        write_json_string(out, text, ascii);
        EXPECT_EQ(out, want);
    }
}

}  // namespace json_test
}  // namespace orvik
