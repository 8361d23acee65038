// The repr writers and str(): values rebuilt from the CPython goldens of data/repr_values.txt, the
// re-entry placeholders, the depth and timeout marks, the limited writers, and the fixed forms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "orvik/heap/heap_data.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/repr/repr.h"
#include "orvik/strings/py_str.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/str.h"
#include "ucd/ucd.h"

namespace orvik::testing {
namespace {

class ReprTest : public CallFixture {
protected:
    // Builds the value of the golden encoding at `pos` (advanced past it).
    Value build(std::string_view text, size_t& pos) {
        const char c = text[pos++];
        auto until_semicolon = [&] {
            size_t end = text.find(';', pos);
            std::string_view body = text.substr(pos, end - pos);
            pos = end + 1;
            return body;
        };
        switch (c) {
            case 'N': return Value::none();
            case 'T': return Value::boolean(true);
            case 'F': return Value::boolean(false);
            case 'E': return Value::ellipsis();
            case 'i': {
                std::string digits(until_semicolon());
                types::BigInt big = types::BigInt::from_decimal(digits.c_str());
                if (digits.size() < 19) return Value::integer(std::stoll(digits));
                if (digits == "9223372036854775807") return Value::integer(INT64_MAX);
                if (digits == "-9223372036854775808") return Value::integer(INT64_MIN);
                return heap.allocate_value(LongInt{std::move(big)});
            }
            case 'f': {
                uint64_t bits = std::stoull(std::string(until_semicolon()), nullptr, 16);
                return Value::floating(std::bit_cast<double>(bits));
            }
            case 's': return str_value_from_slice(unhex(until_semicolon()), heap);
            case 'b': return heap.allocate_value(Bytes{unhex(until_semicolon()), 0});
            case '[': {
                List list;
                while (text[pos] != ']') list.extend_values({build(text, pos)});
                ++pos;
                return heap.allocate_value(std::move(list));
            }
            case '(': {
                std::vector<Value> items;
                while (text[pos] != ')') items.push_back(build(text, pos));
                ++pos;
                if (items.empty()) return clone_value(Value::ref(&heap.get_entry(kEmptyTupleId)), heap);
                return tuple(items);
            }
            case '{': {
                Dict d;
                while (text[pos] != '}') {
                    Value k = build(text, pos);
                    Value v = build(text, pos);
                    d.table.append_new(k, v, d.table.entries.size() + 1);
                    d.contains_refs |= k.is_ref() || v.is_ref();
                }
                ++pos;
                return heap.allocate_value(std::move(d));
            }
            case '<': {
                Set s;
                while (text[pos] != '>') {
                    Value v = build(text, pos);
                    s.table.push_new(SetEntry{v, s.table.entries.size() + 1});
                }
                ++pos;
                return heap.allocate_value(std::move(s));
            }
        }
        ADD_FAILURE() << "bad encoding at " << pos << ": " << text;
        return Value::none();
    }

    Value keep(Value v) {
        held.push_back(v);
        return v;
    }

    std::string repr_of(Value v) {
        std::expected<std::string, RunError> r = py_repr_text(*vm, v);
        if (!r) return "error: " + error_text(r.error());
        return *r;
    }

    std::string str_of(Value v) {
        std::expected<Value, RunError> r = py_str(*vm, v);
        if (!r) return "error: " + error_text(r.error());
        std::string text(*str_value_text(*r, heap, interns));
        heap.release(*r);
        return text;
    }

    Value list_of(std::vector<Value> items) {
        List l;
        l.extend_values(std::move(items));
        return heap.allocate_value(std::move(l));
    }

