#include "orvik/bytecode/vm/vm.h"

#include <gtest/gtest.h>

#include <memory>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/name_map.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/types/dict.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {
namespace {

using O = Operand;

constexpr uint32_t kFile = 129;  // the script name's id in these tests

// Hand-assembled code: a builder that fails the test on any compile error.
struct Asm {
    CodeBuilder b;

    Asm& op(Opcode opcode, const Operand& operand = O::none()) {
        auto r = b.emit(opcode, operand);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
        return *this;
    }
    Asm& at(uint32_t start, uint32_t end) {
        b.set_location(CodeRange{kFile, start, end});
        return *this;
    }
    Label jump(Opcode opcode) {
        auto l = b.emit_jump(opcode);
        EXPECT_TRUE(l.has_value());
        return l.value_or(Label{});
    }
    Asm& patch(const Label& l) {
        EXPECT_TRUE(b.patch_jump(l).has_value());
        return *this;
    }
    uint16_t constant(Value v) { return b.add_const(v).value(); }
    uint32_t here() const { return b.position(); }
    std::shared_ptr<const Code> build() {
        return std::make_shared<const Code>(std::move(b).build());
    }
};

Value exc_class(ExcType e) { return builtin_type_value(exc_type_builtin_type(e)); }

class VmTest : public ::testing::Test {
protected:
    VmTest() { EXPECT_EQ(interns.intern("main.py").value, kFile); }

    ~VmTest() override { finish(); }

    // Drops the machine; every object the run made must be gone with it.
    void finish() {
        vm.reset();
        for (const Value& v : held) heap.release(v);
        held.clear();
        EXPECT_EQ(heap.live_count(), 0u) << "objects leaked by the run";
        EXPECT_TRUE(heap.audit().empty());
    }

    // A fresh machine over `module` whose globals are named `global_names` (all unbound).
    VM& start(std::shared_ptr<const Code> module, std::vector<std::string> global_names = {}) {
        vm.reset();
        names = NameMap();
        module_code = std::move(module);
        for (const std::string& name : global_names) {
            EXPECT_TRUE(names.slot_for(interns.intern(name), CodeRange{}).has_value());
        }
        std::vector<Value> globals(std::max<size_t>(global_names.size(), 4), Value::undefined());
        vm = std::make_unique<VM>(std::move(globals), *module_code, names, interns, heap);
        return *vm;
    }

    FunctionId function(std::shared_ptr<const Code> code, std::string_view name,
                        uint32_t namespace_size, std::vector<uint16_t> free_slots = {},
                        std::vector<CellVarSlot> cell_slots = {}) {
        auto r = std::make_shared<FunctionRecord>();
        r->code = std::move(code);
        r->name = interns.intern(name);
        r->namespace_size = namespace_size;
        r->free_var_slots = std::move(free_slots);
        r->cell_var_slots = std::move(cell_slots);
        return interns.add_function(std::move(r));
    }

    FrameExit run() { return run_dispatch_loop(*vm); }

    // The returned value; the test holds it until the end.
    Value returned(FrameExit exit) {
        auto* r = std::get_if<frame_exit::Returned>(&exit);
        EXPECT_NE(r, nullptr) << describe(exit);
        if (!r) return Value::none();
        held.push_back(r->value);
        return r->value;
    }

    RunError failed(FrameExit exit) {
        auto* e = std::get_if<frame_exit::Error>(&exit);
        EXPECT_NE(e, nullptr) << describe(exit);
        if (!e) return RunError::internal("no error");
        return std::move(e->error);
    }

    static std::string describe(const FrameExit& exit) {
        if (auto* e = std::get_if<frame_exit::Error>(&exit)) {
            if (e->error.is_internal()) return "internal error: " + e->error.internal_message();
            return std::string(types::exc_type_name(e->error.exc_type())) + ": " +
                   e->error.message().value_or("");
        }
        if (std::holds_alternative<frame_exit::Returned>(exit)) return "returned";
        if (std::holds_alternative<frame_exit::NameLookup>(exit)) return "name lookup";
        return "another exit";
    }

    StringId id(std::string_view text) { return interns.intern(text); }

