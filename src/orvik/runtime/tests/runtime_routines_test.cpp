#include "orvik/runtime/runtime_routines.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/operators/operators.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/types/str_value.h"

namespace orvik {
namespace {

using testing::count_of;
using testing::list_of;
using testing::str_of;

struct RoutinesFixture : ::testing::Test {
    Heap heap;
    Interns interns;
    // Texts of other heap objects as the repr machinery would give them: here "<obj>".
    ValueTextFn text_of = [](const Value&, bool) -> std::expected<std::string, RunError> { return "<obj>"; };

    Value new_class(const char* name) { return testing::class_of(heap, name); }
    Value new_instance(Value cls) { return testing::instance_of(heap, cls); }
};

// Python's messages for exception types called with arguments (CPython 3.11: str(ValueError(1)),
// str(ValueError('a', 'b')), str(KeyError(5)), ...), and the arguments they keep.
TEST_F(RoutinesFixture, ExceptionCallsTakeAnyArguments) {
    Value long_text = str_of(heap, "a heap string of some length");
    Value big = heap.allocate_value(LongInt{types::BigInt::from_decimal("1180591620717411303424")});
    struct Case {
        const char* what;
        ExcType type;
        std::vector<Value> args;
        std::optional<std::string> message;
    } cases[] = {
        {"none", ExcType::ValueError, {}, std::nullopt},
        {"one str", ExcType::ValueError, {Value::intern_string(StringId(120))}, "x"},
        {"one inline str", ExcType::ValueError, {Value::inline_string("bad")}, "bad"},
        {"one heap str", ExcType::ValueError, {long_text}, "a heap string of some length"},
        {"one int", ExcType::ValueError, {Value::integer(1)}, "1"},
        {"a big int", ExcType::ValueError, {big}, "1180591620717411303424"},
        {"two strs", ExcType::ValueError, {Value::intern_string(StringId(97)), Value::intern_string(StringId(98))}, "('a', 'b')"},
        {"mixed", ExcType::ValueError, {Value::floating(1.5), Value::none(), Value::boolean(true), Value::inline_string("it's")},
         "(1.5, None, True, \"it's\")"},
        {"a builtin", ExcType::ValueError, {builtin_type_value(Type::Int)}, "<class 'int'>"},
        {"another object", ExcType::ValueError, {list_of(heap, {})}, "<obj>"},
        // A KeyError shows its one argument by its repr.
        {"key error, no argument", ExcType::KeyError, {}, std::nullopt},
        {"key error, one str", ExcType::KeyError, {Value::intern_string(StringId(120))}, "'x'"},
        {"key error, one int", ExcType::KeyError, {Value::integer(5)}, "5"},
        {"key error, two", ExcType::KeyError, {Value::integer(5), Value::inline_string("it's")}, "(5, \"it's\")"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::expected<Value, RunError> exc = call_exception_type(c.type, c.args, heap, interns, text_of);
        ASSERT_TRUE(exc);
        const Exception& x = exc->entry()->data<Exception>();
        const SimpleException& e = x.exc;
        EXPECT_EQ(e.exc_type, c.type);
        EXPECT_EQ(e.arg, c.message);
        // The arguments are kept as a tuple, except one str that is the message itself.
        const bool message_alone = c.type != ExcType::KeyError && c.args.size() == 1 && str_value_text(c.args[0], heap, interns);
        ASSERT_EQ(x.args.has_value(), !c.args.empty() && !message_alone);
        if (x.args) {
            const Tuple& kept = heap.view(*x.args).data<Tuple>();
            ASSERT_EQ(kept.size(), c.args.size());
            for (size_t i = 0; i < c.args.size(); ++i) EXPECT_TRUE(is_identical(kept.items()[i], c.args[i])) << i;
        }
        heap.release(*exc);
        if (c.args.size() == 1 && c.args[0].is_ref() && c.args[0].entry()->kind() == HeapKind::List)
            heap.release(c.args[0]);
    }
    // A failing text (an uncatchable error of a user __str__) is the call's error.
    const ValueTextFn failing = [](const Value&, bool) -> std::expected<std::string, RunError> {
        return std::unexpected(RunError::uncatchable(ExcType::TimeoutError, "turn time limit exceeded: 2ms > 1ms"));
    };
    Value list = list_of(heap, {});
    const Value args[] = {list};
    std::expected<Value, RunError> failed = call_exception_type(ExcType::ValueError, args, heap, interns, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().exc_type(), ExcType::TimeoutError);
    heap.release(list);
    heap.release(long_text);
    heap.release(big);
    EXPECT_EQ(heap.live_count(), 0u);
}

TEST(SimpleExceptionReprTest, QuotesLikePython) {
    struct Case {
        ExcType type;
        std::optional<std::string> arg;
        const char* repr;
    } cases[] = {
        {ExcType::ValueError, std::nullopt, "ValueError()"},
        {ExcType::ValueError, "bad", "ValueError('bad')"},
        {ExcType::KeyError, "a'b", "KeyError(\"a'b\")"},
        // The type's own name, without its module, as Python's repr writes it.
        {ExcType::CsvError, "x", "Error('x')"},
        {ExcType::JsonDecodeError, "m", "JSONDecodeError('m')"},
    };
    for (const Case& c : cases) {
        SimpleException e;
        e.exc_type = c.type;
        e.arg = c.arg;
        EXPECT_EQ(simple_exception_repr(e), c.repr);
    }
}

TEST_F(RoutinesFixture, TypeNamesOfValues) {
    Value cls = new_class("Foo");
    Value obj = new_instance(cls);
    Value rng = heap.allocate_value(Random{});
    Value dd = [&] {
        Dict d;
        d.flavour = std::make_unique<DictFlavour>();
        return heap.allocate_value(std::move(d));
    }();
    EXPECT_EQ(instance_type_name(obj, heap), "Foo");
    EXPECT_EQ(instance_type_name(rng, heap), "Random");
    EXPECT_EQ(instance_type_name(Value::integer(1), heap), std::nullopt);
    EXPECT_EQ(instance_type_name(dd, heap), std::nullopt);
    struct Case {
        Value v;
        const char* name;
    } cases[] = {
        {obj, "Foo"},   {rng, "Random"}, {dd, "collections.defaultdict"}, {cls, "type"},
        {Value::none(), "NoneType"}, {Value::inline_string("ab"), "str"}, {Value::boolean(false), "bool"},
    };
    for (const Case& c : cases) EXPECT_EQ(type_name_text(c.v, heap, interns), c.name);
    EXPECT_EQ(py_type_fast(obj, heap, interns), TypeRef::of_class(cls.heap_id()));
    EXPECT_EQ(py_type_fast(Value::integer(3), heap, interns), TypeRef::of(Type::Int));
    EXPECT_EQ(type_ref_name(TypeRef::of_class(cls.heap_id()), heap), "Foo");
    for (Value v : {obj, cls, rng, dd}) heap.release(v);
}

TEST_F(RoutinesFixture, CounterRepeatCounts) {
    EXPECT_EQ(counter_repeat_count(Value::boolean(true), heap, interns).value(), 1u);
    EXPECT_EQ(counter_repeat_count(Value::boolean(false), heap, interns).value(), 0u);
    EXPECT_EQ(counter_repeat_count(Value::integer(3), heap, interns).value(), 3u);
    EXPECT_EQ(counter_repeat_count(Value::integer(-2), heap, interns).value(), 0u);
    Value big = heap.allocate_value(LongInt{types::BigInt::from_decimal("-1180591620717411303424")});
    std::expected<uint64_t, RunError> over = counter_repeat_count(big, heap, interns);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().exc_type(), ExcType::OverflowError);
    EXPECT_EQ(over.error().message(), "Python int too large to convert to C ssize_t");
    heap.release(big);
    std::expected<uint64_t, RunError> bad = counter_repeat_count(Value::floating(1.0), heap, interns);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().exc_type(), ExcType::TypeError);
    EXPECT_EQ(bad.error().message(), "'float' object cannot be interpreted as an integer");
}

TEST_F(RoutinesFixture, CounterElementsWalkSkipsRemovedEntries) {
    // Counter({'a': -2, 'b': True, 'c': 3}) with a removed entry between: b once, c three times.
    DictStorage counter;
    counter.append_new(Value::intern_string(StringId(97)), Value::integer(-2), 1);
    counter.append_new(Value::intern_string(StringId(100)), Value::none(), 2);
    counter.append_new(Value::intern_string(StringId(98)), Value::boolean(true), 3);
    counter.append_new(Value::intern_string(StringId(99)), Value::integer(3), 4);
    counter.remove_at(1);
    CounterElementsWalk walk(counter);
    std::string out;
    while (true) {
        std::expected<std::optional<CounterElementsWalk::Step>, RunError> step = walk.next(heap, interns);
        ASSERT_TRUE(step);
        if (!*step) break;
        for (uint64_t i = 0; i < (*step)->repeat; ++i) out += interns.get_str((*step)->key.string_id());
    }
    EXPECT_EQ(out, "bccc");
    DictStorage bad;
    bad.append_new(Value::intern_string(StringId(97)), Value::inline_string("no"), 1);
    EXPECT_EQ(CounterElementsWalk(bad).next(heap, interns).error().message(),
              "'str' object cannot be interpreted as an integer");
}

TEST(DigitPredicatesTest, EveryByte) {
    std::string hex, oct, bin;
    for (int b = 0; b < 256; ++b) {
        if (is_hex_digit(static_cast<uint8_t>(b))) hex += static_cast<char>(b);
        if (is_octal_digit(static_cast<uint8_t>(b))) oct += static_cast<char>(b);
        if (is_binary_digit(static_cast<uint8_t>(b))) bin += static_cast<char>(b);
    }
    EXPECT_EQ(hex, "0123456789ABCDEFabcdef");
    EXPECT_EQ(oct, "01234567");
    EXPECT_EQ(bin, "01");
}

TEST_F(RoutinesFixture, CopiesKeepCountsRight) {
    Value a = str_of(heap, "the first heap string value");
    Value b = str_of(heap, "the second heap string value");
    const std::pair<Value, Value> pairs[] = {{Value::integer(1), a}, {Value::integer(2), b}};
    std::vector<Value> seconds = second_values(pairs, heap);
    ASSERT_EQ(seconds.size(), 2u);
    EXPECT_TRUE(same_bits(seconds[0], a));
    EXPECT_EQ(count_of(a), 2u);
    drop_with_heap(std::move(seconds), heap);
    EXPECT_EQ(count_of(a), 1u);

    {
        const Value values[] = {a, Value::integer(5)};
        std::vector<ValueView> views = views_of(values, heap);
        EXPECT_EQ(a.entry()->readers, 1u);
        EXPECT_EQ(views[1].kind(), ValueViewKind::Int);
    }
    EXPECT_EQ(a.entry()->readers, 0u);

    const CountedItem items[] = {{a, Value::integer(3)}, {b, Value::integer(2)}, {a, Value::integer(3)},
                                 {b, Value::floating(3.0)}};
    EXPECT_EQ(count_pairs_with_count(items, 3), 2u);
    EXPECT_EQ(count_pairs_with_count(items, 2), 1u);
    heap.release(a);
    heap.release(b);
}

TEST(SetCloneValuesTest, ChecksTheTimeBeforeEverySixtyFourthValue) {
    Heap heap;
    testing::ManualClock clock(heap.tracker(), 1'000'000);
    heap.tracker().limits.max_turn_duration = Duration::from_nanos(1000);
    heap.tracker().start_clock();
    auto set_of = [&](int n) {
        SetStorage s;
        for (int i = 0; i <= n; ++i) s.push_new(SetEntry{Value::integer(i), static_cast<uint64_t>(i + 1)});
        s.remove_at(static_cast<uint64_t>(n));  // a removed entry is skipped
        return s;
    };
    testing::ManualClock::readings = 0;
    std::expected<std::vector<Value>, RunError> small = set_clone_values(set_of(63), heap);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), 63u);
    EXPECT_EQ(testing::ManualClock::readings, 0u);
    std::expected<std::vector<Value>, RunError> one_check = set_clone_values(set_of(64), heap);
    ASSERT_TRUE(one_check);
    EXPECT_EQ(testing::ManualClock::readings, 1u);

    testing::ManualClock::now += 5000;  // past the limit
    Value s = str_of(heap, "a heap string held by the set");
    SetStorage with_ref = set_of(70);
    with_ref.entries[0].value = s;
    std::expected<std::vector<Value>, RunError> late = set_clone_values(with_ref, heap);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().exc_type(), ExcType::TimeoutError);
    EXPECT_EQ(count_of(s), 1u);  // the copies made before the failure are released
    heap.release(s);
    heap.tracker().stop_clock();
}

TEST(FixedText64Test, RefusesWhatDoesNotFit) {
    FixedText64 t;
    for (int i = 0; i < 62; ++i) ASSERT_TRUE(t.push(U'a'));
    EXPECT_FALSE(t.push(U'\u20ac'));  // three bytes, two left
    EXPECT_TRUE(t.push(U'\u00e9'));
    EXPECT_FALSE(t.push(U'b'));
    EXPECT_EQ(t.text().size(), 64u);
    EXPECT_EQ(t.text().substr(62), "\xc3\xa9");
}

}  // namespace
}  // namespace orvik
