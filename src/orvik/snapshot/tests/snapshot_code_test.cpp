// Compiled code in snapshots: every code object and function record the compiler makes for the
// programs of the machine's corpus and the examples reads back as written, with the stack depth the builder
// computed, and writes the same bytes again; the verifier refuses forged code with its text.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvik/bytecode/builder.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/snapshot/code.h"
#include "orvik/snapshot/frames.h"
#include "orvik/testing/program_compile.h"

namespace orvik::snapshot {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> written_code(const Code& code) {
    cbor::Encoder e;
    write_code(e, code);
    return e.take();
}
std::vector<uint8_t> written_function(const FunctionRecord& f) {
    cbor::Encoder e;
    write_function_record(e, f);
    return e.take();
}

void expect_same_code(const Code& a, const Code& b) {
    EXPECT_EQ(a.bytecode, b.bytecode);
    EXPECT_EQ(a.constants.size(), b.constants.size());
    EXPECT_EQ(a.locations, b.locations);
    EXPECT_EQ(a.exception_table, b.exception_table);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.max_stack, b.max_stack);
}

void check_code_round_trip(const Code& code) {
    const auto bytes = written_code(code);
    SnapshotDecoder d(bytes);
    auto back = read_code(d);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_TRUE(d.at_end());
    expect_same_code(code, *back);
    EXPECT_EQ(written_code(*back), bytes);
}

TEST(SnapshotCodeTest, CorpusCodeReadsBackWithItsStackDepth) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::vector<fs::path> sources;
    for (const char* dir : {"src/orvik/tests/data/vm_corpus", "examples"})
        for (const auto& entry : fs::directory_iterator(fs::path(root ? root : ".") / dir))
            if (entry.path().extension() == ".py") sources.push_back(entry.path());
    size_t programs = 0, functions = 0;
    for (const fs::path& path : sources) {
        const fs::directory_entry entry(path);
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        Interns interns;
        NameMap names;
        auto module = testing::compile_source(text.str(), interns, names);
        if (!module) continue;  // a program that expects a compile error
        ++programs;
        check_code_round_trip(*module);
        for (uint64_t i = 0; i < interns.function_count(); ++i) {
            const FunctionRecord& f = interns.get_function(FunctionId(static_cast<uint32_t>(i)));
            SCOPED_TRACE(i);
            const auto bytes = written_function(f);
            SnapshotDecoder d(bytes);
            auto back = read_function_record(d);
            ASSERT_TRUE(back.has_value()) << back.error().text();
            expect_same_code(*f.code, *(*back)->code);
            EXPECT_EQ((*back)->name, f.name);
            EXPECT_EQ((*back)->range, f.range);
            EXPECT_EQ((*back)->namespace_size, f.namespace_size);
            EXPECT_EQ((*back)->default_count, f.default_count);
            EXPECT_EQ((*back)->is_async, f.is_async);
            EXPECT_EQ((*back)->annotate, f.annotate);
            EXPECT_EQ((*back)->cell_var_slots, f.cell_var_slots);
            EXPECT_EQ((*back)->free_var_slots, f.free_var_slots);
            EXPECT_EQ(written_function(**back), bytes);
            ++functions;
        }
    }
    EXPECT_GT(programs, 95u);
    EXPECT_GT(functions, 300u);
}

// Opcode bytes of the forged code below.
constexpr uint8_t kPop = 0, kLoadConst = 4, kLoadNone = 5, kJump = 88, kJumpIfFalse = 90, kJumpIfTrueOrPop = 91,
                  kReturn = 101;