    Heap heap;
    Interns interns;
    NameMap names;
    std::shared_ptr<const Code> module_code;
    std::unique_ptr<VM> vm;
    std::vector<Value> held;
};

TEST_F(VmTest, StackShufflesConstantsAndGlobals) {
    Asm a;
    const uint16_t one = a.constant(Value::integer(1));
    a.op(Opcode::LoadSmallInt, O::i8(-1))
        .op(Opcode::LoadSmallInt, O::i8(-128))
        .op(Opcode::LoadConst, O::u16(one))
        // [-1, -128, 1] -> Rot3 -> [1, -1, -128] -> Rot2 -> [1, -128, -1]
        .op(Opcode::Rot3)
        .op(Opcode::Rot2)
        .op(Opcode::StoreGlobal, O::u16(0))
        .op(Opcode::StoreGlobal, O::u16(1))
        .op(Opcode::StoreGlobal, O::u16(2))
        .op(Opcode::LoadTrue)
        .op(Opcode::LoadFalse)
        .op(Opcode::Pop)
        .op(Opcode::Nop)
        .op(Opcode::StoreGlobal, O::u16(3))
        .op(Opcode::LoadGlobal, O::u16(2))
        .op(Opcode::ReturnValue);
    VM& m = start(a.build(), {"a", "b", "c", "d"});
    EXPECT_EQ(returned(run()).as_int(), 1);
    EXPECT_EQ(m.globals[0].as_int(), -1);
    EXPECT_EQ(m.globals[1].as_int(), -128);
    EXPECT_EQ(m.globals[2].as_int(), 1);
    EXPECT_TRUE(m.globals[3].as_bool());
    EXPECT_TRUE(m.stack.empty());
}

TEST_F(VmTest, DupOfARefCountsOnceMoreAndPopsRelease) {
    Asm a;
    a.op(Opcode::LoadGlobal, O::u16(0))
        .op(Opcode::Dup)
        .op(Opcode::Pop)
        .op(Opcode::Pop)
        .op(Opcode::LoadNone)
        .op(Opcode::ReturnValue);
    VM& m = start(a.build(), {"x"});
    const Value list = heap.allocate_value(List{});
    m.globals[0] = list;
    EXPECT_TRUE(returned(run()).is_none());
    EXPECT_EQ(list.entry()->refcount, 1u);
}

TEST_F(VmTest, LocalsAndCellsOfAFunctionFrame) {
    // f(a): b = a; cell c = b; return c   (slot 0 a, slot 1 b, slot 2 the cell c)
    Asm f;
    f.op(Opcode::LoadLocal0)
        .op(Opcode::StoreLocal, O::u8(1))
        .op(Opcode::LoadLocal1)
        .op(Opcode::StoreCell, O::u16(2))
        .op(Opcode::LoadCell, O::u16(2))
        .op(Opcode::ReturnValue);
    const FunctionId fid = function(f.build(), "f", 3, {}, {CellVarSlot{2, std::nullopt}});

    // The module continues after the call: the result arrives on its stack.
    Asm m;
    m.op(Opcode::StoreGlobal, O::u16(0)).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
    VM& vm = start(m.build(), {"r"});
    const Value arg = heap.allocate_value(List{});
    ASSERT_TRUE(vm.push_function_frame(fid, {arg, Value::undefined(), Value::undefined()}));
    EXPECT_EQ(vm.depth, 1u);
    const Value result = returned(run());
    EXPECT_EQ(result.heap_id(), arg.heap_id());
    EXPECT_EQ(vm.depth, 0u);
    // The global and the returned value hold it; the frame's slots and the cell are gone.
    EXPECT_EQ(arg.entry()->refcount, 2u);
}

TEST_F(VmTest, WideSlotsAndDeletedLocals) {
    Asm f;
    f.op(Opcode::LoadSmallInt, O::i8(5))
        .op(Opcode::StoreLocalW, O::u16(300))
        .op(Opcode::LoadLocalW, O::u16(300))
        .op(Opcode::StoreLocal, O::u8(200))
        .op(Opcode::LoadLocal, O::u8(200))
        .op(Opcode::DeleteLocal, O::u8(200))
        .op(Opcode::ReturnValue);
    const FunctionId fid = function(f.build(), "f", 301);
    Asm m;
    m.op(Opcode::ReturnValue);
    VM& vm = start(m.build());
    ASSERT_TRUE(vm.push_function_frame(fid, std::vector<Value>(301, Value::undefined())));
    EXPECT_EQ(returned(run()).as_int(), 5);
}

TEST_F(VmTest, ParameterCellsTakeTheArgument) {
    Asm f;
    f.op(Opcode::LoadCell, O::u16(1)).op(Opcode::ReturnValue);
    const FunctionId fid = function(f.build(), "f", 2, {}, {CellVarSlot{1, 0}});
    Asm m;
    m.op(Opcode::ReturnValue);
    VM& vm = start(m.build());
    const Value arg = heap.allocate_value(List{});
    ASSERT_TRUE(vm.push_function_frame(fid, {arg, Value::undefined()}));
    EXPECT_EQ(returned(run()).heap_id(), arg.heap_id());
}

TEST_F(VmTest, UnboundLocalsAndEmptyCells) {
    struct Case {
        std::string what;
        Opcode op;
        Operand operand;
        std::vector<uint16_t> free_slots;
        ExcType type;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"named local", Opcode::LoadLocal0, O::none(), {}, ExcType::UnboundLocalError,
         "cannot access local variable 'x' where it is not associated with a value"},
        {"slot beyond the names", Opcode::LoadLocal3, O::none(), {}, ExcType::UnboundLocalError,
         "cannot access local variable '<local 3>' where it is not associated with a value"},
        {"empty cell of a local", Opcode::LoadCell, O::u16(1), {}, ExcType::UnboundLocalError,
         "cannot access local variable 'y' where it is not associated with a value"},
        {"empty free variable", Opcode::LoadCell, O::u16(1), {1}, ExcType::NameError,
         "cannot access free variable 'y' where it is not associated with a value in enclosing "
         "scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm f;
        f.at(10, 20).op(c.op, c.operand).op(Opcode::ReturnValue);
        f.b.record_name(0, id("x").value);
        f.b.record_name(1, id("y").value);
        const FunctionId fid = function(f.build(), "g", 4, c.free_slots);
        Asm m;
        m.at(0, 5).op(Opcode::Nop).op(Opcode::ReturnValue);
        VM& vm = start(m.build());
        std::vector<Value> slots(4, Value::undefined());
        slots[1] = heap.allocate_value(Cell{});
        vm.instruction_ip = 0;  // the call site: the module's Nop
        ASSERT_TRUE(vm.push_function_frame(fid, std::move(slots)));
        RunError e = failed(run());
        EXPECT_EQ(e.exc_type(), c.type);
        EXPECT_EQ(e.message(), c.message);
        // Raised in g at 10..20, called from the module at 0..5.
        ASSERT_EQ(e.raise().frame_count(), 2u);
        EXPECT_EQ(e.raise().frame->frame_name, id("g"));
        EXPECT_EQ(e.raise().frame->position, (CodeRange{kFile, 10, 20}));
        EXPECT_EQ(e.raise().frame->parent->frame_name, kModuleFrameName);
        EXPECT_EQ(e.raise().frame->parent->position, (CodeRange{kFile, 0, 5}));
        EXPECT_TRUE(vm.frames.empty());
        EXPECT_EQ(vm.depth, 0u);
    }
}

TEST_F(VmTest, UnboundGlobalAsksTheHost) {
    Asm a;
    a.op(Opcode::LoadGlobal, O::u16(1)).op(Opcode::ReturnValue);
    VM& m = start(a.build(), {"known", "mystery"});
    FrameExit exit = run();
    auto* lookup = std::get_if<frame_exit::NameLookup>(&exit);
    ASSERT_NE(lookup, nullptr) << describe(exit);
    EXPECT_EQ(lookup->name, id("mystery"));
    EXPECT_EQ(lookup->slot, 1);
    EXPECT_EQ(lookup->kind, 1);
    // The instruction has been consumed; the host's answer goes onto the stack.
    EXPECT_EQ(m.frame.ip, 3u);
    m.push(Value::integer(9));
    EXPECT_EQ(returned(run()).as_int(), 9);
}

TEST_F(VmTest, UnboundGlobalsNamedLikeBuiltinsAndModuleNames) {
    struct Case {
        std::string name;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"len", builtin_function_value(types::Builtins::Len)},
        {"ValueError", exc_class(ExcType::ValueError)},
        {"int", builtin_type_value(Type::Int)},
        {"NotImplemented", Value::not_implemented()},
        {"Ellipsis", Value::ellipsis()},
        {"__name__", Value::intern_string(id("__main__"))},
        {"__debug__", Value::boolean(true)},
        {"__doc__", Value::none()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Opcode op : {Opcode::LoadGlobal, Opcode::LoadGlobalCallable}) {
            Asm a;
            if (op == Opcode::LoadGlobal) {
                a.op(op, O::u16(0));
            } else {
                a.op(op, O::u16u16(0, static_cast<uint16_t>(id(c.name).value)));
            }
            a.op(Opcode::ReturnValue);
            VM& m = start(a.build(), {c.name});
            EXPECT_TRUE(same_bits(returned(run()), c.expected));
            EXPECT_FALSE(m.pending_call_site.has_value());
        }
    }
    Asm a;
    a.op(Opcode::LoadGlobal, O::u16(3)).op(Opcode::ReturnValue);
    start(a.build());
    RunError e = failed(run());
    EXPECT_EQ(e.exc_type(), ExcType::NameError);
    EXPECT_EQ(e.message(), "name '<global 3>' is not defined");
}

