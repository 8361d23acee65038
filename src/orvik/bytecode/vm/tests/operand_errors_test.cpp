#include "orvik/bytecode/vm/operand_errors.h"

#include <gtest/gtest.h>

#include "orvik/errors/exception_private.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/class.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

class OperandErrorsTest : public testing::CallFixture {
protected:
    Value make_class(std::string_view name) {
        Class c;
        c.name = RcStr(name);
        return heap.allocate_value(std::move(c));
    }
};

TEST_F(OperandErrorsTest, AbsAndRoundNameTheOperandsType) {
    const Value cls = make_class("C");
    Instance i;
    i.class_id = cls.heap_id();
    heap.inc_ref(cls.heap_id());
    const Value obj = heap.allocate_value(std::move(i));
    const struct {
        Value operand;
        const char* abs;
        const char* round;
    } cases[] = {
        {str("x"), "TypeError: bad operand type for abs(): 'str'", "TypeError: type str doesn't define __round__ method"},
        {Value::none(), "TypeError: bad operand type for abs(): 'NoneType'",
         "TypeError: type NoneType doesn't define __round__ method"},
        {obj, "TypeError: bad operand type for abs(): 'C'", "TypeError: type C doesn't define __round__ method"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(abs_operand_error(*vm, c.operand)), c.abs);
        EXPECT_EQ(error_text(round_missing_method_error(*vm, c.operand)), c.round);
    }
    heap.release(obj);
    heap.release(cls);
}

TEST_F(OperandErrorsTest, ClassPatternArity) {
    const Value point = make_class("Point");
    const Value p = make_class("P");
    const struct {
        Value cls;
        uint64_t given, accepted;
        const char* error;
    } cases[] = {
        {point, 3, 2, "TypeError: Point() accepts 2 positional sub-patterns (3 given)"},
        {p, 2, 1, "TypeError: P() accepts 1 positional sub-pattern (2 given)"},
        {p, 2, 0, "TypeError: P() accepts 0 positional sub-patterns (2 given)"},
        {point, 2, 2, nullptr},
        {point, 0, 0, nullptr},
        {builtin_type_value(Type::Int), 2, 1, "TypeError: int() accepts 1 positional sub-pattern (2 given)"},
    };
    for (const auto& c : cases) {
        std::optional<RunError> e = match_class_arity_error(*vm, c.given, c.cls, c.accepted);
        if (!c.error) {
            EXPECT_FALSE(e);
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(error_text(*e), c.error);
        }
    }
    heap.release(point);
    heap.release(p);
}

TEST_F(OperandErrorsTest, StrptimeAndComposedValueErrors) {
    EXPECT_EQ(error_text(strptime_mismatch_error("2020", "%Y-%m")),
              "ValueError: time data '2020' does not match format '%Y-%m'");
    EXPECT_EQ(error_text(strptime_mismatch_error("it's", "a\nb")),
              "ValueError: time data \"it's\" does not match format 'a\\nb'");
    EXPECT_EQ(error_text(value_error_from_string("bad value")), "ValueError: bad value");
}

TEST_F(OperandErrorsTest, ClassNamespaceRefusesThreeNames) {
    const Value cls = make_class("K");
    const Value v = heap.allocate_value(List{});
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"__mro__", "AttributeError: attribute '__mro__' of 'type' objects is not writable"},
        {"__bases__", "TypeError: type controls __class__ and __bases__"},
        {"__class__", "TypeError: type controls __class__ and __bases__"},
        {"__mro__x", nullptr},
        {"__mro__x", nullptr},  // replaces the first value
    };
    for (const auto& c : cases) {
        auto r = class_namespace_set_item(*vm, cls, str_value_from_slice(c.name, heap), clone_value(v, heap));
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(error_text(r.error()), c.error);
        } else {
            EXPECT_TRUE(r);
        }
    }
    const DictStorage& ns = cls.entry()->data<Class>().namespace_;
    ASSERT_EQ(ns.live_count(), 1u);
    EXPECT_EQ(repr(ns.entries[0].key), "'__mro__x'");
    EXPECT_EQ(v.entry()->refcount, 2u) << "refused and replaced values are released";
    heap.release(v);
    heap.release(cls);
}

}  // namespace
}  // namespace orvik
