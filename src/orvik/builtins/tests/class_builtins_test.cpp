// The class builtins over the class-like objects no Python program of this interpreter can make
// itself: host class types (the host's classes) and named-tuple classes with their named tuples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/repr/repr.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/types/class.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace {

class ClassBuiltinsTest : public testing::CallFixture {
protected:
    // The builtin called with `args` (each a new count): its result's repr, or its error's text.
    std::string call(Builtins f, std::vector<Value> args) {
        for (Value& v : args) v = clone_value(v, heap);
        CallOutcome outcome = call_builtin(*vm, f, ArgValues::from_vec(std::move(args)));
        if (!outcome) return error_text(outcome.error());
        const Value* v = std::get_if<Value>(&*outcome);
        EXPECT_NE(v, nullptr);
        if (!v) return "<not a value>";
        std::expected<std::string, RunError> text = py_repr_text(*vm, *v);
        heap.release(*v);
        return text ? *text : error_text(text.error());
    }

    Value keep(Value v) {
        held.push_back(v);
        return v;
    }

    const Value object = builtin_type_value(Type::Object);
    const Value tuple_type = builtin_type_value(Type::Tuple);
    const Value int_type = builtin_type_value(Type::Int);
};

TEST_F(ClassBuiltinsTest, HostClassTypesAreTypes) {
    HostClassType record;
    record.name = RcStr("Point");
    const Value point = keep(heap.allocate_value(std::move(record)));
    HostClass instance;
    instance.class_id = point.heap_id();
    heap.inc_ref(point.heap_id());
    const Value p = keep(heap.allocate_value(std::move(instance)));
    EXPECT_EQ(call(Builtins::Issubclass, {point, object}), "True");
    EXPECT_EQ(call(Builtins::Issubclass, {int_type, point}), "False");
    EXPECT_EQ(call(Builtins::Issubclass, {point, keep(tuple({int_type, clone_value(point, heap)}))}), "True");
    EXPECT_EQ(call(Builtins::Isinstance, {p, point}), "True");
    EXPECT_EQ(call(Builtins::Isinstance, {Value::integer(5), point}), "False");
    EXPECT_EQ(call(Builtins::ObjectNew, {point}), "TypeError: object.__new__(Point) is not safe, use Point.__new__()");
    EXPECT_EQ(call(Builtins::TypeMro, {point}), "[<class 'Point'>, <class 'object'>]");
}

TEST_F(ClassBuiltinsTest, ANamedTupleHasItsClassAsItsType) {
    NamedTupleClass record;
    record.name = RcStr("P");
    record.field_names = ids({"x", "y"});
    const Value cls = keep(heap.allocate_value(std::move(record)));
    heap.inc_ref(cls.heap_id());
    const Value p = keep(heap.allocate_value(
        NamedTuple::make(RcStr("P"), ids({"x", "y"}), {Value::integer(1), Value::integer(2)}, cls.heap_id())));
    EXPECT_EQ(call(Builtins::Isinstance, {p, cls}), "True");
    EXPECT_EQ(call(Builtins::Isinstance, {p, tuple_type}), "True");
    EXPECT_EQ(call(Builtins::Issubclass, {cls, tuple_type}), "True");
    CallOutcome type = call_builtin(*vm, Builtins::Type, ArgValues::one(clone_value(p, heap)));
    ASSERT_TRUE(type.has_value());
    EXPECT_TRUE(same_bits(std::get<Value>(*type), cls));
    heap.release(std::get<Value>(*type));
    EXPECT_EQ(call(Builtins::ObjectNew, {cls}), "TypeError: object.__new__(P) is not safe, use tuple.__new__()");
    const std::string mro = call(Builtins::TypeMro, {cls});
    EXPECT_TRUE(mro.ends_with(", <class 'tuple'>, <class 'object'>]")) << mro;
}

}  // namespace
}  // namespace orvik