// __file__ is the run's directory joined with the script name's last component, cut at "/" or
// at a backslash; __annotations__ is a new empty dict at every read.
TEST_F(VmTest, UnboundFileAndAnnotationsAreTheModulesOwn) {
    struct Case {
        std::string_view script, cwd, file;
    };
    const Case cases[] = {
        {"scripts/job.py", "/work", "/work/job.py"},
        {"C:\\jobs\\run.py", "/work", "/work/run.py"},
        {"a/b\\c/main.py", "/srv/app", "/srv/app/main.py"},
        {"main.py", "/", "/main.py"},
        {"deep/path/with/a_long_script_name_here.py", "/home/user/projects", "/home/user/projects/a_long_script_name_here.py"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RcStr script(c.script), cwd(c.cwd);
        Asm a;
        a.op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
        VM& m = start(a.build(), {"__file__"});
        m.script_name = &script;
        m.cwd = &cwd;
        const Value file = returned(run());
        EXPECT_EQ(str_value_text(file, heap, interns), std::optional<std::string_view>(c.file));
        finish();
    }
    Asm a;
    a.op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::BuildTuple, O::u16(2));
    a.op(Opcode::ReturnValue);
    start(a.build(), {"__annotations__"});
    const Value pair = returned(run());
    const Tuple& t = pair.entry()->data<Tuple>();
    ASSERT_EQ(t.items().size(), 2u);
    for (const Value& d : t.items()) {
        ASSERT_TRUE(d.is_ref());
        ASSERT_EQ(d.entry()->kind(), HeapKind::Dict);
        EXPECT_TRUE(d.entry()->data<Dict>().table.empty());
    }
    EXPECT_NE(t.items()[0].entry(), t.items()[1].entry());
}

TEST_F(VmTest, UnboundCallableGlobalBecomesAnExternalFunction) {
    const uint16_t ext = static_cast<uint16_t>(id("ext").value);
    Asm a;
    a.op(Opcode::Nop).op(Opcode::LoadGlobalCallable, O::u16u16(0, ext)).op(Opcode::ReturnValue);
    VM& m = start(a.build(), {"ext"});
    const Value f = returned(run());
    ASSERT_TRUE(f.is_ref());
    ASSERT_EQ(f.entry()->kind(), HeapKind::ExtFunction);
    EXPECT_EQ(f.entry()->data<ExtFunction>().name.view(), "ext");
    EXPECT_EQ(m.pending_call_site, 1u);
}

// A handler for `except <type>:` in a consuming region: the exception is on top of the stack.
// Matches bind it to global 0 and return 1; a failed match re-raises.
void except_handler(Asm& a, Value type) {
    const uint16_t t = a.constant(type);
    a.op(Opcode::LoadConst, O::u16(t)).op(Opcode::CheckExcMatch);
    const Label no_match = a.jump(Opcode::JumpIfFalse);
    a.op(Opcode::StoreGlobal, O::u16(0))
        .op(Opcode::ClearException)
        .op(Opcode::LoadSmallInt, O::i8(1))
        .op(Opcode::ReturnValue);
    a.patch(no_match).op(Opcode::Reraise);
}

