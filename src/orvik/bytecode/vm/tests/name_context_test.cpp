// Names resolved through a frame's name context: hand-assembled module code under each kind of
// context (one namespace dictionary, globals and locals dictionaries, the module's own slots in
// the plain, strict and forward-reference modes), the deletes of globals and cells, and the
// dictionaries locals() answers in compiled programs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/op.h"
#include "orvik/bytecode/vm/namespaces.h"
#include "orvik/objects/str_table.h"
#include "orvik/repr/repr.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/dict.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"

namespace orvik {
namespace name_context_test {

enum class Ctx { None, Namespace, Dicts, ModuleGlobals, ModuleStrict, ModuleForward, Stringify, GlobalsFirst };

// Module code over two global slots ("g" bound to 10, "sys" unbound; slot 7 has no name), with
// a globals and a locals dictionary that each hold "shadow" (1 and 2), run under the context the
// case names. The result is the returned value's repr, "!Type: message" for an uncaught error,
// or "lookup NAME" for a host name lookup; `keys` lists what the dictionaries hold afterwards.
struct NameRun {
    Heap heap;
    Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    CodeBuilder b;
    Value globals_dict = heap.allocate_value(Dict{});
    Value locals_dict = heap.allocate_value(Dict{});

    NameRun() {
        (void)names.slot_for(interns.intern("g"), CodeRange{});
        (void)names.slot_for(interns.intern("sys"), CodeRange{});
        put(globals_dict, "shadow", Value::integer(1));
        put(locals_dict, "shadow", Value::integer(2));
    }

    void put(Value dict, std::string_view key, Value v) {
        const StringId k = interns.intern(key);
        std::optional<Value> old = set_str_entry(dict.entry()->data<Dict>().table, Value::intern_string(k),
                                                 str_key_of(k, interns), v, heap, interns);
        ASSERT_FALSE(old.has_value());
    }

    uint16_t id(std::string_view name) { return static_cast<uint16_t>(interns.intern(name).value); }

    NameRun& op(Opcode opcode, const Operand& operand = Operand::none()) {
        EXPECT_TRUE(b.emit(opcode, operand).has_value()) << opcode_name(opcode);
        return *this;
    }
    NameRun& load(uint16_t slot, std::string_view name, uint8_t mode = 0) {
        return op(Opcode::LoadName, Operand::u16u16u8(slot, id(name), mode));
    }
    NameRun& store(int8_t v, uint16_t slot, std::string_view name, uint8_t mode = 0) {
        op(Opcode::LoadSmallInt, Operand::i8(v));
        return op(Opcode::StoreName, Operand::u16u16u8(slot, id(name), mode));
    }
    NameRun& del(uint16_t slot, std::string_view name, uint8_t mode = 0) {
        return op(Opcode::DeleteName, Operand::u16u16u8(slot, id(name), mode));
    }
    NameRun& ret(uint16_t n) { return op(Opcode::BuildTuple, Operand::u16(n)).op(Opcode::ReturnValue); }

    NameContext* context(Ctx kind) {
        const auto counted = [&](Value dict) {
            heap.inc_ref(dict.entry()->heap_id());
            return dict.entry()->heap_id();
        };
        NameContext::Scopes scopes;
        switch (kind) {
            case Ctx::None: return nullptr;
            case Ctx::Namespace: return new NameContext{NameContext::Namespace{counted(locals_dict)}};
            case Ctx::Dicts:
                scopes.globals = counted(globals_dict);
                scopes.locals = counted(locals_dict);
                break;
            case Ctx::ModuleGlobals: break;
            case Ctx::ModuleStrict: scopes.name_mode = 2; break;
            case Ctx::ModuleForward: scopes.name_mode = 1; break;
            case Ctx::Stringify:
                scopes.name_mode = 1;
                scopes.stringify_all = true;
                break;
            case Ctx::GlobalsFirst:
                scopes.locals = counted(locals_dict);
                scopes.globals_first = true;
                break;
        }
        return new NameContext{scopes};
    }

    struct Outcome {
        std::string result;
        std::string globals_keys;
        std::string locals_keys;
    };