    List& list_data(Value v) { return v.entry()->data<List>(); }
};

TEST_F(ReprTest, ValuesAgreeWithCPython) {
    size_t checked = 0;
    for (const std::string& line : data_lines("repr/tests/data/repr_values.txt")) {
        std::vector<std::string_view> cols = split_tabs(line);
        ASSERT_EQ(cols.size(), 3u) << line;
        size_t pos = 0;
        Value v = build(cols[0], pos);
        EXPECT_EQ(repr_of(v), unhex(cols[1])) << cols[0];
        EXPECT_EQ(str_of(v), unhex(cols[2])) << cols[0];
        heap.release(v);
        ++checked;
    }
    EXPECT_GT(checked, 400u);
    EXPECT_EQ(vm->data_depth, 0u);
}

TEST_F(ReprTest, EveryCodePointAndByteAgreesWithCPython) {
    // CPython's reprs in runs of one category and one shape; a code point whose category differs
    // between CPython's Unicode version and ours is passed over (counted).
    static constexpr std::string_view kCategories[] = {"Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd",
                                                       "Nl", "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm",
                                                       "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"};
    uint64_t checked = 0, passed_over = 0, bytes_checked = 0, mismatches = 0;
    for (const std::string& line : data_lines("repr/tests/data/str_repr_sweep.txt")) {
        std::istringstream in(line);
        std::string a, b, cat, first, last;
        in >> a >> b >> cat >> first;
        if (a == "byte") {
            const std::string byte(1, static_cast<char>(std::stoi(b, nullptr, 16)));
            EXPECT_EQ(repr_of(keep(heap.allocate_value(Bytes{byte, 0}))), unhex(cat)) << b;
            ++bytes_checked;
            continue;
        }
        in >> last;
        const uint32_t start = static_cast<uint32_t>(std::stoul(a, nullptr, 16));
        const uint32_t end = static_cast<uint32_t>(std::stoul(b, nullptr, 16));
        const std::string start_text = unhex(first), end_text = unhex(last);
        std::string start_ch;
        ucd::append_utf8(start_ch, start);
        const bool printable = start_text == "'" + start_ch + "'";
        for (uint32_t cp = start; cp <= end; ++cp) {
            if (kCategories[static_cast<size_t>(ucd::unicode_16().general_category(cp))] != cat) {
                ++passed_over;
                continue;
            }
            std::string ch;
            ucd::append_utf8(ch, cp);
            std::string expected;
            if (cp == start) {
                expected = start_text;
            } else if (cp == end) {
                expected = end_text;
            } else if (printable) {
                expected = "'" + ch + "'";  // printable: the character itself
            } else {
                // The escape of the run's first code point, with this one's digits.
                const size_t digits = start_text.size() - 4;
                expected = start_text.substr(0, 3) + fmt::format("{:0{}x}", cp, digits) + "'";
            }
            Value v = str_value_from_slice(ch, heap);
            const std::string shown = repr_of(v);
            heap.release(v);
            if (shown != expected && ++mismatches <= 20)
                ADD_FAILURE() << fmt::format("U+{:04X}: {} (CPython {})", cp, shown, expected);
            ++checked;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(bytes_checked, 256u);
    EXPECT_GT(checked, 1'000'000u);
    // The assignments of Unicode 15.0 to 16.0, which CPython 3.11's tables do not know.
    EXPECT_LT(passed_over, 12'000u);
}

TEST_F(ReprTest, ObjectsMetAgainOnTheirPathArePlaceholders) {
    // l = [1]; l.append(l)
    Value l = keep(list_of({Value::integer(1)}));
    list_data(l).extend_values({clone_value(l, heap)});
    EXPECT_EQ(repr_of(l), "[1, [...]]");
    EXPECT_EQ(str_of(l), "[1, [...]]");

    // d = {}; d['a'] = d
    Dict d;
    Value dv = keep(heap.allocate_value(std::move(d)));
    Dict& dd = dv.entry()->data<Dict>();
    dd.table.append_new(str("a"), clone_value(dv, heap), 1);
    dd.contains_refs = true;
    EXPECT_EQ(repr_of(dv), "{'a': {...}}");

    // inner = []; t = (inner,); inner.append(t)
    Value inner = keep(list_of({}));
    Value t = keep(tuple({clone_value(inner, heap)}));
    list_data(inner).extend_values({clone_value(t, heap)});
    EXPECT_EQ(repr_of(t), "([(...)],)");

    // The same object side by side is written in full both times.
    Value e = list_of({});
    Value twice = keep(list_of({e, clone_value(e, heap)}));
    EXPECT_EQ(repr_of(twice), "[[], []]");

    // Break the cycles so the fixture's leak check holds.
    heap.release(list_data(l).items.back());
    list_data(l).items.pop_back();
    Value back = dd.table.entries[0].value;
    dd.table.entries[0].value = Value::none();
    heap.release(back);
    heap.release(list_data(inner).items.back());
    list_data(inner).items.pop_back();
    EXPECT_EQ(vm->data_depth, 0u);
}

TEST_F(ReprTest, DepthLimitWritesEachKindsMark) {
    // Under a limit of two, the container at the third level stands as its kind's mark and the
    // repr goes on; dict views, which have no mark, raise RecursionError.
    heap.tracker().recursion_limit_override = 2;
    auto one = [&] { return list_of({Value::integer(1)}); };
    auto dict_of = [&](Value v, bool counter = false) {
        Dict d;
        if (counter) d.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::Counter, Value::none()});
        d.table.append_new(str("k"), v, 1);
        d.contains_refs = true;
        return heap.allocate_value(std::move(d));
    };
    auto deque_of = [&](Value v) {
        Deque dq;
        dq.buffer = {v};
        dq.len = 1;
        dq.maxlen = 3;
        dq.contains_refs = true;
        return heap.allocate_value(std::move(dq));
    };
    auto set_of = [&](Value v, bool frozen = false) {
        SetStorage t;
        t.push_new(SetEntry{v, 7});
        if (frozen) {
            FrozenSet f;
            f.table = std::move(t);
            return heap.allocate_value(std::move(f));
        }
        Set st;
        st.table = std::move(t);
        return heap.allocate_value(std::move(st));
    };
    auto view_of = [&](Value d) {
        DictKeysView v;
        v.source = d.heap_id();
        return heap.allocate_value(std::move(v));
    };
    struct Case {
        const char* name;
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {"list", keep(list_of({list_of({one()})})), "[[...]]"},
        {"tuple", keep(tuple({list_of({one()})})), "([...],)"},
        {"dict", keep(list_of({list_of({dict_of(Value::integer(1))})})), "[[{...}]]"},
        {"counter", keep(list_of({list_of({dict_of(Value::integer(1), true)})})), "[[Counter({...})]]"},
        {"deque", keep(list_of({list_of({deque_of(one())})})), "[[deque(..., maxlen=3)]]"},
        {"deque inside", keep(deque_of(list_of({one()}))), "deque([[...]], maxlen=3)"},
        {"set", keep(list_of({list_of({set_of(Value::integer(1))})})), "[[{...}]]"},
        {"frozenset", keep(list_of({tuple({set_of(Value::integer(1), true)})})), "[({...},)]"},
        {"set of a tuple", keep(set_of(tuple({tuple({Value::integer(1)})}))), "{(...,)}"},
        {"list in a dict", keep(list_of({dict_of(list_of({}))})), "[{'k': ...}]"},
        {"named tuple",
         keep(list_of({list_of({heap.allocate_value(NamedTuple::make(RcStr("P"), ids({"x"}), {Value::integer(1)}))})})),
         "[[...]]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repr_of(c.value), c.text) << c.name;
        EXPECT_EQ(str_of(c.value), c.text) << c.name;
        EXPECT_EQ(vm->data_depth, 0u) << c.name;
    }
    // Empty dicts and sets have no members to guard.
    Value empty_inside = keep(list_of({list_of({heap.allocate_value(Dict{}), heap.allocate_value(FrozenSet{})})}));
    EXPECT_EQ(repr_of(empty_inside), "[[{}, frozenset()]]");
    // Aliases and unions write their mark; a ForwardRef, which has none, raises like a view.
    auto alias_of = [&](Value arg) {
        GenericAlias a;
        a.origin = builtin_type_value(Type::List);
        a.args = tuple({arg});
        return heap.allocate_value(std::move(a));
    };
    auto union_of = [&](Value arg) {
        Union u;
        u.args = tuple({arg, builtin_type_value(Type::NoneType)});
        return heap.allocate_value(std::move(u));
    };
    auto forward_ref = [&] {
        ForwardRef f;
        f.arg = RcStr("X");
        f.owner_derived = true;
        return heap.allocate_value(std::move(f));
    };
    const Case typing_cases[] = {
        {"alias", keep(list_of({alias_of(builtin_type_value(Type::Int))})), "[list[int]]"},
        {"alias at the limit", keep(list_of({list_of({alias_of(builtin_type_value(Type::Int))})})), "[[...]]"},
        {"union at the limit", keep(list_of({list_of({union_of(builtin_type_value(Type::Int))})})), "[[...]]"},
        {"union in an alias", keep(alias_of(union_of(builtin_type_value(Type::Str)))), "list[str | None]"},
        {"forward ref", keep(list_of({forward_ref()})), "[ForwardRef('X')]"},
        {"forward ref at the limit", keep(list_of({list_of({forward_ref()})})),
         "error: RecursionError: maximum recursion depth exceeded"},
    };
    for (const Case& c : typing_cases) {
        EXPECT_EQ(repr_of(c.value), c.text) << c.name;
        EXPECT_EQ(vm->data_depth, 0u) << c.name;
    }
    // A dict view at the limit: RecursionError, and the depth is restored.
    Value d = keep(dict_of(Value::integer(1)));
    Value deep_view = keep(list_of({list_of({view_of(clone_value(d, heap))})}));
    EXPECT_EQ(repr_of(deep_view), "error: RecursionError: maximum recursion depth exceeded");
    EXPECT_EQ(vm->data_depth, 0u);
    Value shallow_view = keep(view_of(clone_value(d, heap)));
    EXPECT_EQ(repr_of(shallow_view), "dict_keys(['k'])");
    heap.tracker().recursion_limit_override.reset();
}

TEST_F(ReprTest, PassedTimeLimitCutsTheListings) {
    // Before every 64th member the writers look at the clock; once the time is up, lists, dicts,
    // Counters and partials show 63 members and the mark, sets 64; a dict view fails.
    testing::ManualClock clock(heap.tracker());
    heap.tracker().limits.max_turn_duration = Duration::from_nanos(1000);
    heap.tracker().start_clock();
    testing::ManualClock::now += 5000;
    auto ints = [&](int n) {
        std::vector<Value> out;
        for (int i = 0; i < n; ++i) out.push_back(Value::integer(i));
        return out;
    };
    auto first = [](int n, const char* sep) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (i ? sep : "") + std::to_string(i);
        return s;
    };
    Value list = keep(list_of(ints(200)));
    EXPECT_EQ(repr_of(list), "[" + first(63, ", ") + ", ...[timeout]]");
    Value tup = keep(tuple(ints(200)));
    EXPECT_EQ(repr_of(tup), "(" + first(63, ", ") + ", ...[timeout])");

    Dict c;
    c.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::Counter, Value::none()});
    Dict plain;
    Set set;
    std::string counter_text, dict_text;
    for (int i = 0; i < 100; ++i) {
        c.table.append_new(Value::integer(i), Value::integer(100 - i), static_cast<uint64_t>(i));
        plain.table.append_new(Value::integer(i), Value::integer(i), static_cast<uint64_t>(i));
        set.table.push_new(SetEntry{Value::integer(i), static_cast<uint64_t>(i)});
        if (i < 63) {
            counter_text += fmt::format("{}{}: {}", i ? ", " : "", i, 100 - i);
            dict_text += fmt::format("{}{}: {}", i ? ", " : "", i, i);
        }
    }
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(c)))), "Counter({" + counter_text + ", ...[timeout]})");
    Value d = keep(heap.allocate_value(std::move(plain)));
    EXPECT_EQ(repr_of(d), "{" + dict_text + ", ...[timeout]}");
    // A set copies its items first, checking the time before the 64th copy: past the limit
    // already, the copy fails.
    std::expected<std::string, RunError> copied = py_repr_text(*vm, keep(heap.allocate_value(std::move(set))));
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().exc_type(), ExcType::TimeoutError);

    Partial p;
    p.func = builtin_function_value(Builtins::Len);
    p.args = ints(200);
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(p)))),
              "functools.partial(<built-in function len>, " + first(63, ", ") + ", ...[timeout])");

    DictValuesView view;
    view.source = clone_value(d, heap).heap_id();
    std::expected<std::string, RunError> viewed = py_repr_text(*vm, keep(heap.allocate_value(std::move(view))));
    ASSERT_FALSE(viewed);
    EXPECT_EQ(viewed.error().exc_type(), ExcType::TimeoutError);
    EXPECT_FALSE(viewed.error().is_catchable());
    EXPECT_EQ(vm->data_depth, 0u);
    heap.tracker().stop_clock();
}

