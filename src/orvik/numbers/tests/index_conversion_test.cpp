#include "orvik/numbers/index_conversion.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

struct IndexFixture : ::testing::Test {
    Heap heap;
    Interns interns;
    int hook_calls = 0;
    // The __index__ of the instances below: the big integer held in `index_result`, a new heap
    // object per call (so the conversions must release it).
    std::optional<types::BigInt> index_result;
    IndexHookFn hook = [this](const Value& v) -> std::expected<std::optional<Value>, RunError> {
        ++hook_calls;
        if (!v.is_ref() || v.entry()->kind() != HeapKind::Instance || !index_result) return std::optional<Value>();
        return std::optional<Value>(heap.allocate_value(LongInt{*index_result}));
    };
    Value cls = testing::class_of(heap, "Foo");
    Value obj = testing::instance_of(heap, cls);

    ~IndexFixture() override {
        heap.release(obj);
        heap.release(cls);
    }
    static types::BigInt big(const char* decimal) { return types::BigInt::from_decimal(decimal); }
};

TEST_F(IndexFixture, IntsAndBoolsNeedNoCall) {
    EXPECT_EQ(py_index(Value::boolean(true), heap, interns, hook, nullptr).value(), 1);
    EXPECT_EQ(py_index(Value::integer(-7), heap, interns, hook, nullptr).value(), -7);
    Value small_big = heap.allocate_value(LongInt{big("-12345")});
    EXPECT_EQ(py_index(small_big, heap, interns, hook, nullptr).value(), -12345);
    EXPECT_EQ(testing::count_of(small_big), 1u);
    heap.release(small_big);
    EXPECT_EQ(hook_calls, 0);
    const Value b = py_index_value(Value::boolean(false), heap, interns, hook).value();
    EXPECT_TRUE(same_bits(b, Value::boolean(false)));
}

TEST_F(IndexFixture, BigIndexesGoToTheCallersOverflowAndAreReleased) {
    const uint64_t live = heap.live_count();
    index_result = big("1180591620717411303424");  // 2**70
    int overflows = 0;
    const IndexOverflowFn overflow = [&](const types::BigInt& b) -> std::expected<int64_t, RunError> {
        ++overflows;
        EXPECT_EQ(b.to_decimal(), "1180591620717411303424");
        return std::unexpected(RunError::exc(ExcType::OverflowError, "too big for this caller"));
    };
    std::expected<int64_t, RunError> r = py_index(obj, heap, interns, hook, overflow);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "too big for this caller");
    EXPECT_EQ(overflows, 1);
    EXPECT_EQ(py_index_saturating(obj, heap, interns, hook).value(), std::numeric_limits<int64_t>::max());
    index_result = big("-1180591620717411303424");
    EXPECT_EQ(py_index_saturating(obj, heap, interns, hook).value(), std::numeric_limits<int64_t>::min());
    index_result = big("42");
    EXPECT_EQ(py_index(obj, heap, interns, hook, overflow).value(), 42);
    EXPECT_EQ(heap.live_count(), live);  // every big integer __index__ made is released
}

TEST_F(IndexFixture, CIntsTakeThirtyTwoBits) {
    const std::string overflow = "Python int too large to convert to C int";
    const auto shown = [&](const Value& v) -> std::string {
        std::expected<int32_t, RunError> r = value_as_c_int(v, heap, interns, hook);
        if (r) return std::to_string(*r);
        return std::string(type_name(exc_type_builtin_type(r.error().exc_type()))) + ": " + r.error().message().value_or("");
    };
    Value big_value = heap.allocate_value(LongInt{big("-5")});
    const struct {
        Value v;
        std::string want;
    } cases[] = {
        {Value::boolean(true), "1"},
        {Value::integer(2147483647), "2147483647"},
        {Value::integer(-2147483648LL), "-2147483648"},
        {Value::integer(2147483648LL), "OverflowError: " + overflow},
        {Value::integer(-2147483649LL), "OverflowError: " + overflow},
        {big_value, "-5"},
        {Value::floating(3.0), "TypeError: 'float' object cannot be interpreted as an integer"},
        {Value::inline_string("77"), "TypeError: 'str' object cannot be interpreted as an integer"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.v), c.want);
    heap.release(big_value);
    index_result = big("7");
    EXPECT_EQ(shown(obj), "7");
    index_result = big("1099511627776");  // 2**40
    EXPECT_EQ(shown(obj), "OverflowError: " + overflow);
    index_result = big("1180591620717411303424");  // 2**70
    EXPECT_EQ(shown(obj), "OverflowError: " + overflow);
}

TEST_F(IndexFixture, TheErrorsNameTheTypes) {
    std::expected<int64_t, RunError> none = py_index(Value::none(), heap, interns, hook, nullptr);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().exc_type(), ExcType::TypeError);
    EXPECT_EQ(none.error().message(), "'NoneType' object cannot be interpreted as an integer");
    EXPECT_EQ(py_index_value(obj, heap, interns, hook).error().message(),
              "'Foo' object cannot be interpreted as an integer");

    struct Case {
        Type container;
        Value index;
        const char* message;
    } cases[] = {
        {Type::List, Value::inline_string("ab"), "list indices must be integers or slices, not str"},
        {Type::Str, Value::inline_string("ab"), "string indices must be integers, not 'str'"},
        {Type::Tuple, Value::floating(1.0), "tuple indices must be integers or slices, not float"},
    };
    for (const Case& c : cases) {
        std::expected<int64_t, RunError> r = py_index_subscript(c.index, c.container, heap, interns, hook);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().exc_type(), ExcType::TypeError);
        EXPECT_EQ(r.error().message(), c.message);
    }
    index_result = big("1180591620717411303424");
    std::expected<int64_t, RunError> too_big = py_index_subscript(obj, Type::List, heap, interns, hook);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().exc_type(), ExcType::IndexError);
    EXPECT_EQ(too_big.error().message(), "cannot fit 'Foo' into an index-sized integer");
    Value huge = heap.allocate_value(LongInt{big("-1180591620717411303424")});
    EXPECT_EQ(py_index_subscript(huge, Type::List, heap, interns, hook).error().message(),
              "cannot fit 'int' into an index-sized integer");
    heap.release(huge);
}

TEST_F(IndexFixture, FloatOperands) {
    EXPECT_EQ(py_float_operand(Value::integer(3), heap, interns, hook).value(), 3.0);
    EXPECT_EQ(py_float_operand(Value::boolean(true), heap, interns, hook).value(), 1.0);
    EXPECT_EQ(py_float_operand(Value::floating(0.25), heap, interns, hook).value(), 0.25);
    EXPECT_EQ(py_float_operand(Value::none(), heap, interns, hook).value(), std::nullopt);
    index_result = big("7");
    EXPECT_EQ(py_float_operand(obj, heap, interns, hook).value(), 7.0);
    Value huge = heap.allocate_value(LongInt{big(std::string(400, '9').c_str())});
    std::expected<std::optional<double>, RunError> over = py_float_operand(huge, heap, interns, hook);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().exc_type(), ExcType::OverflowError);
    EXPECT_EQ(over.error().message(), "int too large to convert to float");
    heap.release(huge);
}

}  // namespace
}  // namespace orvik