// Protects the code `body` writes with a handler region of `kind` whose handler starts right
// after it at `handler_depth` (the code after the body must be dead, as after a raise).
template <class Body>
void protect(Asm& a, uint16_t stack_depth, uint16_t exception_depth, ExceptionKind kind,
             uint16_t handler_depth, Body body) {
    Region region = Region::open_at(a.here(), stack_depth, exception_depth);
    body();
    const uint32_t end = a.here();
    a.b.enter_region(handler_depth);
    EXPECT_TRUE(a.b.finish_region(region, end, a.here(), kind));
}

// try: <raise value> except <type>: ...
std::shared_ptr<const Code> try_raise(Value raised, Value handler_type) {
    Asm a;
    const uint16_t r = a.constant(raised);
    protect(a, 0, 0, ExceptionKind::Consuming, 1, [&] {
        a.op(Opcode::LoadConst, O::u16(r)).op(Opcode::Raise);
    });
    except_handler(a, handler_type);
    return a.build();
}

TEST_F(VmTest, TryRoutesARaisedTypeErrorToItsHandler) {
    VM& m = start(try_raise(Value::none(), exc_class(ExcType::TypeError)), {"caught"});
    EXPECT_EQ(returned(run()).as_int(), 1);
    EXPECT_TRUE(m.exception_stack.empty());
    EXPECT_TRUE(m.stack.empty());
    const Value caught = m.globals[0];
    ASSERT_TRUE(is_exception_object(caught));
    const SimpleException& exc = caught.entry()->data<Exception>().exc;
    EXPECT_EQ(exc.exc_type, ExcType::TypeError);
    EXPECT_EQ(exc.arg, "exceptions must derive from BaseException");
}