TEST_F(ReprTest, FlavouredDictsDequesAndNamedTuples) {
    // Counter('abracadabra'): counts descending, ties in insertion order.
    Dict c;
    c.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::Counter, Value::none()});
    const std::pair<char, int> counts[] = {{'a', 5}, {'b', 2}, {'r', 2}, {'c', 1}, {'d', 1}};
    for (auto [ch, n] : counts) c.table.append_new(str(std::string(1, ch)), Value::integer(n), ch);
    Value counter = keep(heap.allocate_value(std::move(c)));
    EXPECT_EQ(repr_of(counter), "Counter({'a': 5, 'b': 2, 'r': 2, 'c': 1, 'd': 1})");

    Dict mixed;
    mixed.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::Counter, Value::none()});
    mixed.table.append_new(str("a"), str("x"), 1);
    mixed.table.append_new(str("b"), Value::integer(1), 2);
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(mixed)))), "Counter({'a': 'x', 'b': 1})");

    Dict empty_counter;
    empty_counter.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::Counter, Value::none()});
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(empty_counter)))), "Counter()");

    Dict dd;
    dd.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::DefaultFactory, builtin_type_value(Type::List)});
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(dd)))), "defaultdict(<class 'list'>, {})");
    Dict dd_none;
    dd_none.flavour = std::make_unique<DictFlavour>(DictFlavour{DictFlavour::Kind::DefaultFactory, Value::none()});
    dd_none.table.append_new(Value::integer(0), Value::integer(1), 0);
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(dd_none)))), "defaultdict(None, {0: 1})");

    struct DequeCase {
        std::vector<int> items;
        uint64_t head;
        std::optional<uint64_t> maxlen;
        const char* text;
    };
    const DequeCase deques[] = {
        {{}, 0, std::nullopt, "deque([])"},
        {{}, 0, 5, "deque([], maxlen=5)"},
        {{3, 1, 2}, 1, std::nullopt, "deque([1, 2, 3])"},  // the ring wraps
        {{1, 2}, 0, 2, "deque([1, 2], maxlen=2)"},
    };
    for (const DequeCase& c : deques) {
        Deque dq;
        for (int i : c.items) dq.buffer.push_back(Value::integer(i));
        dq.head = c.head;
        dq.len = c.items.size();
        dq.maxlen = c.maxlen;
        EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(dq)))), c.text);
    }

    Value point = keep(heap.allocate_value(NamedTuple::make(RcStr("Point"), ids({"x", "y"}), {Value::integer(1), Value::integer(2)})));
    EXPECT_EQ(repr_of(point), "Point(x=1, y=2)");
    Value empty_point = keep(heap.allocate_value(NamedTuple::make(RcStr("Point"), {}, {})));
    EXPECT_EQ(repr_of(empty_point), "Point()");
}

