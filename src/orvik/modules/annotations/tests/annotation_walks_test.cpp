#include "orvik/modules/annotations/annotation_walks.h"

#include <gtest/gtest.h>

#include "orvik/heap/heap_data.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/identity.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

TEST(ClassVarTextTest, TheTextRule) {
    struct Case {
        const char* text;
        bool class_var;
    } cases[] = {
        {"ClassVar", true},           {"typing.ClassVar[int]", true}, {"'ClassVar'", true},
        {"\"ClassVar[str]\"", true},  {"ClassVar  [int]", true},      {"t.ClassVar", true},
        {"ClassVarX", false},         {"ClassVar.x", false},          {"classvar", false},
        {"List[ClassVar]", false},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(names_class_var(c.text), c.class_var) << c.text;
}

TEST(DataclassFieldWalkTest, SkipsClassVariablesRemovedEntriesAndOtherKeys) {
    Heap heap;
    Interns interns;
    const StringId a = interns.intern("alpha"), b = interns.intern("beta"), c = interns.intern("gamma"),
                   d = interns.intern("delta"), e = interns.intern("epsilon"), f = interns.intern("zeta");
    const Value class_var = marker_value<StaticStrings::ClassVar>();
    GenericAlias alias;
    alias.origin = class_var;
    Value subscripted = heap.allocate_value(std::move(alias));
    ForwardRef ref;
    ref.arg = RcStr("ClassVar[int]");
    Value forward = heap.allocate_value(std::move(ref));

    DictStorage annotations;
    auto add = [&](Value key, Value annotation) {
        // A removed entry is added live, then removed.
        const uint64_t position = annotations.entries.size();
        annotations.append_new(key.is_undefined() ? Value::integer(-1) : key, annotation, position + 1);
        if (key.is_undefined()) annotations.remove_at(position);
    };
    add(Value::intern_string(a), builtin_type_value(Type::Int));
    add(Value::intern_string(b), class_var);
    add(Value::undefined(), Value::none());  // removed
    add(Value::intern_string(c), subscripted);
    add(Value::inline_string("notinterned"), builtin_type_value(Type::Int));
    add(Value::intern_string(d), Value::inline_string("ClassVarX"));
    add(Value::intern_string(e), forward);
    Value quoted = testing::str_of(heap, "'typing.ClassVar'");
    add(Value::intern_string(f), quoted);

    DataclassFieldWalk walk(annotations);
    EXPECT_EQ(walk.next(heap, interns), a);
    EXPECT_EQ(walk.next(heap, interns), d);
    EXPECT_EQ(walk.next(heap, interns), std::nullopt);
    EXPECT_EQ(walk.next(heap, interns), std::nullopt);
    heap.release(subscripted);
    heap.release(forward);
    heap.release(quoted);
}

}  // namespace
}  // namespace orvik
