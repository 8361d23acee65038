// functools.partial construction: nesting flattened, keywords merged by name in first-seen order
// (past 8 of them through an index), and the refusals; the call's hold on the native call budget
// and the shallow copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/modules/functools/partial.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/testing/call_fixture.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

class PartialTest : public testing::CallFixture {
protected:
    // The arguments (func first), the keywords as (name, int) pairs.
    ArgValues call(std::vector<Value> positional, std::vector<std::pair<std::string, int>> keywords) {
        kwargs::Pairs pairs;
        for (const auto& [k, v] : keywords) pairs.entries.emplace_back(str(k), Value::integer(v));
        return ArgValues::make(std::move(positional), KwargsValues(std::move(pairs)));
    }

    // "func|args|k=v,..." of a partial object.
    std::string shape(Value p) {
        const Partial& partial = p.entry()->data<Partial>();
        std::string out = repr_of(partial.func) + "|";
        for (const Value& a : partial.args) out += repr(a) + ",";
        out += "|";
        for (const auto& [k, v] : partial.kwargs) out += std::string(*str_value_text(k, heap, interns)) + "=" + repr(v) + ",";
        return out;
    }

    std::string repr_of(Value f) {
        return f.is(ValueKind::Builtin) ? std::string(types::builtins_name(static_cast<Builtins>(f.builtin_id()))) : repr(f);
    }

    const Value len = builtin_function_value(Builtins::Len);
};

TEST_F(PartialTest, NestedPartialsFlattenAndKeywordsKeepTheirPlace) {
    std::expected<Value, RunError> inner = partial_new(*vm, call({len, Value::integer(1)}, {{"a", 1}}));
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(shape(*inner), "len|1,|a=1,");
    std::expected<Value, RunError> outer = partial_new(*vm, call({*inner, Value::integer(2)}, {{"a", 2}, {"b", 3}}));
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(shape(*outer), "len|1,2,|a=2,b=3,");
    heap.release(*outer);
    std::expected<Value, RunError> alone = partial_new(*vm, call({len}, {}));
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(shape(*alone), "len||");
    heap.release(*alone);
}

TEST_F(PartialTest, ManyKeywordsKeepOnePairPerName) {
    std::vector<std::pair<std::string, int>> keywords;
    for (int i = 0; i < 12; ++i) keywords.emplace_back(std::string(1, static_cast<char>('a' + i % 10)), i);
    std::expected<Value, RunError> p = partial_new(*vm, call({len}, keywords));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(shape(*p), "len||a=10,b=11,c=2,d=3,e=4,f=5,g=6,h=7,i=8,j=9,");
    heap.release(*p);
}

TEST_F(PartialTest, Refusals) {
    const auto refused = [&](ArgValues args) {
        std::expected<Value, RunError> p = partial_new(*vm, std::move(args));
        EXPECT_FALSE(p.has_value());
        return p ? std::string("made") : error_text(p.error());
    };
    EXPECT_EQ(refused(ArgValues{}), "TypeError: type 'partial' takes at least one argument");
    EXPECT_EQ(refused(call({}, {{"func", 1}})), "TypeError: type 'partial' takes at least one argument");
    EXPECT_EQ(refused(call({Value::integer(5), Value::integer(1)}, {{"a", 1}})),
              "TypeError: the first argument must be callable");
    kwargs::Pairs bad;
    bad.entries.emplace_back(Value::integer(1), Value::integer(2));
    EXPECT_EQ(refused(ArgValues::make({len}, KwargsValues(std::move(bad)))), "TypeError: keywords must be strings");
}

// A call holds one unit of the native call budget while it enters its callable: with none left it
// fails with RecursionError, releases its arguments and leaves the budget as it was.
TEST_F(PartialTest, CallsNeedAUnitOfTheNativeCallBudget) {
    std::expected<Value, RunError> p = partial_new(*vm, call({len}, {}));
    ASSERT_TRUE(p.has_value());
    struct Case {
        uint8_t budget;
        const char* outcome;
    };
    for (const Case c : {Case{0, "RecursionError: maximum recursion depth exceeded"}, Case{1, "2"}, Case{12, "2"}}) {
        SCOPED_TRACE(c.budget);
        vm->native_call_budget = c.budget;
        const Value list = str("ab");
        CallOutcome r = call_partial(*vm, *p, ArgValues::one(list));
        EXPECT_EQ(vm->native_call_budget, c.budget);
        if (!r) {
            EXPECT_EQ(error_text(r.error()), c.outcome);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Value>(*r));
        EXPECT_EQ(repr(std::get<Value>(*r)), c.outcome);
    }
    vm->native_call_budget = VM::kNativeCallBudget;
    heap.release(*p);
}

TEST_F(PartialTest, ShallowCopySharesTheArguments) {
    const Value list = heap.allocate_value(List{});
    held.push_back(list);
    std::expected<Value, RunError> p = partial_new(*vm, call({len, clone_value(list, heap)}, {{"a", 1}}));
    ASSERT_TRUE(p.has_value());
    std::expected<Value, RunError> copy = partial_shallow_copy(*vm, *p);
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(copy->heap_id(), p->heap_id());
    EXPECT_EQ(shape(*copy), shape(*p));
    EXPECT_EQ(copy->entry()->data<Partial>().args[0].heap_id(), list.heap_id());
    EXPECT_EQ(list.entry()->refcount, 3u);
    heap.release(*copy);
    heap.release(*p);
    std::expected<Value, RunError> bare = partial_new(*vm, call({len}, {}));
    std::expected<Value, RunError> bare_copy = partial_shallow_copy(*vm, *bare);
    ASSERT_TRUE(bare_copy.has_value());
    EXPECT_EQ(shape(*bare_copy), "len||");
    heap.release(*bare_copy);
    heap.release(*bare);
}

// CPython hands out the partial's own tuple and dict; here every read makes a new one, so that
// changing the dict read never changes the partial.
TEST(PartialObjects, AttributesAreNewObjectsOnEveryRead) {
    const testing::ProgramRun run = testing::run_program(
        "from functools import partial\n"
        "def f(*a, **k):\n    return a, k\n"
        "p = partial(f, 1, a=1)\n"
        "print(p.args == p.args, p.args is p.args, p.keywords == p.keywords, p.keywords is p.keywords)\n"
        "kw = p.keywords\nkw['z'] = 9\nprint(p(), kw)\n"
        "e = partial(f)\nprint(e.args is e.args, e.args, e.keywords)\n");
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_EQ(run.uncaught, std::nullopt);
    EXPECT_EQ(run.printed,
              "True False True False\n"
              "((1,), {'a': 1}) {'a': 1, 'z': 9}\n"
              "True () {}\n");
}

}  // namespace
}  // namespace orvik