TEST_F(ReprTest, FixedForms) {
    struct Case {
        Value value;
        const char* text;
    };
    Exception bad;
    bad.exc.exc_type = ExcType::ValueError;
    bad.exc.arg = "bad";
    Exception quote;
    quote.exc.exc_type = ExcType::KeyError;
    // A KeyError's message is its key's repr: this one's key is the text it's.
    quote.exc.arg = "\"it's\"";
    Exception bare;
    bare.exc.exc_type = ExcType::KeyError;
    const Case cases[] = {
        {keep(heap.allocate_value(Slice{1, std::nullopt, -2})), "slice(1, None, -2)"},
        {keep(heap.allocate_value(Slice{})), "slice(None, None, None)"},
        {keep(heap.allocate_value(Range{0, 5, 1})), "range(0, 5)"},
        {keep(heap.allocate_value(Range{1, -9, -3})), "range(1, -9, -3)"},
        {keep(heap.allocate_value(std::move(bad))), "ValueError('bad')"},
        {keep(heap.allocate_value(std::move(quote))), "KeyError(\"it's\")"},
        {keep(heap.allocate_value(std::move(bare))), "KeyError()"},
        {keep(heap.allocate_value(Complex{1.0, -2.5})), "(1-2.5j)"},
        {keep(heap.allocate_value(Complex{0.0, 1.0})), "1j"},
        {builtin_function_value(Builtins::Len), "<built-in function len>"},
        {builtin_type_value(Type::Int), "<class 'int'>"},
        {Value::undefined(), "Undefined"},
        {Value::not_implemented(), "NotImplemented"},
        {Value::marker(sid(StaticStrings::Stdout)), "<stdout>"},
        {keep(heap.allocate_value(BoundMethod{})), "<bound method>"},
        {keep(heap.allocate_value(ExtFunction{RcStr("fetch")})), "<function 'fetch' external>"},
    };
    for (const Case& c : cases) EXPECT_EQ(repr_of(c.value), c.text);

    // str() of exceptions is their message as raised (a missing key's KeyError carries the key's
    // repr already).
    EXPECT_EQ(str_of(cases[4].value), "bad");
    EXPECT_EQ(str_of(cases[5].value), "\"it's\"");
    EXPECT_EQ(str_of(cases[6].value), "");
}

