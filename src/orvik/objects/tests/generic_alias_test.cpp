// Generic aliases and unions where this interpreter and CPython part ways (a one-item tuple key
// of ClassVar and Final is accepted; Literal drops an unhashable duplicate; a class member of a
// union is written by its bare name; the special forms that cannot be subscribed are refused
// with the interpreter's own wording), and the memory and time checks of Literal's and a union's
// loops, which no CPython run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvik/objects/builtin_type.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/union.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/testing/heap_fixtures.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace {

TEST(GenericAliasProgram, SubscriptionsOfThisInterpreter) {
    struct Case {
        const char* expression;
        const char* outcome;  // what print(expression) shows, or the uncaught exception
    } cases[] = {
        {"ClassVar[(int,)].__args__", "(<class 'int'>,)"},
        {"Final[(None,)]", "typing.Final[NoneType]"},
        {"typing.TypeVar[int]", "TypeError: type 'typing.TypeVar' is not subscriptable"},
        {"typing.Self[int]", "TypeError: typing.Self is not subscriptable"},
        {"typing.Callable[[int], str].__origin__", "typing.Callable"},
        {"typing.Callable[[int], str].nothing", "AttributeError: type object 'Callable' has no attribute 'nothing'"},
        {"Annotated[int, 'm'].__origin__ is int", "True"},
        // CPython skips de-duplication once an argument is unhashable; here equal lists are one.
        {"Literal[[1], [1], (2,)].__args__", "([1], (2,))"},
        {"repr(Node | None), repr(Optional[list[Node]])", "Node | None list[Node] | None"},
        // Comparing aliases nested past the recursion limit stops at the alias's own guard.
        {"deep(list, 5000) == deep(list, 5000)", "RecursionError: maximum recursion depth exceeded"},
        // A union with an unhashable member is itself unhashable (CPython names the member's type).
        {"hash(Union[int, [1]])", "TypeError: unhashable type: 'typing.Union'"},
    };
    for (const Case& c : cases) {
        const std::string source = std::string(
                                       "import typing\nfrom typing import Annotated, ClassVar, Final, Literal, Optional, "
                                       "Union\nclass Node:\n    pass\ndef deep(t, n):\n    a = t[int]\n    for _ in range(n):\n        a = t[a]\n    return a\nprint(") +
                                   c.expression + ")\n";
        const testing::ProgramRun run = testing::run_program(source);
        EXPECT_FALSE(run.failure) << c.expression << ": " << run.failure.value_or("");
        EXPECT_EQ(run.uncaught ? *run.uncaught : run.printed, run.uncaught ? c.outcome : std::string(c.outcome) + "\n")
            << c.expression;
    }
}

class TypeFormLimits : public testing::MachineTest {
protected:
    // A tuple of the ints 0 .. n-1.
    Value ints(size_t n) {
        std::vector<Value> items;
        for (size_t i = 0; i < n; ++i) items.push_back(Value::integer(static_cast<int64_t>(i)));
        return allocate_tuple(items, heap_);
    }
    std::expected<Value, RunError> literal_of(size_t n) {
        const Value key = ints(n);
        std::optional<std::expected<Value, RunError>> r =
            subscript_type_form(*vm_, Value::marker(sid(StaticStrings::Literal)), key);
        heap_.release(key);
        EXPECT_TRUE(r.has_value());
        return std::move(*r);
    }
    std::expected<Value, RunError> union_of(size_t n) {
        std::vector<Value> members;
        for (size_t i = 0; i < n; ++i) members.push_back(Value::integer(static_cast<int64_t>(i)));
        return union_from_members(*vm_, std::move(members));
    }
    void expect_args(std::expected<Value, RunError> r, size_t n, HeapKind kind) {
        ASSERT_TRUE(r) << r.error().message().value_or("");
        ASSERT_TRUE(r->is_ref() && r->entry()->kind() == kind);
        const Value args = kind == HeapKind::Union ? r->entry()->data<Union>().args : r->entry()->data<GenericAlias>().args;
        EXPECT_EQ(args.entry()->data<Tuple>().items().size(), n);
        heap_.release(*r);
    }
};

TEST_F(TypeFormLimits, LoopsCheckTheTimeBeforeEverySixtyFourthItem) {
    testing::ManualClock clock(heap_.tracker());
    heap_.tracker().limits.max_turn_duration = Duration::from_nanos(1000);
    heap_.tracker().start_clock();
    std::expected<Value, RunError> wide = union_of(100);
    testing::ManualClock::now += 5000;  // past the limit
    // 63 items pass without a check; the 64th meets it.
    expect_args(literal_of(63), 63, HeapKind::GenericAlias);
    expect_args(union_of(63), 63, HeapKind::Union);
    // A union's repr is cut at the check: 63 members written, then the mark.
    ASSERT_TRUE(wide);
    std::expected<std::string, RunError> shown = py_repr_text(*vm_, *wide);
    heap_.release(*wide);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->starts_with("0 | 1 | 2 | ")) << *shown;
    EXPECT_TRUE(shown->ends_with(" | 62 | ...[timeout]")) << *shown;
    std::expected<Value, RunError> late[] = {literal_of(64), union_of(64)};
    for (const std::expected<Value, RunError>& r : late) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().exc_type(), ExcType::TimeoutError);
    }
    heap_.tracker().stop_clock();
}

TEST_F(TypeFormLimits, LiteralChecksMemoryBeforeBuildingItsLists) {
    testing::FakeMemoryMeter meter;
    heap_.tracker().limits.max_memory = 1000;
    // Flattening asks 32 bytes an item: 31 items fit in 1000 bytes, 32 do not.
    expect_args(literal_of(31), 31, HeapKind::GenericAlias);
    std::expected<Value, RunError> r = literal_of(32);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().exc_type(), ExcType::MemoryError);
    EXPECT_EQ(r.error().message(), "memory limit exceeded: 1024 bytes > 1000 bytes");
    // A union's loop checks the memory in use, before its 64th member.
    testing::FakeMemoryMeter::in_use = 1001;
    expect_args(union_of(63), 63, HeapKind::Union);
    std::expected<Value, RunError> u = union_of(64);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().exc_type(), ExcType::MemoryError);
    testing::FakeMemoryMeter::in_use = 0;
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// Exactly sixteen typing markers turn into a generic alias when subscripted.
TEST(ParameterisableMarkersTest, TheSixteenMarkers) {
    std::vector<std::string_view> found;
    for (uint16_t id = 0; id < kStaticStringCount; ++id)
        if (is_parameterisable_marker(id)) found.push_back(static_string_text(id));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string_view>{"Annotated", "Callable", "ClassVar", "Dict", "Final", "FrozenSet",
                                                    "Generator", "Iterable", "Iterator", "List", "Literal", "Mapping",
                                                    "Sequence", "Set", "Tuple", "Type"}));
    EXPECT_FALSE(is_parameterisable_marker(static_string_lookup("Optional")));
    EXPECT_FALSE(is_parameterisable_marker(static_string_lookup("Any")));
    EXPECT_FALSE(is_parameterisable_marker(kNoStaticId));
}

}  // namespace
}  // namespace orvik
