// Binding calls of native callables against CPython: data/calls/native_corpus.txt calls CPython
// callables of every message family, and a descriptor declared here for each one must bind the
// same calls and raise the same TypeErrors (data/calls/native_golden.tsv, from CPython 3.14;
// native_3_11_differences.tsv lists where 3.11 words them otherwise).
#include <gtest/gtest.h>

#include <charconv>
#include <map>

#include "orvik/args/bind_native.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

using P = NativeParam;
using S = ArgErrorStyle;

// The descriptors of the CPython callables the corpus calls.
const NativeSignature& descriptor(std::string_view callee) {
    static const std::map<std::string, NativeSignature, std::less<>> table = [] {
        std::map<std::string, NativeSignature, std::less<>> t;
        t.emplace("sum", NativeSignature::make("sum", S::Builtin, {P::positional_only("iterable", true), P::positional("start", false)},
                                               {.check_total = true}));
        t.emplace("int", NativeSignature::make("int", S::Builtin, {P::positional_only("x", false), P::positional("base", false)},
                                               {.expected_at_most = true}));
        t.emplace("bisect.bisect_left",
                  NativeSignature::make("bisect_left", S::NamedDeferred,
                                        {P::positional("a", true), P::positional("x", true), P::positional("lo", false),
                                         P::positional("hi", false), P::keyword_only("key")}));
        t.emplace("datetime.date",
                  NativeSignature::make("function", S::AnonymousDeferred,
                                        {P::positional("year", true), P::positional("month", true), P::positional("day", true)},
                                        {.check_total = true}));
        t.emplace("math.dist", NativeSignature::make("dist", S::PositionalExpected,
                                                     {P::positional_only("p", true), P::positional_only("q", true)},
                                                     {.error_name = "math.dist"}));
        t.emplace("time.gmtime", NativeSignature::make("gmtime", S::PositionalTakes, {P::positional_only("seconds", false)}));
        t.emplace("os.path.realpath", NativeSignature::make("realpath", S::Python,
                                                            {P::positional("filename", true), P::keyword_only("strict")}));
        t.emplace("base64.b64encode",
                  NativeSignature::make("b64encode", S::Python, {P::positional("s", true), P::positional("altchars", false)}));
        return t;
    }();
    auto it = table.find(callee);
    if (it == table.end()) platform::panic(fmt::format("no descriptor for {}", callee));
    return it->second;
}

class NativeBindingTest : public testing::CallFixture {
protected:
    // Binds, then builds as a callable does: missing required parameters in order, then the
    // stashed error. The slots are released on every path.
    std::string bind(const NativeSignature& s, ArgValues&& args) {
        ArgSlots slots(s);
        auto bound = bind_native_args(s, slots, std::move(args), *vm);
        std::string out = "ok";
        if (!bound) {
            out = error_text(bound.error());
        } else {
            for (size_t i = 0; i < slots.size(); ++i) {
                if (s.params[i].required && !slots.has(i)) {
                    out = error_text(missing_argument_error(s, i));
                    break;
                }
            }
            std::optional<RunError> stashed = slots.take_error();
            if (out == "ok" && stashed) out = error_text(*stashed);
        }
        drop_with_heap(std::move(slots), heap);
        return out;
    }
};

TEST_F(NativeBindingTest, CorpusMatchesCPython) {
    size_t count = 0;
    for (const std::string& line : testing::data_lines("args/tests/data/calls/native_golden.tsv")) {
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        ASSERT_NE(t3, std::string::npos) << line;
        const std::string callee = line.substr(0, t1), shape = line.substr(t2 + 1, t3 - t2 - 1);
        const std::string expected = line.substr(t3 + 1);
        const size_t semi = shape.find(';');
        size_t p = 0;
        std::from_chars(shape.data() + 4, shape.data() + semi, p);
        std::vector<std::string> names;
        for (size_t at = semi + 4; at < shape.size();) {
            const size_t comma = std::min(shape.find(',', at), shape.size());
            names.push_back(shape.substr(at, comma - at));
            at = comma + 1;
        }
        // Every value is a heap object, so a lost or doubled count shows in the audit.
        const uint64_t live = heap.live_count();
        std::vector<Value> positional;
        for (size_t i = 0; i < p; ++i) positional.push_back(heap.allocate_value(List{}));
        for (bool as_dict : {false, true}) {
            std::vector<Value> values;
            for (Value v : positional) values.push_back(clone_value(v, heap));
            KwargsValues kw;
            if (!names.empty()) {
                if (as_dict) {
                    // The entries of an unpacked mapping, keys as str objects.
                    kwargs::Dict d;
                    for (const std::string& n : names) {
                        const Value key = str_value_from_slice(n, heap);
                        d.table.append_new(key, heap.allocate_value(List{}), str_value_hash(key, n, interns));
                    }
                    kw = KwargsValues(std::move(d));
                } else {
                    kwargs::Inline in;
                    for (const std::string& n : names) in.entries.push_back({interns.intern(n), heap.allocate_value(List{})});
                    kw = KwargsValues(std::move(in));
                }
            }
            EXPECT_EQ(bind(descriptor(callee), ArgValues::make(std::move(values), std::move(kw))), expected)
                << callee << "(" << line.substr(t1 + 1, t2 - t1 - 1) << ")" << (as_dict ? " [dict keywords]" : "");
        }
        for (Value v : positional) heap.release(v);
        EXPECT_EQ(heap.live_count(), live) << line;
        ++count;
    }
    EXPECT_GE(count, 50u);
}