// A clock past a 1000 ns limit from its third reading on.
struct LateClock {
    static inline uint64_t reads = 0;
    static uint64_t read() { return 1'000'000'000 + (++reads > 2 ? 5000 : 0); }
};

TEST_F(ReprTest, SetListingChecksTheTimeAfterItsCopy) {
    // The limit passes between the copy's check (the clock's second reading, after the start) and
    // the listing's: the listing ends after the 64th item.
    LateClock::reads = 0;
    heap.tracker().set_clock_source(LateClock::read);
    heap.tracker().limits.max_turn_duration = Duration::from_nanos(1000);
    heap.tracker().start_clock();
    Set set;
    std::string listed;
    for (int i = 0; i < 100; ++i) {
        set.table.push_new(SetEntry{Value::integer(i), static_cast<uint64_t>(i)});
        if (i < 64) listed += (i ? ", " : "") + std::to_string(i);
    }
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(set)))), "{" + listed + ", ...[timeout]}");
    EXPECT_EQ(LateClock::reads, 3u);
    heap.tracker().stop_clock();
}

TEST_F(ReprTest, LibraryObjectForms) {
    const std::string missing =
        "<dataclasses._MISSING_TYPE object at 0x" + identity_hex(Value::marker(sid(StaticStrings::Missing))) + ">";
    EXPECT_EQ(missing, "<dataclasses._MISSING_TYPE object at 0x20e9a92a6a6929c8ee>");

    // The lru_cache wrapper shows its slot's number itself.
    Value cache = keep(heap.allocate_value(LruCache{}));
    EXPECT_EQ(repr_of(cache), fmt::format("<functools._lru_cache_wrapper object at 0x{:x}>", cache.heap_id().value));

    DataclassField unbound;
    const std::string options = ",init=True,repr=True,hash=None,compare=True,metadata=mappingproxy({}),kw_only=";
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(unbound)))),
              "Field(name=None,type=None,default=" + missing + ",default_factory=" + missing + options + missing +
                  ",doc=None,_field_type=None)");
    DataclassField bound;
    bound.name = RcStr("x");
    bound.annotation = builtin_type_value(Type::Int);
    bound.default_value() = Value::integer(3);
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(bound)))),
              "Field(name='x',type=<class 'int'>,default=3,default_factory=" + missing + options +
                  "False,doc=None,_field_type=_FIELD)");

    DataclassParams params;
    params.flags = DataclassParams::kEq | DataclassParams::kFrozen;
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(params)))),
              "_DataclassParams(init=True,repr=True,eq=True,order=False,unsafe_hash=False,frozen=True,match_args=True,"
              "kw_only=False,slots=False,weakref_slot=False)");

    DataclassMethod method;
    method.class_name = RcStr("Point");
    method.kind = DataclassMethod::Kind::FrozenSetattr;
    Value m = keep(heap.allocate_value(std::move(method)));
    EXPECT_EQ(repr_of(m), "<function 'Point.__setattr__' at 0x" + identity_hex(m) + ">");

    // A host class instance: str keys as their text, other keys by their repr, itself as "...".
    HostClassType type;
    type.name = RcStr("Thing");
    Value type_value = keep(heap.allocate_value(std::move(type)));
    HostClass empty;
    empty.class_id = clone_value(type_value, heap).heap_id();
    EXPECT_EQ(repr_of(keep(heap.allocate_value(std::move(empty)))), "Thing()");
    HostClass thing;
    thing.class_id = clone_value(type_value, heap).heap_id();
    thing.attrs.append_new(str("a"), Value::integer(1), 1);
    thing.attrs.append_new(Value::integer(7), str("x"), 2);
    Value t = keep(heap.allocate_value(std::move(thing)));
    t.entry()->data<HostClass>().attrs.append_new(str("me"), clone_value(t, heap), 3);
    EXPECT_EQ(repr_of(t), "Thing(a=1, 7='x', me=...)");
    DictEntry& me = t.entry()->data<HostClass>().attrs.entries[2];
    const Value back = me.value;
    me.value = Value::none();
    heap.release(back);
}