TEST_F(VmTest, ExceptClausesMatchByHierarchy) {
    struct Case {
        std::string what;
        ExcType raised;
        Value type;  // an exception class or a tuple built below
        bool caught;
    };
    const std::vector<Case> cases = {
        {"same type", ExcType::KeyError, exc_class(ExcType::KeyError), true},
        {"base class", ExcType::KeyError, exc_class(ExcType::LookupError), true},
        {"Exception catches all ordinary ones", ExcType::ZeroDivisionError,
         exc_class(ExcType::Exception), true},
        {"unrelated", ExcType::KeyError, exc_class(ExcType::ValueError), false},
        {"subclass does not catch its base", ExcType::LookupError, exc_class(ExcType::KeyError),
         false},
        {"two bases", ExcType::DecimalDivisionByZero, exc_class(ExcType::ZeroDivisionError), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VM& m = start(try_raise(exc_class(c.raised), c.type), {"caught"});
        FrameExit exit = run();
        if (c.caught) {
            EXPECT_EQ(returned(std::move(exit)).as_int(), 1);
            EXPECT_EQ(m.globals[0].entry()->data<Exception>().exc.exc_type, c.raised);
        } else {
            RunError e = failed(std::move(exit));
            EXPECT_EQ(e.exc_type(), c.raised);
        }
    }
}

TEST_F(VmTest, ExceptClauseWithATuple) {
    struct Case {
        std::string what;
        std::vector<Value> items;
        std::optional<bool> caught;  // none: the clause itself raises TypeError
    };
    const std::vector<Case> cases = {
        {"second item matches", {exc_class(ExcType::KeyError), exc_class(ExcType::ValueError)}, true},
        {"empty tuple never matches", {}, false},
        {"a non-class after the match still raises",
         {exc_class(ExcType::ValueError), Value::integer(3)}, std::nullopt},
        {"a non-class before", {Value::integer(3), exc_class(ExcType::ValueError)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tuple cannot be a constant (constants are immediates): global 1 holds it.
        Asm a;
        const uint16_t r = a.constant(exc_class(ExcType::ValueError));
        protect(a, 0, 0, ExceptionKind::Consuming, 1, [&] {
            a.op(Opcode::LoadConst, O::u16(r)).op(Opcode::Raise);
        });
        a.op(Opcode::LoadGlobal, O::u16(1)).op(Opcode::CheckExcMatch);
        const Label no_match = a.jump(Opcode::JumpIfFalse);
        a.op(Opcode::Pop).op(Opcode::ClearException).op(Opcode::LoadTrue).op(Opcode::ReturnValue);
        a.patch(no_match).op(Opcode::Pop).op(Opcode::ClearException).op(Opcode::LoadFalse);
        a.op(Opcode::ReturnValue);
        VM& m = start(a.build(), {"unused", "types"});
        m.globals[1] = heap.allocate_value(Tuple(c.items));
        FrameExit exit = run();
        if (c.caught) {
            EXPECT_EQ(returned(std::move(exit)).as_bool(), *c.caught);
        } else {
            RunError e = failed(std::move(exit));
            EXPECT_EQ(e.exc_type(), ExcType::TypeError);
            EXPECT_EQ(e.message(),
                      "catching classes that do not inherit from BaseException is not allowed");
        }
    }
}

TEST_F(VmTest, CleanupRegionReRaisesAndCutsTheStack) {
    // try: push 2 values, raise KeyError  finally: (cleanup) reraise
    Asm a;
    a.op(Opcode::LoadSmallInt, O::i8(7));  // below the region's depth: survives the cut
    protect(a, 1, 0, ExceptionKind::Cleanup, 1, [&] {
        const uint16_t k = a.constant(exc_class(ExcType::KeyError));
        a.op(Opcode::LoadGlobal, O::u16(0))
            .op(Opcode::LoadGlobal, O::u16(0))
            .op(Opcode::LoadConst, O::u16(k))
            .op(Opcode::Raise);
    });
    a.op(Opcode::StoreGlobal, O::u16(1)).op(Opcode::Reraise);
    VM& m = start(a.build(), {"list", "seen"});
    const Value list = heap.allocate_value(List{});
    m.globals[0] = list;
    RunError e = failed(run());
    EXPECT_EQ(e.exc_type(), ExcType::KeyError);
    // The handler found the stack cut to one operand (7) with nothing pushed for it.
    EXPECT_EQ(m.globals[1].as_int(), 7);
    EXPECT_EQ(list.entry()->refcount, 1u);
}

TEST_F(VmTest, RaisingAnInstanceHandsTheSameObjectToTheHandler) {
    Asm a;
    protect(a, 0, 0, ExceptionKind::Consuming, 1, [&] {
        a.op(Opcode::LoadGlobal, O::u16(1)).op(Opcode::Raise);
    });
    except_handler(a, exc_class(ExcType::ValueError));
    VM& m = start(a.build(), {"caught", "instance"});
    Exception payload;
    payload.exc.exc_type = ExcType::ValueError;
    payload.exc.arg = "bad";
    const Value instance = heap.allocate_value(std::move(payload));
    m.globals[1] = instance;
    EXPECT_EQ(returned(run()).as_int(), 1);
    EXPECT_EQ(m.globals[0].heap_id(), instance.heap_id());
    EXPECT_EQ(instance.entry()->refcount, 2u);
}

TEST_F(VmTest, ExceptionRaisedInAHandlerGetsTheHandledOneAsContext) {
    // try: raise KeyError  except: raise ValueError   (the second escapes)
    Asm a;
    const uint16_t k = a.constant(exc_class(ExcType::KeyError));
    const uint16_t v = a.constant(exc_class(ExcType::ValueError));
    protect(a, 0, 0, ExceptionKind::Consuming, 1, [&] {
        a.op(Opcode::LoadConst, O::u16(k)).op(Opcode::Raise);
    });
    // The handled KeyError is kept in global 0; the new ValueError goes to a second handler
    // that keeps it in global 1 and returns.
    protect(a, 0, 1, ExceptionKind::Consuming, 1, [&] {
        a.op(Opcode::StoreGlobal, O::u16(0)).op(Opcode::LoadConst, O::u16(v)).op(Opcode::Raise);
    });
    a.op(Opcode::StoreGlobal, O::u16(1)).op(Opcode::LoadNone).op(Opcode::ReturnValue);
    VM& m = start(a.build(), {"first", "second"});
    EXPECT_TRUE(returned(run()).is_none());
    const Value first = m.globals[0];
    const Value second = m.globals[1];
    const auto& chain = second.entry()->data<Exception>().exc.chain;
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->context, first.heap_id());
    EXPECT_FALSE(first.entry()->data<Exception>().exc.chain);
    // The inner handler cut the exception stack to its depth 1 and added its own entry.
    EXPECT_EQ(m.exception_stack.size(), 2u);
}

TEST_F(VmTest, ReRaisingTheHandledExceptionDoesNotMakeItItsOwnContext) {
    Asm a;
    protect(a, 0, 0, ExceptionKind::Consuming, 1, [&] {
        a.op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::Raise);
    });
    a.op(Opcode::Raise);  // raise the caught object itself
    VM& m = start(a.build(), {"exc"});
    Exception payload;
    payload.exc.exc_type = ExcType::KeyError;
    const Value exc = heap.allocate_value(std::move(payload));
    m.globals[0] = exc;
    RunError e = failed(run());
    EXPECT_EQ(e.exc_type(), ExcType::KeyError);
    const auto& chain = exc.entry()->data<Exception>().exc.chain;
    EXPECT_TRUE(!chain || !chain->context);
}

TEST_F(VmTest, AContextCycleIsCut) {
    // b's context is a; a is handled; raising a again inside the handler of b must not make a
    // loop a -> b -> a.
    Asm a;
    protect(a, 0, 0, ExceptionKind::Consuming, 1, [&] {
        a.op(Opcode::LoadGlobal, O::u16(1)).op(Opcode::Raise);  // raise b
    });
    a.op(Opcode::Pop).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::Raise);  // raise a
    VM& m = start(a.build(), {"a", "b"});
    Exception pa;
    pa.exc.exc_type = ExcType::KeyError;
    const Value va = heap.allocate_value(std::move(pa));
    Exception pb;
    pb.exc.exc_type = ExcType::ValueError;
    pb.exc.chain = std::make_unique<ExceptionChain>();
    heap.inc_ref(va.heap_id());
    pb.exc.chain->context = va.heap_id();
    const Value vb = heap.allocate_value(std::move(pb));
    m.globals[0] = va;
    m.globals[1] = vb;
    RunError e = failed(run());
    EXPECT_EQ(e.exc_type(), ExcType::KeyError);
    // a's context is b, and b's link back to a was cut.
    EXPECT_EQ(va.entry()->data<Exception>().exc.chain->context, vb.heap_id());
    EXPECT_FALSE(vb.entry()->data<Exception>().exc.chain->context.has_value());
}

