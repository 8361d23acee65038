// The annotation services of the frozen helpers that Python code cannot reach directly: the
// rebuild of a generic alias over resolved arguments (Annotated kept or dropped), a value as
// annotation text, and the text check of a forward reference.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/annotations/forward_ref.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/list.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"

namespace orvik {
namespace {

class Services : public testing::MachineTest {
protected:
    CallOutcome call(FrozenFunction f, std::vector<Value> args) {
        return call_vm_builtin(*vm_, static_cast<uint32_t>(f), ArgValues::from_vec(std::move(args)));
    }
    Value tuple(std::vector<Value> items) { return allocate_tuple(items, heap_); }
    Value str(std::string_view text) { return str_value_from_slice(text, heap_); }
    std::string repr(const Value& v) { return py_repr_text(*vm_, v).value_or("<repr failed>"); }
    Value annotated(Value args) {
        return heap_.allocate_value(GenericAlias{Value::marker(static_string_lookup("Annotated")), args});
    }
};

TEST_F(Services, AliasWithDropsOrKeepsTheMetadataOfAnnotated) {
    for (const bool extras : {false, true}) {
        const Value alias = annotated(tuple({builtin_type_value(Type::Str), str("meta")}));
        CallOutcome r = call(FrozenFunction::AliasWith, {clone_value(alias, heap_), tuple({builtin_type_value(Type::Int)}),
                                                         Value::boolean(extras)});
        ASSERT_TRUE(r);
        const Value got = std::get<Value>(*r);
        if (!extras) {
            EXPECT_TRUE(same_bits(got, builtin_type_value(Type::Int)));
        } else {
            ASSERT_TRUE(got.is_ref() && got.entry()->kind() == HeapKind::GenericAlias);
            EXPECT_FALSE(same_bits(got, alias));
            const GenericAlias& rebuilt = got.entry()->data<GenericAlias>();
            EXPECT_TRUE(same_bits(rebuilt.origin, alias.entry()->data<GenericAlias>().origin));
            EXPECT_EQ(repr(rebuilt.args), "(<class 'int'>, 'meta')");
        }
        heap_.release(got);
        heap_.release(alias);
    }
}

TEST_F(Services, AliasWithKeepsAnAliasWhoseArgumentsAreUnchanged) {
    struct Case {
        std::vector<Type> resolved;
        bool same;
    } cases[] = {{{Type::Int}, true}, {{Type::Str}, false}, {{Type::Int, Type::Str}, false}};
    for (const Case& c : cases) {
        const Value alias = heap_.allocate_value(GenericAlias{builtin_type_value(Type::List), tuple({builtin_type_value(Type::Int)})});
        std::vector<Value> items;
        for (Type t : c.resolved) items.push_back(builtin_type_value(t));
        CallOutcome r = call(FrozenFunction::AliasWith, {clone_value(alias, heap_), tuple(items), Value::boolean(false)});
        ASSERT_TRUE(r);
        const Value got = std::get<Value>(*r);
        EXPECT_EQ(same_bits(got, alias), c.same);
        ASSERT_TRUE(got.is_ref() && got.entry()->kind() == HeapKind::GenericAlias);
        EXPECT_EQ(repr(got.entry()->data<GenericAlias>().args).find("int") != std::string::npos,
                  c.resolved[0] == Type::Int);
        heap_.release(got);
        heap_.release(alias);
    }
}

TEST_F(Services, TypeReprWritesAnnotationText) {
    List list;
    list.items.push_back(Value::integer(1));
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value::ellipsis(), "..."},
        {builtin_type_value(Type::Int), "int"},
        {builtin_type_value(Type::Deque), "collections.deque"},
        {Value::none(), "None"},
        {heap_.allocate_value(std::move(list)), "[1]"},
    };
    for (const Case& c : cases) {
        CallOutcome r = call(FrozenFunction::TypeRepr, {c.value});
        ASSERT_TRUE(r);
        const Value got = std::get<Value>(*r);
        EXPECT_EQ(str_value_text(got, heap_, interns_).value_or("<not a str>"), c.text);
        heap_.release(got);
    }
    CallOutcome two = call(FrozenFunction::TypeRepr, {Value::integer(1), Value::integer(2)});
    ASSERT_FALSE(two);
}

TEST(ForwardRefText, OnlyAnUnindentedFirstLineOfCodeWithoutNulPasses) {
    struct Case {
        std::string text;
        bool refused;
    } cases[] = {
        {"int", false},        {" int", true},           {"\tint", true},    {"# note\nint", false},
        {"  # note\n int", true}, {"\f int", true},      {" \fint", false},  {"\r\nint", false},
        {"int\n x", false},    {std::string("a\0b", 3), true}, {"", false},   {"   ", false},
    };
    for (const Case& c : cases) {
        std::optional<RunError> e = forward_ref_text_error(c.text);
        EXPECT_EQ(e.has_value(), c.refused) << ::testing::PrintToString(c.text);
        if (e) {
            EXPECT_EQ(e->message().value_or("").rfind("Forward reference must be an expression -- got ", 0), 0u);
        }
    }
}

}  // namespace
}  // namespace orvik