TEST_F(ReprTest, IteratorsUseTheDefaultFormWithTheirIdentity) {
    Value l = keep(list_of({}));
    ListIterator it;
    it.source = clone_value(l, heap).heap_id();
    Value iter = keep(heap.allocate_value(std::move(it)));
    const uint32_t id = iter.heap_id().value;
    EXPECT_EQ(repr_of(iter), fmt::format("<list_iterator object at 0x{:x}>", uint64_t{id} * 32 + 16));
}

TEST_F(ReprTest, StrOfAStrIsTheSameObject) {
    Value s = keep(str_value_from_slice("a text longer than fifteen bytes", heap));
    const uint64_t before = s.entry()->refcount;
    std::expected<Value, RunError> r = py_str(*vm, s);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(same_bits(*r, s));
    EXPECT_EQ(s.entry()->refcount, before + 1);
    heap.release(*r);
}

// A view's repr is an iteration of its dict: a member's repr that changes the dict's size or keys
// fails it (CPython copies the items first); a dict's own repr goes on.
TEST(ReprPrograms, ViewWalkFailsWhenAMemberChangesItsDict) {
    struct Case {
        const char* name;
        const char* source;
        const char* printed;
    };
    const char* kGrows =
        "class K:\n"
        "    def __init__(self, d, how): self.d, self.how = d, how\n"
        "    def __repr__(self):\n"
        "        if self.how == 1: self.d['new'] = 0\n"
        "        if self.how == 2:\n"
        "            del self.d['a']\n"
        "            self.d['c'] = 0\n"
        "        return 'K'\n"
        "def show(f):\n"
        "    try:\n"
        "        print(f())\n"
        "    except RuntimeError as e:\n"
        "        print('RuntimeError:', e)\n";
    const Case cases[] = {
        {"a key that adds an entry", "d = {}\nd[K(d, 1)] = 1\nshow(lambda: repr(d.keys()))\nprint(len(d))\n",
         "RuntimeError: dictionary changed size during iteration\n2\n"},
        {"a value that adds an entry, as the last item", "d = {'a': 0}\nd['b'] = K(d, 1)\nshow(lambda: repr(d.values()))\n",
         "RuntimeError: dictionary changed size during iteration\n"},
        {"an item that swaps a written key for a new one", "d = {'a': 0}\nd['k'] = K(d, 2)\nd['b'] = 1\nshow(lambda: repr(d.items()))\n",
         "RuntimeError: dictionary keys changed during iteration\n"},
        {"the dict's own repr writes what a member added", "d = {}\nd['k'] = K(d, 1)\nshow(lambda: repr(d))\nshow(lambda: repr(d))\n",
         "{'k': K, 'new': 0}\n{'k': K, 'new': 0}\n"},
        {"a view that changes nothing", "d = {'a': K({}, 1), 'b': 2}\nshow(lambda: repr(d.items()))\n",
         "dict_items([('a', K), ('b', 2)])\n"},
    };
    for (const Case& c : cases) {
        const testing::ProgramRun run = testing::run_program(std::string(kGrows) + c.source);
        ASSERT_FALSE(run.failure) << c.name << ": " << *run.failure;
        EXPECT_EQ(run.uncaught, std::nullopt) << c.name;
        EXPECT_EQ(run.printed, c.printed) << c.name;
    }
}