TEST(SnapshotCodeTest, VerifierRefusesForgedCode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytecode;
        std::vector<ExceptionEntry> table;
        std::string refusal;  // empty: accepted
        uint32_t max_stack = 0;
    };
    using K = ExceptionKind;
    const Case cases[] = {
        {"return None", {kLoadNone, kReturn}, {}, "", 1},
        {"empty code", {}, {}, "", 0},
        {"no opcode", {200}, {}, "code object: byte 200 at offset 0 is no opcode"},
        {"operand cut short", {kLoadConst, 0}, {}, "code object: the instruction at offset 0 runs past the end of the bytecode"},
        {"falls off the end", {kLoadNone}, {}, "code object: the instruction at offset 0 runs off the end of the bytecode"},
        {"pops an empty stack", {kPop, kLoadNone, kReturn}, {}, "code object: the operand stack underflows at offset 0"},
        {"jumps into an operand", {kJump, 0xFE, 0xFF}, {},
         "code object: the jump at offset 0 lands on offset 1, which starts no instruction"},
        {"jumps before the code", {kJump, 0xF0, 0xFF}, {},
         "code object: the jump at offset 0 lands on offset -13, which starts no instruction"},
        {"jumps past the end", {kJump, 0x05, 0x00}, {},
         "code object: the jump at offset 0 lands on offset 8, which starts no instruction"},
        // A loop that pushes one more value on every turn.
        {"grows on every turn", {kLoadNone, kJump, 0xFC, 0xFF}, {},
         "code object: offset 0 is reached with operand depths 0 and 1"},
        // `x or None`: the or-pop jump keeps its value, the fall-through path pushes another.
        {"or-pop keeps the value", {kLoadNone, kJumpIfTrueOrPop, 1, 0, kLoadNone, kReturn}, {}, "", 1},
        {"conditional jump pops", {kLoadNone, kJumpIfFalse, 0, 0, kLoadNone, kReturn}, {}, "", 1},
        {"handler at a consumed depth", {kLoadNone, kReturn, kReturn}, {{0, 2, 2, 0, 0, K::Consuming}}, "", 1},
        {"cleanup handler with nothing to return", {kLoadNone, kReturn, kReturn}, {{0, 2, 2, 0, 0, K::Cleanup}},
         "code object: the operand stack underflows at offset 2"},
        {"handler inside an instruction", {kLoadConst, 0, 0, kReturn}, {{0, 4, 1, 0, 0, K::Cleanup}},
         "code object: exception-table entry 0 hands over to offset 1, which starts no instruction"},
        {"handler at the end", {kLoadNone, kReturn}, {{0, 2, 2, 0, 0, K::Cleanup}},
         "code object: exception-table entry 0 hands over to offset 2, which starts no instruction"},
        {"range past the code", {kLoadNone, kReturn}, {{0, 3, 0, 0, 0, K::Cleanup}},
         "code object: exception-table entry 0 covers 0 to 3, outside the bytecode of 2 bytes"},
        {"range backwards", {kLoadNone, kReturn}, {{1, 0, 0, 0, 0, K::Cleanup}},
         "code object: exception-table entry 0 covers 1 to 0, outside the bytecode of 2 bytes"},
        {"range inside an instruction", {kLoadConst, 0, 0, kReturn}, {{1, 4, 3, 0, 0, K::Consuming}},
         "code object: exception-table entry 0 covers 1 to 4, not instruction bounds"},
        {"keeps more than it protects", {kLoadNone, kReturn, kReturn}, {{0, 2, 2, 7, 0, K::Consuming}},
         "code object: exception-table entry 0 keeps 7 operands where offset 0 holds 0"},
        {"keeps what the protected code holds", {kLoadNone, kLoadNone, kPop, kReturn, kReturn},
         {{1, 3, 4, 1, 0, K::Consuming}}, "", 2},
        {"two handlers at different depths", {kLoadNone, kReturn, kLoadNone, kReturn},
         {{0, 2, 2, 0, 0, K::Cleanup}, {0, 2, 2, 1, 0, K::Cleanup}},
         "code object: offset 2 is reached with operand depths 0 and 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Code code;
        code.bytecode = c.bytecode;
        code.constants = {Value::none()};
        code.exception_table = c.table;
        auto refusal = verify_code(code);
        EXPECT_EQ(refusal.value_or(""), c.refusal);
        if (!refusal) {
            EXPECT_EQ(code.max_stack, c.max_stack);
        }
    }

    Code with_ref;
    with_ref.bytecode = {kLoadNone, kReturn};
    with_ref.constants = {Value::ref_unresolved(HeapId(0))};
    EXPECT_EQ(verify_code(with_ref).value_or(""), "code object: a constant refers to the heap");

    Code out_of_order;
    out_of_order.bytecode = {kLoadNone, kReturn};
    out_of_order.locations = {LocationEntry{1, CodeRange{1, 0, 4}, std::nullopt}, LocationEntry{0, CodeRange{1, 0, 4}, std::nullopt}};
    EXPECT_EQ(verify_code(out_of_order).value_or(""), "code object: location entry 1 is out of order or ends before it starts");
    out_of_order.locations = {LocationEntry{0, CodeRange{1, 5, 4}, std::nullopt}};
    EXPECT_EQ(verify_code(out_of_order).value_or(""), "code object: location entry 0 is out of order or ends before it starts");
}

TEST(SnapshotCodeTest, InstructionStarts) {
    Code code;
    code.bytecode = {kLoadConst, 0, 0, kReturn};
    EXPECT_TRUE(at_instruction_start(code, 0));
    EXPECT_FALSE(at_instruction_start(code, 1));
    EXPECT_FALSE(at_instruction_start(code, 2));
    EXPECT_TRUE(at_instruction_start(code, 3));
    EXPECT_FALSE(at_instruction_start(code, 4));
    EXPECT_FALSE(at_instruction_start(code, uint64_t{1} << 32));
}