    Outcome run(Ctx kind) {
        const Code code = std::move(b).build();
        Outcome out;
        {
            VM vm({Value::integer(10), Value::undefined(), Value::undefined(), Value::undefined(), Value::undefined(),
                   Value::undefined(), Value::undefined(), Value::undefined()},
                  code, names, interns, heap);
            vm.frame.name_context = context(kind);
            FrameExit exit = run_dispatch_loop(vm);
            if (auto* r = std::get_if<frame_exit::Returned>(&exit)) {
                // The items one by one: a forward reference shows the name it stands for.
                out.result = "(";
                for (const Value& item : r->value.entry()->data<Tuple>().items()) {
                    if (out.result.size() > 1) out.result += ", ";
                    if (item.is_ref() && item.entry()->kind() == HeapKind::ForwardRef) {
                        out.result += "ref " + std::string(item.entry()->data<ForwardRef>().arg.view());
                    } else {
                        auto text = py_repr_text(vm, item);
                        out.result += text ? *text : "repr failed";
                    }
                }
                out.result += ")";
                heap.release(r->value);
            } else if (auto* e = std::get_if<frame_exit::Error>(&exit)) {
                out.result = e->error.is_internal() ? "internal: " + e->error.internal_message()
                                                    : "!" + testing::uncaught_text(e->error);
            } else if (auto* lookup = std::get_if<frame_exit::NameLookup>(&exit)) {
                out.result = "lookup " + std::string(interns.get_str(lookup->name));
            } else {
                release_frame_exit(std::move(exit), heap);
                out.result = "other exit";
            }
            auto text = py_repr_text(vm, globals_dict);
            out.globals_keys = text ? *text : "";
            text = py_repr_text(vm, locals_dict);
            out.locals_keys = text ? *text : "";
        }
        heap.release(globals_dict);
        heap.release(locals_dict);
        heap.release(empty_tuple);
        heap.collect_garbage();
        EXPECT_EQ(heap.live_count(), 0u);
        EXPECT_TRUE(heap.audit().empty());
        return out;
    }
};

struct Case {
    const char* what;
    Ctx context;
    std::function<void(NameRun&)> code;
    const char* result;
    const char* globals_after = "{'shadow': 1}";
    const char* locals_after = "{'shadow': 2}";
};

TEST(NameContext, LoadsStoresAndDeletes) {
    const Case cases[] = {
        // One dictionary serves every load, store and delete; builtins come after it.
        {"namespace store and load", Ctx::Namespace,
         [](NameRun& r) { r.store(5, 0, "x").load(0, "x").load(0, "shadow").load(0, "len").ret(3); },
         "(5, 2, <built-in function len>)", "{'shadow': 1}", "{'shadow': 2, 'x': 5}"},
        {"namespace delete", Ctx::Namespace, [](NameRun& r) { r.del(0, "shadow").ret(0); },
         "()", "{'shadow': 1}", "{}"},
        {"namespace missing name", Ctx::Namespace, [](NameRun& r) { r.load(0, "nowhere").ret(1); },
         "!NameError: name 'nowhere' is not defined"},
        {"namespace missing delete", Ctx::Namespace, [](NameRun& r) { r.del(0, "nowhere").ret(0); },
         "!NameError: name 'nowhere' is not defined"},
        // Locals first, then globals, then builtins; a global name (mode bit 1) skips the locals.
        {"locals before globals", Ctx::Dicts, [](NameRun& r) { r.load(0, "shadow").load(0, "shadow", 2).ret(2); },
         "(2, 1)"},
        {"stores by mode", Ctx::Dicts, [](NameRun& r) { r.store(3, 0, "a").store(4, 0, "b", 2).ret(0); }, "()",
         "{'shadow': 1, 'b': 4}", "{'shadow': 2, 'a': 3}"},
        {"global delete skips locals", Ctx::Dicts, [](NameRun& r) { r.del(0, "shadow", 2).ret(0); }, "()", "{}"},
        {"dict globals never ask the host", Ctx::Dicts, [](NameRun& r) { r.load(1, "sys").ret(1); },
         "!NameError: name 'sys' is not defined. Did you forget to import 'sys'?"},
        {"dict globals reach builtins", Ctx::Dicts, [](NameRun& r) { r.load(0, "int").ret(1); }, "(<class 'int'>)"},
        // The module's own slots: a bound slot, else the host is asked, or the mode decides.
        {"module slot", Ctx::ModuleGlobals, [](NameRun& r) { r.load(0, "g").ret(1); }, "(10)"},
        {"module slot unbound asks the host", Ctx::ModuleGlobals, [](NameRun& r) { r.load(1, "sys").ret(1); },
         "lookup sys"},
        {"no context asks the host", Ctx::None, [](NameRun& r) { r.load(1, "sys").ret(1); }, "lookup sys"},
        {"strict mode", Ctx::ModuleStrict, [](NameRun& r) { r.load(1, "sys").ret(1); },
         "!NameError: name 'sys' is not defined. Did you forget to import 'sys'?"},
        {"forward references", Ctx::ModuleForward, [](NameRun& r) { r.load(1, "sys").load(0, "g").ret(2); },
         "(ref sys, 10)"},
        {"stringify even bound names", Ctx::Stringify, [](NameRun& r) { r.load(0, "g").ret(1); },
         "(ref g)"},
        {"globals first", Ctx::GlobalsFirst,
         [](NameRun& r) { r.store(9, 0, "shadow", 2).load(0, "shadow").load(1, "shadow").ret(2); },
         "(9, 2)"},
        {"module store and delete", Ctx::ModuleGlobals,
         [](NameRun& r) { r.store(4, 1, "sys").load(1, "sys").del(1, "sys").load(0, "g").ret(2); }, "(4, 10)"},
        // Deleting an unbound slot: its name with the import hint, or the slot number.
        {"delete unbound named slot", Ctx::None, [](NameRun& r) { r.del(1, "sys").ret(0); },
         "!NameError: name 'sys' is not defined. Did you forget to import 'sys'?"},
        {"delete global unbound", Ctx::None, [](NameRun& r) { r.op(Opcode::DeleteGlobal, Operand::u16(7)).ret(0); },
         "!NameError: name '<global 7>' is not defined"},
        {"delete global bound", Ctx::None,
         [](NameRun& r) { r.op(Opcode::DeleteGlobal, Operand::u16(0)).op(Opcode::LoadGlobal, Operand::u16(0)).ret(1); },
         "lookup g"},
        // Cells: a new cell is empty; deleting an empty cell leaves it empty without an error.
        {"delete empty cell", Ctx::None,
         [](NameRun& r) {
             r.op(Opcode::BuildCell).op(Opcode::DeleteCell, Operand::u16(0)).op(Opcode::DeleteCell, Operand::u16(0));
             r.op(Opcode::Pop).ret(0);
         },
         "()"},
        {"delete full cell", Ctx::None,
         [](NameRun& r) {
             r.op(Opcode::BuildCell).op(Opcode::BuildList, Operand::u16(0)).op(Opcode::StoreCell, Operand::u16(0));
             r.op(Opcode::DeleteCell, Operand::u16(0)).op(Opcode::LoadCell, Operand::u16(0)).ret(1);
         },
         "!UnboundLocalError: cannot access local variable '<local 0>' where it is not associated with a value"},
        {"raise unbound local", Ctx::None, [](NameRun& r) { r.op(Opcode::RaiseUnboundLocal, Operand::u16(r.id("item"))); },
         "!UnboundLocalError: cannot access local variable 'item' where it is not associated with a value"},
    };
    for (const Case& c : cases) {
        NameRun r;
        c.code(r);
        const NameRun::Outcome out = r.run(c.context);
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.globals_keys, c.globals_after) << c.what;
        EXPECT_EQ(out.locals_keys, c.locals_after) << c.what;
    }
}

// locals() at module level is a new snapshot of the bound globals each time; in a function plain
// locals come first and cells after them, a captured parameter in its parameter's place
// (CPython 3.11 and 3.14 give the same for the function cases).
TEST(NameContext, LocalsSnapshots) {
    struct Program {
        const char* source;
        const char* result;
    };
    const Program programs[] = {
        {"a = 1\nd = locals()\nd['a'] = 2\n(a, d is locals(), d['a'], 'd' in d, 'a' in locals())", "(1, False, 2, False, True)"},
        {"def f(p):\n    q = 2\n    def g():\n        return p\n    d = locals()\n    return [d[k] for k in d if k != 'g']\nf(1)",
         "[1, 2]"},
        {"def f(p):\n    q = 2\n    def g():\n        return p\n    return [k for k in locals()]\nf(1)", "['p', 'q', 'g']"},
        {"def f():\n    x = 1\n    d = locals()\n    x = 2\n    return d\nf()", "{'x': 1}"},
        {"def f():\n    return locals()\nf()", "{}"},
        {"locals(1)", "!TypeError: locals() takes no arguments (1 given)"},
    };
    for (const Program& p : programs) {
        std::string result;
        testing::ProgramRun run = testing::run_program(p.source, [&](VM& vm, Value v) {
            auto text = py_repr_text(vm, v);
            result = text ? *text : "repr failed";
        });
        if (run.uncaught) result = "!" + *run.uncaught;
        EXPECT_FALSE(run.failure) << p.source << ": " << run.failure.value_or("");
        EXPECT_EQ(result, p.result) << p.source;
    }
}

// A class pattern reads __match_args__ from the class's own namespace only: a subclass that does
// not repeat it accepts no positional sub-patterns (CPython inherits it).
TEST(NameContext, InheritedMatchArgsAreNotRead) {
    const char* source =
        "class B:\n    __match_args__ = ('a',)\n    def __init__(self):\n        self.a = 1\n"
        "class C(B):\n    pass\n"
        "match C():\n    case C(x):\n        pass\n";
    testing::ProgramRun run = testing::run_program(source);
    EXPECT_FALSE(run.failure) << run.failure.value_or("");
    EXPECT_EQ(run.uncaught.value_or(""), "TypeError: C() accepts 0 positional sub-patterns (1 given)");
}

}  // namespace name_context_test
}  // namespace orvik