TEST(LimitedWriterTest, CharacterLimit) {
    CharLimitedWriter w;
    EXPECT_TRUE(w.write_str(std::string(99, 'x')));
    EXPECT_FALSE(w.write_str("ab"));
    EXPECT_TRUE(w.truncated());
    EXPECT_EQ(w.text(), std::string(99, 'x') + "a");
    EXPECT_EQ(w.count(), 100u);
    EXPECT_FALSE(w.write_str("c"));
    EXPECT_TRUE(w.write_str(""));
    EXPECT_EQ(w.text().size(), 100u);

    // Characters, not bytes: 100 two-byte characters are accepted whole.
    CharLimitedWriter wide;
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "é";
    EXPECT_TRUE(wide.write_str(hundred));
    EXPECT_EQ(wide.text().size(), 200u);
    EXPECT_FALSE(wide.write_char(U'y'));
}

TEST(LimitedWriterTest, ByteBudget) {
    struct Case {
        uint32_t budget;
        std::vector<std::string> writes;
        std::string text;
        bool truncated;
    };
    const Case cases[] = {
        {5, {"ab", "c\xe2\x82\xac" "d"}, "abc", true},
        {0, {"a"}, "", true},
        {0, {""}, "", false},
        {4, {"ab", "cd"}, "abcd", false},
        {3, {"\xc3\xa9\xc3\xa9"}, "\xc3\xa9", true},
    };
    for (const Case& c : cases) {
        ByteLimitedWriter w(c.budget);
        bool all = true;
        for (const std::string& s : c.writes) all = w.write_str(s) && all;
        EXPECT_EQ(w.text(), c.text);
        EXPECT_EQ(w.truncated(), c.truncated);
        EXPECT_EQ(all, !c.truncated);
    }
}

TEST_F(ReprTest, LimitedMakersCutAndMark) {
    std::vector<Value> words;
    for (int i = 0; i < 40; ++i) words.push_back(str_value_from_slice("word", heap));
    Value l = keep(list_of(std::move(words)));
    std::expected<std::string, RunError> chars = repr_chars_limited(*vm, l);
    ASSERT_TRUE(chars.has_value());
    EXPECT_EQ(chars->size(), 103u);
    EXPECT_EQ(chars->substr(0, 16), "['word', 'word',");
    EXPECT_EQ(chars->substr(100), "...");

    std::expected<std::string, RunError> bytes = repr_bytes_limited(*vm, l, 10);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, "['word', '...");
    std::expected<std::string, RunError> whole = repr_bytes_limited(*vm, Value::integer(12345), 10);
    EXPECT_EQ(whole.value_or(""), "12345");
    EXPECT_EQ(vm->data_depth, 0u);
}

}  // namespace
}  // namespace orvik::testing
