// The repr writers and str(): values rebuilt from the CPython goldens of data/repr_values.txt, the
// re-entry placeholders, the depth and timeout marks, the limited writers, and the fixed forms.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "orvik/heap/heap_data.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/repr/repr.h"
#include "orvik/strings/py_str.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/str.h"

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

TEST_F(ReprTest, DepthLimitRaisesRecursionErrorForEveryContainerKind) {
    // Three levels under a limit of two: whatever the outer kind, the innermost container is past
    // the limit and the whole repr fails (nothing cut short is handed back as a text).
    heap.tracker().recursion_limit_override = 2;
    const std::string too_deep = "error: RecursionError: maximum recursion depth exceeded while getting the repr of an object";
    auto deep_list = [&] { return list_of({list_of({Value::integer(1)})}); };
    auto dict_of = [&](Value v) {
        Dict d;
        d.table.append_new(Value::integer(1), v, 1);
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
    auto set_of = [&](Value v) {
        Set st;
        st.table.push_new(SetEntry{v, 7});
        return heap.allocate_value(std::move(st));
    };
    struct Case {
        const char* name;
        Value value;
    };
    const Case cases[] = {
        {"list", keep(list_of({deep_list()}))},
        {"tuple", keep(tuple({deep_list()}))},
        {"dict", keep(dict_of(deep_list()))},
        {"deque", keep(deque_of(deep_list()))},
        {"set of a tuple", keep(set_of(tuple({tuple({Value::integer(1)})})))},
        {"list in a dict", keep(list_of({dict_of(list_of({}))}))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repr_of(c.value), too_deep) << c.name;
        EXPECT_EQ(str_of(c.value), too_deep) << c.name;
        EXPECT_EQ(vm->data_depth, 0u) << c.name;
    }
    // Two levels fit.
    EXPECT_EQ(repr_of(keep(list_of({list_of({Value::integer(1)})}))), "[[1]]");
    EXPECT_EQ(repr_of(keep(dict_of(list_of({})))), "{1: []}");
    EXPECT_EQ(repr_of(keep(deque_of(list_of({})))), "deque([[]], maxlen=3)");
    EXPECT_EQ(vm->data_depth, 0u);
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