TEST_F(VmTest, RaiseErrors) {
    struct Case {
        std::string what;
        std::vector<Opcode> ops;
        ExcType type;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"raise 5", {Opcode::LoadTrue, Opcode::Raise}, ExcType::TypeError,
         "exceptions must derive from BaseException"},
        {"bare raise outside a handler", {Opcode::Reraise}, ExcType::RuntimeError,
         "No active exception to reraise"},
        {"ClearException with nothing handled is no error",
         {Opcode::ClearException, Opcode::LoadNone, Opcode::Raise}, ExcType::TypeError,
         "exceptions must derive from BaseException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        a.at(3, 9);
        for (Opcode op : c.ops) a.op(op);
        start(a.build());
        RunError e = failed(run());
        EXPECT_EQ(e.exc_type(), c.type);
        EXPECT_EQ(e.message(), c.message);
        ASSERT_EQ(e.raise().frame_count(), 1u);
        EXPECT_EQ(e.raise().frame->position, (CodeRange{kFile, 3, 9}));
        EXPECT_EQ(e.raise().frame->frame_name, kModuleFrameName);
    }
}

TEST_F(VmTest, AnErrorInACalleeIsHandledInTheCaller) {
    // The callee raises KeyError with operands of its own on the stack; the module's handler
    // (around the call site) gets the stack cut back to its own depth.
    Asm f;
    const uint16_t k = f.constant(exc_class(ExcType::KeyError));
    f.op(Opcode::LoadGlobal, O::u16(1)).op(Opcode::LoadConst, O::u16(k)).op(Opcode::Raise);
    const FunctionId fid = function(f.build(), "f", 2);
    Asm m;
    protect(m, 0, 0, ExceptionKind::Consuming, 1, [&] {
        m.op(Opcode::Nop);  // stands for the call; the frame is pushed by the test
        m.op(Opcode::ReturnValue);
    });
    except_handler(m, exc_class(ExcType::KeyError));
    VM& vm = start(m.build(), {"caught", "list"});
    const Value list = heap.allocate_value(List{});
    vm.globals[1] = list;
    vm.frame.ip = 1;  // after the "call"
    vm.instruction_ip = 0;
    ASSERT_TRUE(vm.push_function_frame(fid, {Value::integer(1), Value::integer(2)}));
    EXPECT_EQ(returned(run()).as_int(), 1);
    EXPECT_EQ(vm.depth, 0u);
    EXPECT_TRUE(vm.frames.empty());
    EXPECT_EQ(list.entry()->refcount, 1u);
}

