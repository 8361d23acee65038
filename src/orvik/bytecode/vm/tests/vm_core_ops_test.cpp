// The opcodes of ordinary programs (container building, items, iteration, function creation,
// unpacking, f-strings, asserts, raise-from), through compiled programs: each case of
// tests/data/core_ops/cases.txt is a small program whose last expression's repr, or uncaught
// exception, CPython 3.14 gave (make_goldens.py). A case that reaches an opcode or a callee this
// build does not have yet is reported as waiting, never compared. Hand-assembled code covers
// what compiled code cannot reach: the internal errors of malformed stacks and the shuffles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/op.h"
#include "orvik/repr/repr.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace vm_core_ops_test {

std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(VmCoreOps, CompiledCasesMatchCPython) {
    for (const std::string& line : testing::data_lines("bytecode/vm/tests/data/core_ops/cases.txt")) {
        const size_t tab = line.rfind('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string source = unescape(line.substr(0, tab));
        const std::string expected = unescape(line.substr(tab + 1));
        std::string result;
        testing::ProgramRun run = testing::run_program(source, [&](VM& vm, Value v) {
            auto text = py_repr_text(vm, v);
            result = text ? *text : "repr failed";
        });
        if (run.uncaught) result = "!" + *run.uncaught;
        EXPECT_FALSE(run.failure) << source << "\n" << run.failure.value_or("");
        EXPECT_EQ(result, expected) << source;
    }
}

// Hand-assembled module code run on a fresh machine: the returned value's repr, or the error.
struct AsmRun {
    Heap heap;
    Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    CodeBuilder b;

    AsmRun& op(Opcode opcode, const Operand& operand = Operand::none()) {
        EXPECT_TRUE(b.emit(opcode, operand).has_value()) << opcode_name(opcode);
        return *this;
    }

    std::string run() {
        const Code code = std::move(b).build();
        std::string result;
        {
            VM vm({Value::undefined()}, code, names, interns, heap);
            FrameExit exit = run_dispatch_loop(vm);
            if (auto* r = std::get_if<frame_exit::Returned>(&exit)) {
                auto text = py_repr_text(vm, r->value);
                result = text ? *text : "repr failed";
                heap.release(r->value);
            } else if (auto* e = std::get_if<frame_exit::Error>(&exit)) {
                result = e->error.is_internal() ? "internal: " + e->error.internal_message()
                                                : "!" + testing::uncaught_text(e->error);
            }
        }
        heap.release(empty_tuple);
        EXPECT_EQ(heap.live_count(), 0u);
        EXPECT_TRUE(heap.audit().empty());
        return result;
    }
};

TEST(VmCoreOps, StackShuffles) {
    struct Case {
        Opcode op;
        uint8_t n;
        const char* result;
    };
    // [1, 2, 3] with 3 on top, then the shuffle, then the whole stack as a tuple.
    const Case cases[] = {
        {Opcode::LiftToTop, 2, "(2, 3, 1)"}, {Opcode::SinkTop, 2, "(3, 1, 2)"},
        {Opcode::LiftToTop, 1, "(1, 3, 2)"}, {Opcode::SinkTop, 1, "(1, 3, 2)"},
        {Opcode::LiftToTop, 0, "(1, 2, 3)"}, {Opcode::SinkTop, 0, "(1, 2, 3)"},
    };
    for (const Case& c : cases) {
        AsmRun a;
        a.op(Opcode::LoadSmallInt, Operand::i8(1)).op(Opcode::LoadSmallInt, Operand::i8(2));
        a.op(Opcode::LoadSmallInt, Operand::i8(3)).op(c.op, Operand::u8(c.n));
        a.op(Opcode::BuildTuple, Operand::u16(3)).op(Opcode::ReturnValue);
        EXPECT_EQ(a.run(), c.result) << opcode_name(c.op) << " " << int(c.n);
    }
    // Dup2 of a list shares it: both copies are the one object.
    AsmRun a;
    a.op(Opcode::LoadSmallInt, Operand::i8(7)).op(Opcode::BuildList, Operand::u16(0));
    a.op(Opcode::Dup2).op(Opcode::BuildTuple, Operand::u16(4)).op(Opcode::ReturnValue);
    EXPECT_EQ(a.run(), "(7, [], 7, [])");
}

TEST(VmCoreOps, MalformedStacksAreInternalErrors) {
    struct Case {
        const char* what;
        void (*build)(AsmRun&);
        const char* result;
    };
    const Case cases[] = {
        {"ForIter on an int",
         [](AsmRun& a) {
             a.op(Opcode::LoadSmallInt, Operand::i8(1)).op(Opcode::ForIter, Operand::offset(0));
         },
         "internal: ForIter: expected iterator ref on stack"},
        {"MakeClosure over an int",
         [](AsmRun& a) {
             a.op(Opcode::LoadSmallInt, Operand::i8(1)).op(Opcode::MakeClosure, Operand::u16u8u8(0, 0, 1));
         },
         "internal: MakeClosure: expected cell reference on stack"},
        {"ListAppend to an int",
         [](AsmRun& a) {
             a.op(Opcode::LoadSmallInt, Operand::i8(1)).op(Opcode::BuildList, Operand::u16(0));
             a.op(Opcode::ListAppend, Operand::u8(0));
         },
         "internal: ListAppend: expected list ref on stack"},
        {"ListAppend to a tuple",
         [](AsmRun& a) {
             a.op(Opcode::LoadSmallInt, Operand::i8(1)).op(Opcode::LoadSmallInt, Operand::i8(2));
             a.op(Opcode::BuildTuple, Operand::u16(1)).op(Opcode::BuildList, Operand::u16(0));
             a.op(Opcode::ListAppend, Operand::u8(0));
         },
         "internal: ListAppend: expected list on heap"},
        {"SetAdd to a list",
         [](AsmRun& a) {
             a.op(Opcode::BuildList, Operand::u16(0)).op(Opcode::LoadSmallInt, Operand::i8(2));
             a.op(Opcode::SetAdd, Operand::u8(0));
         },
         "internal: SetAdd: expected set on heap"},
        {"DictSetItem to a list",
         [](AsmRun& a) {
             a.op(Opcode::BuildList, Operand::u16(0)).op(Opcode::LoadSmallInt, Operand::i8(2));
             a.op(Opcode::BuildList, Operand::u16(0)).op(Opcode::DictSetItem, Operand::u8(0));
         },
         "internal: DictSetItem: expected dict on heap"},
        {"ListToTuple of an int",
         [](AsmRun& a) { a.op(Opcode::LoadSmallInt, Operand::i8(2)).op(Opcode::ListToTuple); },
         "internal: ListToTuple: expected list ref"},
        {"ListToTuple of a tuple",
         [](AsmRun& a) {
             a.op(Opcode::LoadSmallInt, Operand::i8(2)).op(Opcode::BuildTuple, Operand::u16(1));
             a.op(Opcode::ListToTuple);
         },
         "internal: ListToTuple: expected list"},
    };
    for (const Case& c : cases) {
        AsmRun a;
        c.build(a);
        a.op(Opcode::ReturnValue);
        EXPECT_EQ(a.run(), c.result) << c.what;
    }
}

// A handler that would keep more operands than the stack holds (code the compiler never makes,
// but a loaded snapshot could carry) ends the run with an internal error.
TEST(VmCoreOps, AHandlerAboveTheStackIsAnInternalError) {
    AsmRun a;
    a.op(Opcode::LoadSmallInt, Operand::i8(1)).op(Opcode::Raise).op(Opcode::LoadNone).op(Opcode::ReturnValue);
    Code code = std::move(a.b).build();
    code.exception_table.push_back(ExceptionEntry{0, 3, 3, 5, 0, ExceptionKind::Consuming});
    std::string result;
    {
        VM vm({Value::undefined()}, code, a.names, a.interns, a.heap);
        FrameExit exit = run_dispatch_loop(vm);
        auto* e = std::get_if<frame_exit::Error>(&exit);
        ASSERT_NE(e, nullptr);
        result = e->error.is_internal() ? e->error.internal_message() : testing::uncaught_text(e->error);
    }
    EXPECT_EQ(result, "handler stack depth 5 exceeds the stack of 0");
    a.heap.release(a.empty_tuple);
    EXPECT_EQ(a.heap.live_count(), 0u);
}

TEST(VmCoreOps, FunctionsWithoutDefaultsAreImmediates) {
    AsmRun a;
    a.op(Opcode::MakeFunction, Operand::u16u8(3, 0)).op(Opcode::ReturnValue);
    const Code code = std::move(a.b).build();
    VM vm({Value::undefined()}, code, a.names, a.interns, a.heap);
    FrameExit exit = run_dispatch_loop(vm);
    auto* r = std::get_if<frame_exit::Returned>(&exit);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(same_bits(r->value, Value::def_function(FunctionId(3))));
    EXPECT_EQ(a.heap.live_count(), 1u);  // the shared empty tuple only
}

// A namespace frame counts against the depth like any frame, except when it is started from the
// idle frame: then neither its push nor its pop changes the depth.
TEST(VmCoreOps, NamespaceFramesCountDepthOnlyFromARunningFrame) {
    AsmRun a;
    a.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    const Code module = std::move(a.b).build();
    CodeBuilder body;
    ASSERT_TRUE(body.emit(Opcode::LoadNone).has_value());
    ASSERT_TRUE(body.emit(Opcode::ReturnValue).has_value());
    auto record = std::make_shared<FunctionRecord>();
    record->code = std::make_shared<const Code>(std::move(body).build());
    record->name = a.interns.intern("<string>");
    record->namespace_size = 2;
    const FunctionId function = a.interns.add_function(std::move(record));
    {
        VM vm({Value::undefined()}, module, a.names, a.interns, a.heap);
        ASSERT_TRUE(vm.push_namespace_frame(function, nullptr).has_value());
        EXPECT_EQ(vm.depth, 1u);
        EXPECT_EQ(vm.stack.size(), 2u);  // the namespace's two unbound slots
        vm.pop_frame();
        EXPECT_EQ(vm.depth, 0u);
        EXPECT_EQ(vm.stack.size(), 0u);

        vm.reset_to_module();
        ASSERT_TRUE(vm.push_namespace_frame(function, nullptr).has_value());
        EXPECT_EQ(vm.depth, 0u);
        vm.pop_frame();
        EXPECT_EQ(vm.depth, 0u);

        VM limited({Value::undefined()}, module, a.names, a.interns, a.heap);
        a.heap.tracker().recursion_limit_override = 0;
        auto refused = limited.push_namespace_frame(function, nullptr);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().exc_type(), ExcType::RecursionError);
        EXPECT_EQ(limited.stack.size(), 0u);
        EXPECT_TRUE(limited.frames.empty());
    }
    a.heap.release(a.empty_tuple);
    EXPECT_EQ(a.heap.live_count(), 0u);
}

}  // namespace vm_core_ops_test
}  // namespace orvik
