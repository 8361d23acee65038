// A class pattern over an object the host owns: its own attributes are read in place, any other
// attribute leaves the loop with an attribute lookup in the class-pattern mode, and the answer
// (the value and true, or None and false) lets the pattern go on.
#include <gtest/gtest.h>

#include <string>

#include "orvik/objects/str_table.h"
#include "orvik/repr/repr.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/class.h"

namespace orvik {
namespace {

constexpr std::string_view kSource =
    "r = 'no match'\n"
    "match h:\n"
    "    case P(x=a, y=b):\n"
    "        r = (a, b)\n"
    "r\n";

struct HostAnswer {
    bool found;
    const char* result;
};

TEST(MatchHost, MissingAttributesAreLookedUpByTheHost) {
    for (const HostAnswer answer : {HostAnswer{true, "(1, 2)"}, HostAnswer{false, "'no match'"}}) {
        Heap heap;
        const Value empty_tuple = heap.allocate_value(Tuple{});
        Interns interns;
        NameMap names;
        std::expected<Code, std::string> code = testing::compile_source(kSource, interns, names);
        ASSERT_TRUE(code.has_value()) << code.error();

        HostClassType type;
        type.name = RcStr("Point");
        type.identity[0] = 7;
        const Value cls = heap.allocate_value(std::move(type));
        HostClass object;
        object.identity[0] = 9;
        object.class_id = cls.entry()->heap_id();
        heap.inc_ref(object.class_id);
        const StringId x = interns.intern("x");
        ASSERT_FALSE(set_str_entry(object.attrs, Value::intern_string(x), str_key_of(x, interns), Value::integer(1),
                                   heap, interns));
        const Value instance = heap.allocate_value(std::move(object));

        std::vector<Value> globals(names.size(), Value::undefined());
        globals[*names.slot_of(interns.intern("h"))] = instance;
        globals[*names.slot_of(interns.intern("P"))] = cls;
        std::string result;
        {
            VM vm(std::move(globals), *code, names, interns, heap);
            FrameExit exit = run_dispatch_loop(vm);
            auto* lookup = std::get_if<frame_exit::AttributeLookup>(&exit);
            ASSERT_NE(lookup, nullptr);
            EXPECT_EQ(lookup->attribute.view(), "y");
            EXPECT_EQ(lookup->class_name.view(), "Point");
            EXPECT_EQ(lookup->object[0], 9);
            EXPECT_FALSE(lookup->type_object);
            EXPECT_EQ(lookup->fallback, LookupFallback::MatchAttr);
            // The answer as the resumption applies it in the class-pattern mode.
            vm.push(answer.found ? Value::integer(2) : Value::none());
            vm.push(Value::boolean(answer.found));
            exit = run_dispatch_loop(vm);
            auto* returned = std::get_if<frame_exit::Returned>(&exit);
            ASSERT_NE(returned, nullptr);
            auto text = py_repr_text(vm, returned->value);
            result = text ? *text : "repr failed";
            heap.release(returned->value);
        }
        EXPECT_EQ(result, answer.result);
        heap.release(empty_tuple);
        heap.collect_garbage();
        EXPECT_EQ(heap.live_count(), 0u);
    }
}

}  // namespace
}  // namespace orvik