TEST_F(NativeBindingTest, DescriptorsDeriveTheirCounts) {
    const NativeSignature& b = descriptor("bisect.bisect_left");
    EXPECT_EQ(b.max_positional, 4u);
    EXPECT_EQ(b.min_positional, 2u);
    EXPECT_EQ(b.min_positional_only, 0u);
    EXPECT_TRUE(b.has_keyword_only);
    EXPECT_EQ(b.params[4].static_id, static_string_lookup("key"));
    const NativeSignature& sum = descriptor("sum");
    EXPECT_EQ(sum.min_positional_only, 1u);
    EXPECT_EQ(sum.params[0].static_id, kNoStaticId) << "a positional-only parameter cannot be named";
    // Only the deferred styles keep the keyword-only flag.
    EXPECT_FALSE(descriptor("os.path.realpath").has_keyword_only);
    EXPECT_EQ(descriptor("math.dist").shown_error_name(), "math.dist");
}

// The hand-off of the deferred errors: none without a stash, the duplicate over the unknown
// keyword when the stash holds both, and the stash gone after it has been taken.
TEST_F(NativeBindingTest, TheStashHandsOverOneError) {
    const NativeSignature plain = NativeSignature::make("plain", S::NamedDeferred, {P::positional("value", false)});
    ArgSlots empty(plain);
    EXPECT_FALSE(empty.take_error());
    EXPECT_FALSE(empty.take_error());
    ArgSlots both(plain);
    both.deferred = std::make_unique<DeferredArgErrors>();
    both.deferred->unexpected_keyword = RunError::exc(ExcType::TypeError, "unknown");
    both.deferred->duplicate.emplace(0, RunError::exc(ExcType::TypeError, "duplicate"));
    std::optional<RunError> e = both.take_error();
    ASSERT_TRUE(e);
    EXPECT_EQ(error_text(*e), "TypeError: duplicate");
    EXPECT_FALSE(both.take_error());
    EXPECT_EQ(both.deferred, nullptr);
}

TEST_F(NativeBindingTest, CollectorsStashAndKeyChecks) {
    // max(*args, key=None, default=...) style: surplus values and unknown keywords collected.
    const NativeSignature collect = NativeSignature::make(
        "collect", S::Python, {P::positional("start", false), P::keyword_only("key")},
        {.accepts_var_args = true, .accepts_var_kwargs = true});
    ArgSlots slots(collect);
    kwargs::Pairs pairs{{{str("key"), Value::integer(1)}, {str("other"), Value::integer(2)}}};
    ASSERT_TRUE(bind_native_args(collect, slots,
                                 ArgValues(args::ArgsKargs{{Value::integer(10), Value::integer(11), Value::integer(12)},
                                                           KwargsValues(std::move(pairs))}),
                                 *vm));
    EXPECT_EQ(slots.slot(0)->as_int(), 10);
    EXPECT_EQ(slots.slot(1)->as_int(), 1);
    ASSERT_EQ(slots.var_args.size(), 2u);
    EXPECT_EQ(slots.var_args[1].as_int(), 12);
    ASSERT_EQ(slots.var_kwargs.size(), 1u);
    EXPECT_EQ(repr(slots.var_kwargs[0].first), "'other'");
    drop_with_heap(std::move(slots), heap);

    // A non-str key fails even with **kwargs; a keyed positional-only name fails even with
    // **kwargs.
    const NativeSignature keyed = NativeSignature::make(
        "cache", S::Python, {P::positional_only("user_function", true, /*keyed=*/true)}, {.accepts_var_kwargs = true});
    const Value held_key = heap.allocate_value(List{});
    auto run = [&](Value key) {
        ArgSlots s(keyed);
        kwargs::Pairs kv{{{key, heap.allocate_value(List{})}}};
        auto r = bind_native_args(keyed, s, ArgValues(args::ArgsKargs{{Value::integer(1)}, KwargsValues(std::move(kv))}), *vm);
        drop_with_heap(std::move(s), heap);
        return r ? std::string("ok") : error_text(r.error());
    };
    EXPECT_EQ(run(clone_value(held_key, heap)), "TypeError: keywords must be strings");
    EXPECT_EQ(run(str("user_function")),
              "TypeError: cache() got some positional-only arguments passed as keyword arguments: 'user_function'");
    EXPECT_EQ(held_key.entry()->refcount, 1u);
    heap.release(held_key);

    // Two deferred duplicates: the first declared parameter wins whatever the keyword order.
    const NativeSignature& b = descriptor("bisect.bisect_left");
    ArgSlots dup(b);
    kwargs::Inline in{{{interns.intern("x"), Value::integer(1)}, {interns.intern("a"), Value::integer(2)}}};
    ASSERT_TRUE(bind_native_args(
        b, dup, ArgValues(args::ArgsKargs{{Value::integer(0), Value::integer(0)}, KwargsValues(std::move(in))}), *vm));
    std::optional<RunError> e = dup.take_error();
    ASSERT_TRUE(e);
    EXPECT_EQ(error_text(*e), "TypeError: argument for bisect_left() given by name ('a') and position (1)");
    EXPECT_FALSE(dup.take_error()) << "the stash is taken once";
    drop_with_heap(std::move(dup), heap);

    // No keyword support yet: any keyword fails, an empty mapping binds.
    const NativeSignature none = NativeSignature::make("plain", S::Builtin, {P::positional("value", false)}, {.no_keywords = true});
    ArgSlots n1(none);
    auto refused = bind_native_args(none, n1, ArgValues(args::Kwargs{KwargsValues(kwargs::Inline{{{interns.intern("value"), Value::integer(1)}}})}), *vm);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "NotImplementedError: plain() does not yet support keyword arguments");
    ArgSlots n2(none);
    EXPECT_TRUE(bind_native_args(none, n2, ArgValues(args::Kwargs{KwargsValues(kwargs::Dict{})}), *vm));
    EXPECT_FALSE(n2.has(0));
}

}  // namespace
}  // namespace orvik