TEST_F(VmTest, JumpsOnTruth) {
    struct Case {
        std::string what;
        Value tested;
        Opcode jump;
        int64_t expected;  // 1 when the jump was taken, 2 when it fell through
    };
    const std::vector<Case> cases = {
        {"JumpIfTrue on True", Value::boolean(true), Opcode::JumpIfTrue, 1},
        {"JumpIfTrue on 0", Value::integer(0), Opcode::JumpIfTrue, 2},
        {"JumpIfFalse on None", Value::none(), Opcode::JumpIfFalse, 1},
        {"JumpIfFalse on 0.0", Value::floating(0.0), Opcode::JumpIfFalse, 1},
        {"JumpIfFalse on -0.5", Value::floating(-0.5), Opcode::JumpIfFalse, 2},
        {"JumpIfTrue on a 2-byte str", Value::inline_string("ab"), Opcode::JumpIfTrue, 1},
        {"JumpIfTrue on ''", Value::intern_string(kEmptyStringId), Opcode::JumpIfTrue, 2},
        {"JumpIfTrue on a function", Value::def_function(FunctionId(0)), Opcode::JumpIfTrue, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        const uint16_t t = a.constant(c.tested);
        a.op(Opcode::LoadConst, O::u16(t));
        const Label taken = a.jump(c.jump);
        a.op(Opcode::LoadSmallInt, O::i8(2)).op(Opcode::ReturnValue);
        a.patch(taken).op(Opcode::LoadSmallInt, O::i8(1)).op(Opcode::ReturnValue);
        start(a.build());
        EXPECT_EQ(returned(run()).as_int(), c.expected);
    }
}

TEST_F(VmTest, JumpsOnTheTruthOfHeapObjects) {
    struct Case {
        std::string what;
        std::function<Value(Heap&)> make;
        bool truth;
    };
    const std::vector<Case> cases = {
        {"empty list", [](Heap& h) { return h.allocate_value(List{}); }, false},
        {"list of one", [](Heap& h) { return h.allocate_value(List{{Value::none()}, false}); }, true},
        {"empty tuple", [](Heap& h) { return h.allocate_value(Tuple()); }, false},
        {"exception", [](Heap& h) { return h.allocate_value(Exception{}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        a.op(Opcode::LoadGlobal, O::u16(0));
        const Label taken = a.jump(Opcode::JumpIfTrue);
        a.op(Opcode::LoadFalse).op(Opcode::ReturnValue);
        a.patch(taken).op(Opcode::LoadTrue).op(Opcode::ReturnValue);
        VM& m = start(a.build(), {"x"});
        const Value v = c.make(heap);
        m.globals[0] = v;
        EXPECT_EQ(returned(run()).as_bool(), c.truth);
        EXPECT_EQ(v.entry()->refcount, 1u);
    }
}

TEST_F(VmTest, OrPopJumpsKeepTheSameValueOnTheJumpPath) {
    // x or y with a truthy x: x stays (same object, no count change), y is skipped.
    for (bool truthy : {true, false}) {
        SCOPED_TRACE(truthy);
        Asm a;
        a.op(Opcode::LoadGlobal, O::u16(0));
        const Label done = a.jump(Opcode::JumpIfTrueOrPop);
        a.op(Opcode::LoadSmallInt, O::i8(7));
        a.patch(done).op(Opcode::ReturnValue);
        VM& m = start(a.build(), {"x"});
        const Value x =
            heap.allocate_value(truthy ? List{{Value::none()}, false} : List{});
        m.globals[0] = x;
        const Value r = returned(run());
        if (truthy) {
            EXPECT_EQ(r.heap_id(), x.heap_id());
            EXPECT_EQ(x.entry()->refcount, 2u);  // the global and the result
        } else {
            EXPECT_EQ(r.as_int(), 7);
            EXPECT_EQ(x.entry()->refcount, 1u);
        }
    }
    // and: JumpIfFalseOrPop on 0 keeps the 0.
    Asm a;
    a.op(Opcode::LoadSmallInt, O::i8(0));
    const Label done = a.jump(Opcode::JumpIfFalseOrPop);
    a.op(Opcode::LoadSmallInt, O::i8(7));
    a.patch(done).op(Opcode::ReturnValue);
    start(a.build());
    EXPECT_EQ(returned(run()).as_int(), 0);
}

TEST_F(VmTest, JumpDisplacements) {
    // Displacement 0 continues with the next instruction; a backward jump loops.
    Asm a;
    a.patch(a.jump(Opcode::Jump));  // a Jump by 0
    a.op(Opcode::LoadSmallInt, O::i8(3)).op(Opcode::StoreGlobal, O::u16(0));
    // The loop runs while global 1 is true, and makes it false on its first pass.
    const uint32_t loop = a.here();
    a.op(Opcode::LoadGlobal, O::u16(1));
    const Label exit = a.jump(Opcode::JumpIfFalse);
    a.op(Opcode::LoadFalse).op(Opcode::StoreGlobal, O::u16(1));
    ASSERT_TRUE(a.b.emit_jump_to(loop));
    a.patch(exit).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
    VM& m = start(a.build(), {"n", "again"});
    m.globals[1] = Value::boolean(true);
    EXPECT_EQ(returned(run()).as_int(), 3);
}

TEST_F(VmTest, NotImplementedInABooleanContext) {
    Asm a;
    const uint16_t ni = a.constant(Value::not_implemented());
    a.op(Opcode::LoadConst, O::u16(ni));
    const Label l = a.jump(Opcode::JumpIfTrue);
    a.patch(l).op(Opcode::LoadNone).op(Opcode::ReturnValue);
    start(a.build());
    RunError e = failed(run());
    EXPECT_EQ(e.exc_type(), ExcType::TypeError);
    EXPECT_EQ(e.message(), "NotImplemented should not be used in a boolean context");
}

TEST_F(VmTest, RecursionLimit) {
    heap.tracker().limits.max_recursion_depth = 5;
    Asm f;
    f.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    const FunctionId fid = function(f.build(), "f", 0);
    Asm m;
    m.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    VM& vm = start(m.build());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(vm.push_function_frame(fid, {})) << i;
    EXPECT_EQ(vm.depth, 5u);
    auto refused = vm.push_function_frame(fid, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().exc_type(), ExcType::RecursionError);
    EXPECT_TRUE(refused.error().is_catchable());
    EXPECT_EQ(refused.error().message(), "maximum recursion depth exceeded");
    EXPECT_EQ(vm.frames.size(), 5u);
    // The override wins over the configured depth.
    heap.tracker().recursion_limit_override = 7;
    EXPECT_TRUE(vm.push_function_frame(fid, {}));
    EXPECT_TRUE(vm.push_function_frame(fid, {}));
    EXPECT_FALSE(vm.push_function_frame(fid, {}));
}

TEST_F(VmTest, RecursionErrorIsCatchable) {
    // The innermost frame fails to push a frame (as a call would) and the error is caught by
    // the module's handler.
    heap.tracker().limits.max_recursion_depth = 3;
    Asm f;
    f.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    const FunctionId fid = function(f.build(), "f", 0);
    Asm m;
    protect(m, 0, 0, ExceptionKind::Consuming, 1, [&] {
        m.op(Opcode::Nop).op(Opcode::LoadNone).op(Opcode::ReturnValue);
    });
    except_handler(m, exc_class(ExcType::RecursionError));
    VM& vm = start(m.build(), {"caught"});
    vm.frame.ip = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(vm.push_function_frame(fid, {}));
    auto refused = vm.push_function_frame(fid, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(handle_error(vm, std::move(refused.error()), std::nullopt).has_value());
    EXPECT_EQ(vm.depth, 0u);
    EXPECT_EQ(returned(run()).as_int(), 1);
}

uint64_t g_memory_in_use = 0;
uint64_t test_meter() noexcept { return g_memory_in_use; }

TEST_F(VmTest, PeriodicCheckRunsOnThe256thInstruction) {
    set_memory_meter(test_meter);
    heap.tracker().limits.max_memory = 1000;
    g_memory_in_use = 5000;
    for (int instructions : {255, 256}) {
        SCOPED_TRACE(instructions);
        Asm a;
        for (int i = 0; i < instructions - 2; ++i) a.op(Opcode::Nop);
        a.op(Opcode::LoadNone).op(Opcode::ReturnValue);
        start(a.build());
        FrameExit exit = run();
        if (instructions == 255) {
            EXPECT_TRUE(returned(std::move(exit)).is_none());
        } else {
            RunError e = failed(std::move(exit));
            EXPECT_EQ(e.exc_type(), ExcType::MemoryError);
            EXPECT_FALSE(e.is_catchable());
            EXPECT_EQ(e.message(), "memory limit exceeded: 5000 bytes > 1000 bytes");
        }
    }
    set_memory_meter(nullptr);
}

TEST_F(VmTest, AMemoryErrorIsNotCaught) {
    set_memory_meter(test_meter);
    heap.tracker().limits.max_memory = 1000;
    g_memory_in_use = 5000;
    Asm a;
    Region region = Region::open_at(a.here(), 0, 0);
    for (int i = 0; i < 300; ++i) a.op(Opcode::Nop);
    const uint32_t end = a.here();
    a.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    a.b.enter_region(1);
    ASSERT_TRUE(a.b.finish_region(region, end, a.here(), ExceptionKind::Consuming));
    except_handler(a, exc_class(ExcType::BaseException));
    start(a.build(), {"caught"});
    RunError e = failed(run());
    EXPECT_EQ(e.exc_type(), ExcType::MemoryError);
    set_memory_meter(nullptr);
}

TEST_F(VmTest, CurrentLocationFallsBackToTheCallSite) {
    Asm f;
    f.op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);  // no location entries
    const FunctionId fid = function(f.build(), "f", 0);
    Asm m;
    m.at(4, 9).op(Opcode::Nop).op(Opcode::ReturnValue);
    VM& vm = start(m.build(), {"unknown"});
    vm.instruction_ip = 0;
    ASSERT_TRUE(vm.push_function_frame(fid, {}));
    FrameExit exit = run();
    ASSERT_TRUE(std::holds_alternative<frame_exit::NameLookup>(exit));
    const SourcePosition pos = vm.current_location();
    EXPECT_EQ(pos.file_name, "main.py");
    EXPECT_EQ(pos.range, (std::pair<uint32_t, uint32_t>{4, 9}));
}

TEST_F(VmTest, CurrentLocationCutsLongFileNamesAtACharacter) {
    // 255 ASCII bytes, then a two-byte character straddling the 256-byte cut.
    const std::string name = std::string(255, 'a') + "\xc3\xa9" + "tail.py";
    const StringId file = id(name);
    Asm m;
    m.b.set_location(CodeRange{file.value, 1, 2});
    m.op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
    VM& vm = start(m.build(), {"unknown"});
    ASSERT_TRUE(std::holds_alternative<frame_exit::NameLookup>(run()));
    EXPECT_EQ(vm.current_location().file_name, std::string(255, 'a'));
}

TEST_F(VmTest, UnhandledOpcodesEndTheRunWithAnInternalError) {
    // Every opcode has its handler now; the exit an unhandled one takes still names it.
    Asm a;
    a.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    VM& machine = start(a.build());
    exit_unhandled_opcode(machine, static_cast<uint8_t>(Opcode::ImportStar));
    ASSERT_TRUE(machine.loop_exit.has_value());
    auto* exit = std::get_if<frame_exit::Error>(&*machine.loop_exit);
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(exit->error.is_internal());
    EXPECT_EQ(exit->error.internal_message(), "opcode ImportStar is not supported by this virtual machine");
    machine.loop_exit.reset();
}

TEST_F(VmTest, ResetToModuleLeavesAnIdleFrameAndNoValues) {
    Asm f;
    f.op(Opcode::LoadNone).op(Opcode::ReturnValue);
    const FunctionId fid = function(f.build(), "f", 1);
    Asm m;
    m.op(Opcode::ReturnValue);
    VM& vm = start(m.build());
    vm.push(heap.allocate_value(List{}));
    ASSERT_TRUE(vm.push_function_frame(fid, {heap.allocate_value(List{})}));
    vm.reset_to_module();
    EXPECT_TRUE(vm.stack.empty());
    EXPECT_TRUE(vm.frames.empty());
    EXPECT_TRUE(vm.exception_stack.empty());
    EXPECT_TRUE(vm.frame.idle);
    EXPECT_EQ(vm.frame.code, module_code.get());
    EXPECT_EQ(heap.live_count(), 0u);
    // A frame pushed from the idle frame is not counted and records no call site.
    const uint64_t before = vm.depth;
    ASSERT_TRUE(vm.push_function_frame(fid, {Value::none()}));
    EXPECT_EQ(vm.depth, before);
    EXPECT_FALSE(vm.frame.call_offset.has_value());
    // Its return into the idle frame ends the loop.
    RunError e = failed(run());
    EXPECT_EQ(e.internal_message(),
              "asyncio scheduler stalled: no task to run and no pending external calls");
}

TEST_F(VmTest, CallResultsAndTurns) {
    Asm a;
    a.op(Opcode::ReturnValue);
    VM& m = start(a.build());
    EXPECT_EQ(apply_call_result(m, Value::integer(4)), LoopStep::Continue);
    EXPECT_EQ(apply_call_result(m, FramePushed{}), LoopStep::Continue);
    EXPECT_EQ(apply_call_result(m, NoValue{}), LoopStep::Continue);
    EXPECT_EQ(m.stack.size(), 1u);
    // A turn runs between the start and the stop of the turn clock.
    EXPECT_FALSE(heap.tracker().clock_running());
    EXPECT_EQ(returned(resume_turn(m)).as_int(), 4);
    EXPECT_FALSE(heap.tracker().clock_running());
}

TEST(VmDeathTest, MalformedBytecodeIsFatal) {
    struct Case {
        std::vector<uint8_t> bytecode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{static_cast<uint8_t>(kOpcodeCount)}, "invalid opcode in bytecode"},
        {{8}, "internal error: entered unreachable code: instruction IP is out of bounds of the "
              "bytecode"},
        {{5}, "instruction IP 1 is out of bounds of the bytecode"},
        {{88, 0x80, 0xFF}, "jump resulted in negative or overflowing IP"},
        {{4, 0, 0}, "constant index 0 out of bounds of 0 constants"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                Heap heap;
                Interns interns;
                NameMap names;
                Code code;
                code.bytecode = c.bytecode;
                code.max_stack = 4;
                VM vm({}, code, names, interns, heap);
                run_dispatch_loop(vm);
            },
            ::testing::ExitedWithCode(101), c.message);
    }
}

}  // namespace
}  // namespace orvik
