// The call of an annotate function under its annotate-call context: each fake-globals mode
// decides what a name found nowhere becomes, the class dict is read before the globals, the owner
// and class flag go into the forward references, and a callable that is no compiled function is
// called as it is.
#include <gtest/gtest.h>

#include <string>

#include "orvik/bytecode/vm/call_annotations.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/heap/release.h"
#include "orvik/objects/str_table.h"
#include "orvik/repr/repr.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/dict.h"
#include "orvik/types/typing.h"

namespace orvik {
namespace call_annotate_test {

// The dict's entries as "key=value" texts, a forward reference as "ref(text, owner, is_class)".
std::string describe(VM& vm, const Value& dict) {
    std::string out;
    for (const DictEntry& e : dict.entry()->data<Dict>().table.entries) {
        if (e.removed()) continue;
        if (!out.empty()) out += " ";
        out += *py_repr_text(vm, e.key) + "=";
        if (e.value.is_ref() && e.value.entry()->kind() == HeapKind::ForwardRef) {
            const ForwardRef& ref = e.value.entry()->data<ForwardRef>();
            out += "ref(" + std::string(ref.arg.view()) + ", " + *py_repr_text(vm, ref.values[1]) + ", " +
                   *py_repr_text(vm, ref.values[2]) + ")";
        } else {
            out += *py_repr_text(vm, e.value);
        }
    }
    return out;
}

struct Case {
    const char* name;
    uint8_t mode;
    bool stringify_all;
    bool class_dict;  // a dict {'missing': 5} read first
    const char* expected;  // the annotations, or "!" and the exception's text
};

TEST(CallAnnotateTest, FakeGlobalsModesDecideWhatAMissingNameBecomes) {
    const Case cases[] = {
        {"forward references", 1, false, false, "'a'=ref(missing, 7, True) 'b'=<class 'int'>"},
        {"every name a forward reference", 1, true, false, "'a'=ref(missing, 7, True) 'b'=ref(int, 7, True)"},
        {"strict evaluation", 2, false, false, "!NameError: name 'missing' is not defined"},
        {"the class dict first", 2, false, true, "'a'=5 'b'=<class 'int'>"},
        {"the class dict under forward references", 1, false, true, "'a'=5 'b'=<class 'int'>"},
        {"a plain call with every name found", 0, false, true, "'a'=5 'b'=<class 'int'>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        testing::ProgramRun run = testing::run_program("def f(a: missing, b: int): pass\nf", [&](VM& vm, Value f) {
            std::optional<HeapId> class_dict;
            if (c.class_dict) {
                Dict d;
                d.table.append_new(Value::intern_string(vm.interns.intern("missing")), Value::integer(5),
                                   string_hash("missing"));
                class_dict = vm.heap.allocate_value(std::move(d)).heap_id();
            }
            HeapGuard<Value> annotate(*function_annotate_attr(vm, f), vm.heap);
            FakeGlobalsSetting setting{c.mode, true, c.stringify_all, Value::integer(7)};
            std::expected<Value, RunError> r =
                call_sync(vm, call_annotate_function(vm, annotate.get(), 1, class_dict, setting));
            if (class_dict) vm.heap.dec_ref(*class_dict);
            if (!r) {
                got = "!" + testing::uncaught_text(r.error());
                return;
            }
            got = describe(vm, *r);
            vm.heap.release(*r);
        });
        ASSERT_FALSE(run.failure) << *run.failure;
        EXPECT_EQ(got, c.expected);
    }
}

// The format reaches the annotate function as its argument; a callable that is not a compiled
// function is called with it and no context.
TEST(CallAnnotateTest, TheFormatIsTheOneArgument) {
    struct Call {
        const char* source;
        int64_t format;
        const char* expected;
    };
    const Call calls[] = {
        {"def f(a: int): pass\nf.__annotate__", 2, "{'a': <class 'int'>}"},
        {"def f(a: int): pass\nf.__annotate__", 3, "!NotImplementedError"},
        {"lambda format: [format, format]", 4, "[4, 4]"},
        {"str", 5, "'5'"},
        {"len", 1, "!TypeError: object of type 'int' has no len()"},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.source);
        std::string got;
        testing::ProgramRun run = testing::run_program(c.source, [&](VM& vm, Value callee) {
            std::expected<Value, RunError> r =
                call_sync(vm, call_annotate_function(vm, callee, c.format, std::nullopt, FakeGlobalsSetting{}));
            if (!r) {
                got = "!" + testing::uncaught_text(r.error());
                return;
            }
            got = *py_repr_text(vm, *r);
            vm.heap.release(*r);
        });
        ASSERT_FALSE(run.failure) << *run.failure;
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace call_annotate_test
}  // namespace orvik