// A loaded frame stack is held to the code it runs.
TEST(SnapshotCodeTest, FramesAreCheckedAgainstTheirCode) {
    Interns interns;
    NameMap names;
    auto module = testing::compile_source("def f(a):\n    return [a] + [a]\nx = f(1)\n", interns, names);
    ASSERT_TRUE(module.has_value()) << module.error();
    ASSERT_EQ(interns.function_count(), 1u);
    const Code& fcode = *interns.get_function(FunctionId(0)).code;
    // An offset inside the function's first instruction with an operand, and its next start.
    uint32_t inside = 0, next_start = 0;
    for (uint32_t at = 0; at < fcode.bytecode.size();) {
        auto ins = decode_instruction(fcode.bytecode, at);
        ASSERT_TRUE(ins.has_value());
        if (ins->length > 1 && inside == 0) inside = at + 1, next_start = at + ins->length;
        at += ins->length;
    }
    ASSERT_NE(inside, 0u);
    // The same inside the module's code, where the function's frame was called from.
    uint32_t module_inside = 0;
    for (uint32_t at = 0; at < module->bytecode.size() && module_inside == 0;) {
        auto ins = decode_instruction(module->bytecode, at);
        ASSERT_TRUE(ins.has_value());
        if (ins->length > 1) module_inside = at + 1;
        at += ins->length;
    }
    ASSERT_NE(module_inside, 0u);

    // The module's frame (no locals) under the function's frame (one local).
    auto frames = [&] {
        std::vector<DumpedFrameForm> v(2);
        v[0].ip = 0;
        v[1].function_id = 0;
        v[1].ip = next_start;
        v[1].stack_base = 0;
        v[1].locals_count = 1;
        v[1].exception_stack_base = 0;
        v[1].call_offset = 0;  // the module's first instruction
        return v;
    };
    FrameBounds bounds{&interns, &*module, 1, 0, std::nullopt};
    EXPECT_EQ(check_frames(frames(), bounds).value_or(""), "");

    struct Case {
        const char* name;
        std::function<void(std::vector<DumpedFrameForm>&, FrameBounds&)> forge;
        std::string refusal;
    };
    const Case cases[] = {
        {"function 99 of 1", [](auto& f, auto&) { f[1].function_id = 99; }, "snapshot frame 1: function 99 does not exist"},
        {"ip of 2^32", [](auto& f, auto&) { f[1].ip = uint64_t{1} << 32; },
         "snapshot frame 1: ip 4294967296 starts no instruction of its code"},
        {"ip inside an instruction", [&](auto& f, auto&) { f[1].ip = inside; },
         fmt::format("snapshot frame 1: ip {} starts no instruction of its code", inside)},
        {"ip at the end of the code", [&](auto& f, auto&) { f[1].ip = fcode.bytecode.size(); },
         fmt::format("snapshot frame 1: ip {} starts no instruction of its code", fcode.bytecode.size())},
        {"call offset inside an instruction of the caller", [&](auto& f, auto&) { f[1].call_offset = module_inside; },
         fmt::format("snapshot frame 1: call offset {} starts no instruction of its caller's code", module_inside)},
        {"call offset at an instruction of the callee only", [&](auto& f, auto&) { f[1].call_offset = next_start; },
         next_start == 0 || at_instruction_start(*module, next_start)
             ? std::string()
             : fmt::format("snapshot frame 1: call offset {} starts no instruction of its caller's code", next_start)},
        {"the outermost frame's call offset names no code here", [&](auto& f, auto&) { f[0].call_offset = module_inside; },
         ""},
        {"locals other than the function's", [](auto& f, auto& b) { f[1].locals_count = 2, b.stack_length = 2; },
         "snapshot frame 1: 2 locals for a function of 1 slots"},
        {"locals beyond the stack", [](auto&, auto& b) { b.stack_length = 0; }, "snapshot frame 1: locals end at 1, beyond 0"},
        {"a caller's locals over its callee", [](auto& f, auto&) { f[0].locals_count = 1; },
         "snapshot frame 0: locals end at 1, beyond 0"},
        {"a base beyond 32 bits", [](auto& f, auto&) { f[1].stack_base = uint64_t{1} << 32; },
         "snapshot frame 1: a stack base beyond 32 bits"},
        {"more operands than the code holds", [&](auto&, auto& b) { b.stack_length = 1 + fcode.max_stack + 1; },
         fmt::format("snapshot frame 1: {} operands above its locals where its code holds at most {}", fcode.max_stack + 1,
                     fcode.max_stack)},
        {"an exception base beyond the exception stack", [](auto& f, auto&) { f[1].exception_stack_base = 1; },
         "snapshot frame 1: exception-stack base 1 outside the exception stack of 0"},
        {"exception bases out of order", [](auto& f, auto& b) { f[0].exception_stack_base = 2, b.exception_stack_length = 2; },
         "snapshot frame 1: exception-stack base 0 outside the exception stack of 2"},
        {"the current instruction after ip", [&](auto&, auto& b) { b.instruction_ip = next_start + 1; },
         fmt::format("snapshot frame 1: current instruction {} starts no instruction before ip {}", next_start + 1, next_start)},
        {"operands and no frame", [](auto& f, auto&) { f.clear(); }, "snapshot holds 1 operands and no frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = frames();
        FrameBounds b = bounds;
        c.forge(f, b);
        EXPECT_EQ(check_frames(f, b).value_or(""), c.refusal);
    }
}

}  // namespace
}  // namespace orvik::snapshot
