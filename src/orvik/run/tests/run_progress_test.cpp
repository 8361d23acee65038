// Run progress, resumption with host answers, the checking replies of operating-system calls,
// the scheduler's records and the detached frame form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/intern/interns.h"
#include "orvik/run/live_run.h"
#include "orvik/run/os_results.h"
#include "orvik/run/resume.h"
#include "orvik/run/run_progress.h"
#include "orvik/run/saved_frame.h"
#include "orvik/run/scheduler.h"
#include "orvik/run/tests/small_bridge.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/async.h"
#include "orvik/types/list.h"

namespace orvik {
namespace run_progress_test {

using O = Operand;
using testing::graph_of;
using testing::kBridge;
using types::GraphValue;
using types::OrvikGraph;
namespace node = types::node;

// A stat reply as a dict of the named integer fields.
GraphValue stat_reply(std::vector<std::pair<std::string, int64_t>> fields) {
    OrvikGraph g;
    std::vector<types::NodePair> pairs;
    for (auto& [k, v] : fields) {
        const types::NodeId key = g.push(node::String{k});
        const types::NodeId value = g.push(node::Int{v});
        pairs.push_back({key, value});
    }
    const types::NodeId root = g.push(node::Dict{std::move(pairs)});
    return GraphValue{std::move(g), root};
}

// Hand-assembled module code.
struct Asm {
    CodeBuilder b;
    Asm& op(Opcode opcode, const Operand& operand = O::none()) {
        auto r = b.emit(opcode, operand);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
        return *this;
    }
    Asm& at(uint32_t file, uint32_t start, uint32_t end) {
        b.set_location(CodeRange{file, start, end});
        return *this;
    }
    std::shared_ptr<const Code> build() { return std::make_shared<const Code>(std::move(b).build()); }
};

class RunProgressTest : public ::testing::Test {
protected:
    RunState fresh_state() { return RunState("main.py", ResourceTracker(), 4096, 120); }

    // A run of `module` whose globals are `names` (unbound).
    LiveRun& start(std::function<std::shared_ptr<const Code>(uint32_t file)> module,
                   std::vector<std::string> names) {
        RunState state = fresh_state();
        file = state.interns.intern("main.py").value;
        for (const std::string& n : names)
            EXPECT_TRUE(state.global_names.slot_for(state.interns.intern(n), CodeRange{}).has_value());
        std::vector<Value> globals(names.size(), Value::undefined());
        auto code = module(file);
        run = std::make_unique<LiveRun>(std::move(state), std::move(code), std::move(globals));
        return *run;
    }

    ~RunProgressTest() override {
        if (!run) return;
        for (Value v : run->finish()) run->state.heap.release(v);
        EXPECT_EQ(run->state.heap.live_count(), 1u) << "only the shared empty tuple stays";
        EXPECT_TRUE(run->state.heap.audit().empty());
    }

    RunStep step(FrameExit exit) { return close_turn(std::move(exit), *run, kBridge); }

    // The error of a step, as "Type: message".
    static std::string error_text(const RunStep& s) {
        if (s) return "no error";
        if (s.error().is_internal()) return "internal: " + s.error().internal_message();
        return std::string(types::exc_type_name(s.error().exc_type())) + ": " +
               s.error().message().value_or("");
    }

    static int64_t completed_int(const RunStep& s) {
        EXPECT_TRUE(s.has_value()) << error_text(s);
        if (!s) return -1;
        const auto* c = std::get_if<progress::Complete>(&*s);
        EXPECT_NE(c, nullptr);
        if (!c) return -1;
        const auto* i = std::get_if<node::Int>(&c->result.graph[c->result.root]);
        EXPECT_NE(i, nullptr);
        return i ? i->value : -1;
    }

    // `x = <the call's value>; return x`: the machine stands where a call has just left it.
    std::shared_ptr<const Code> store_and_return(uint32_t f) {
        Asm a;
        a.at(f, 4, 15).op(Opcode::StoreGlobal, O::u16(0)).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
        return a.build();
    }

    // A host call exit as the call opcodes make it.
    FrameExit external_call(std::string_view name, std::vector<Value> args) {
        return frame_exit::ExternalCall{RcStr(name), ArgValues::from_vec(std::move(args)),
                                        run->vm->next_call_id++, false, std::nullopt};
    }

    std::unique_ptr<LiveRun> run;
    uint32_t file = 0;
};

TEST_F(RunProgressTest, HostCallBecomesFunctionCallAndEachAnswerResumesIt) {
    struct Case {
        const char* what;
        std::function<ExternalResult()> answer;
        std::string expected;  // "= N" for a completion, else the error text
    };
    const std::vector<Case> cases = {
        {"value", [] { return external_result::Return{graph_of(node::Int{7})}; }, "= 7"},
        {"not found", [] { return external_result::Error{"ext"}; }, "NameError: name 'ext' is not defined"},
        {"module file", [] { return external_result::ModuleFile{"m.py", "x = 1"}; },
         "RuntimeError: only an import can be answered with a module file"},
        {"exception",
         [] { return external_result::Exception{types::RaisedException{ExcType::ValueError, "bad", {}, {}}}; },
         "ValueError: bad"},
        {"unimportable value", [] { return external_result::Return{graph_of(node::String{"s"})}; },
         "RuntimeError: invalid return type: unsupported value kind String"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start([&](uint32_t f) { return store_and_return(f); }, {"x"});
        RunStep suspended = step(external_call("ext", {Value::integer(1), Value::integer(2)}));
        ASSERT_TRUE(suspended.has_value()) << error_text(suspended);
        const auto& call = std::get<progress::FunctionCall>(*suspended);
        EXPECT_EQ(call.function_name, "ext");
        EXPECT_EQ(call.call_id, 0u);
        EXPECT_EQ(call.args.arg_ids.size(), 2u);
        EXPECT_FALSE(call.allow_eager_await);
        EXPECT_FALSE(call.object_id.has_value());
        EXPECT_EQ(call.position, (PositionRecord{"main.py", 4, 15}));
        RunStep next = step(resume_external_call(*run, c.answer(), PendingCall{"ext", 0}, false, kBridge));
        if (c.expected.starts_with("= ")) {
            EXPECT_EQ(completed_int(next), std::stoll(c.expected.substr(2)));
            EXPECT_EQ(run->vm->globals[0].as_int(), 7);
        } else {
            EXPECT_EQ(error_text(next), c.expected);
        }
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

TEST_F(RunProgressTest, FutureAnswerPushesAPendingHostFuture) {
    start([&](uint32_t f) { return store_and_return(f); }, {"x"});
    ASSERT_TRUE(step(external_call("ext", {})).has_value());
    RunStep done = step(resume_external_call(*run, external_result::Future{0}, PendingCall{"ext", 0}, false, kBridge));
    // The test bridge cannot export a future: the run ends there, with the future listed.
    EXPECT_EQ(error_text(done), "internal: the test bridge exports None, bools and ints");
    ASSERT_EQ(run->scheduler.pending_call_ids(), std::vector<uint32_t>{0});
    const Value x = run->vm->globals[0];
    ASSERT_TRUE(x.is_ref());
    EXPECT_EQ(x.entry()->kind(), HeapKind::ExternalFuture);
    EXPECT_EQ(x.entry()->data<ExternalFuture>().call_id, 0u);
    EXPECT_EQ(futures_or_stall(run->scheduler).index(), FrameExit(frame_exit::ResolveFutures{}).index());
}

TEST_F(RunProgressTest, AnEffectThatRefusesFuturesRaisesItsLabel) {
    const std::vector<std::pair<PendingEffect, std::string>> cases = {
        {effect::Chdir{"d"}, "os.chdir"},
        {effect::UrandomLength{4}, "os.urandom"},
        {effect::StatField{effect::StatField::Field::Mtime}, "os.path.getmtime"},
        {effect::Lexists{"p"}, "os.path.lexists"},
        {effect::DiscardResult{}, "time.sleep"},
    };
    for (const auto& [e, label] : cases) {
        SCOPED_TRACE(label);
        start([&](uint32_t f) { return store_and_return(f); }, {"x"});
        run->pending_effect = e;
        RunStep s = step(resume_external_call(*run, external_result::Future{3}, PendingCall{"", 3}, false, kBridge));
        EXPECT_EQ(error_text(s), "RuntimeError: " + label + " cannot be answered with a future");
        EXPECT_FALSE(run->pending_effect.has_value());
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

TEST_F(RunProgressTest, ImportAnswers) {
    const ImportMiss from_parent{ImportMiss::Kind::CannotImport, "/p/__init__.py", false};
    const ImportMiss partial{ImportMiss::Kind::CannotImport, "/p/__init__.py", true};
    struct Case {
        effect::Import import;
        ExternalResult answer;
        bool eager;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({{"a.b", ImportMiss{}}, external_result::Error{"a.b"}, false,
                     "ModuleNotFoundError: No module named 'a.b'"});
    cases.push_back({{"p.x", from_parent}, external_result::Error{""}, false,
                     "ImportError: cannot import name 'x' from 'p' (/p/__init__.py)"});
    cases.push_back({{"p.x", partial}, external_result::Error{""}, false,
                     "ImportError: cannot import name 'x' from partially initialized module 'p' (most likely "
                     "due to a circular import) (/p/__init__.py)"});
    cases.push_back({{"m", ImportMiss{}}, external_result::Future{1}, false,
                     "RuntimeError: import of 'm' cannot be answered with a future"});
    cases.push_back({{"m", ImportMiss{}}, external_result::Return{graph_of(node::Int{1})}, true,
                     "RuntimeError: import of 'm' cannot be answered with a future"});
    cases.push_back({{"m", ImportMiss{}},
                     external_result::Exception{types::RaisedException{ExcType::OSError, "no", {}, {}}}, false,
                     "OSError: no"});
    cases.push_back({{"m", ImportMiss{}}, external_result::Return{graph_of(node::Int{5})}, false, "= 5"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.expected);
        start([&](uint32_t f) { return store_and_return(f); }, {"m"});
        run->pending_effect = c.import;
        RunStep s = step(resume_external_call(*run, std::move(c.answer), PendingCall{"", 0}, c.eager, kBridge));
        if (c.expected.starts_with("= "))
            EXPECT_EQ(completed_int(s), 5);
        else
            EXPECT_EQ(error_text(s), c.expected);
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

TEST_F(RunProgressTest, OsCallExitInstallsTheImportEffect) {
    start([&](uint32_t f) { return store_and_return(f); }, {"m"});
    run->pending_effect = effect::Chdir{"stale"};
    RunStep s = step(frame_exit::OsCall{types::os::Import{"json2", {}}, 4, ImportMiss{}});
    ASSERT_TRUE(s.has_value()) << error_text(s);
    const auto& os = std::get<progress::OsCall>(*s);
    EXPECT_EQ(os.call_id, 4u);
    EXPECT_FALSE(os.allow_eager_await);
    ASSERT_TRUE(run->pending_effect.has_value());
    EXPECT_EQ(std::get<effect::Import>(*run->pending_effect).module, "json2");
    // A later exit of another kind releases the stale effect.
    RunStep again = step(frame_exit::OsCall{types::os::Exists{"f"}, 5, std::nullopt});
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(run->pending_effect.has_value());
}

TEST_F(RunProgressTest, GlobalNameLookupAnswers) {
    auto module = [&](uint32_t f) {
        Asm a;
        a.at(f, 0, 4).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
        return a.build();
    };
    struct Case {
        std::string name;
        std::function<NameLookupAnswer()> answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"json", [] { return lookup_answer::Undefined{}; },
         "NameError: name 'json' is not defined. Did you forget to import 'json'?"},
        {"thing", [] { return lookup_answer::Undefined{}; }, "NameError: name 'thing' is not defined"},
        {"thing", [] { return lookup_answer::Value{graph_of(node::Int{42})}; }, "= 42"},
        {"thing", [] { return lookup_answer::Value{graph_of(node::Bytes{"b"})}; },
         "RuntimeError: invalid name lookup result: unsupported value kind Bytes"},
        {"thing",
         [] { return lookup_answer::Exception{types::RaisedException{ExcType::KeyError, "k", {}, {}}}; },
         "KeyError: k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.expected);
        start(module, {c.name});
        RunStep s = step(resume_turn(*run->vm));
        ASSERT_TRUE(s.has_value()) << error_text(s);
        const auto& lookup = std::get<progress::NameLookup>(*s);
        EXPECT_EQ(lookup.name, c.name);
        EXPECT_EQ(lookup.position, (PositionRecord{"main.py", 0, 4}));
        const auto& ns = std::get<lookup_scope::Namespace>(lookup.scope);
        EXPECT_EQ(ns.namespace_slot, 0);
        EXPECT_TRUE(ns.is_global);
        RunStep next = step(resume_name_lookup(*run, c.answer(), lookup.scope, lookup.name, kBridge));
        if (c.expected.starts_with("= ")) {
            EXPECT_EQ(completed_int(next), 42);
            EXPECT_EQ(run->vm->globals[0].as_int(), 42) << "the answer is stored in its slot";
        } else {
            EXPECT_EQ(error_text(next), c.expected);
        }
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

// An answer whose conversion a limit of the run stopped (a key's hash running out of time or
// memory) ends the run with that limit's own uncatchable error; only a refused value is the
// program's RuntimeError.
std::expected<Value, GraphImportError> import_refused_by_a_limit(VM&, const types::GraphValue&) {
    return std::unexpected(GraphImportError{"memory limit exceeded: 2000 bytes > 1000 bytes",
                                            RunError::uncatchable(ExcType::MemoryError,
                                                                  "memory limit exceeded: 2000 bytes > 1000 bytes")});
}

TEST_F(RunProgressTest, ANameLookupAnswerStoppedByALimitEndsTheRunWithIt) {
    constexpr ValueBridge limited{testing::export_small, testing::export_small_args, import_refused_by_a_limit};
    start([&](uint32_t f) {
        Asm a;
        a.at(f, 0, 4).op(Opcode::LoadGlobal, O::u16(0)).op(Opcode::ReturnValue);
        return a.build();
    }, {"thing"});
    RunStep s = step(resume_turn(*run->vm));
    ASSERT_TRUE(s.has_value()) << error_text(s);
    const auto& lookup = std::get<progress::NameLookup>(*s);
    RunStep next = step(resume_name_lookup(*run, lookup_answer::Value{graph_of(node::Int{1})}, lookup.scope,
                                           lookup.name, limited));
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().kind(), RunError::Kind::UncatchableExc);
    EXPECT_EQ(error_text(next), "MemoryError: memory limit exceeded: 2000 bytes > 1000 bytes");
}

TEST_F(RunProgressTest, AttributeLookupAnswersThroughTheirEffects) {
    // The instruction that asked has been consumed; what it receives is returned.
    auto module = [&](uint32_t f) {
        Asm a;
        a.at(f, 0, 1).op(Opcode::ReturnValue);
        return a.build();
    };
    struct Case {
        LookupFallback fallback;
        bool found;
        bool type_object;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {LookupFallback::HasAttr, false, false, "False"},
        {LookupFallback::HasAttr, true, false, "True"},
        {LookupFallback::Default, false, false, "= 9"},
        {LookupFallback::Default, true, false, "= 3"},
        {LookupFallback::None, true, false, "= 3"},
        {LookupFallback::None, false, false, "AttributeError: 'Host' object has no attribute 'x'"},
        {LookupFallback::None, false, true, "AttributeError: type object 'Host' has no attribute 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        start(module, {});
        HostAttributeLookup exit{RcStr("Host"), RcStr("x"), HostIdentity{1, 2}, c.type_object, c.fallback,
                                 c.fallback == LookupFallback::Default ? Value::integer(9) : Value::absent()};
        RunStep s = step(FrameExit{exit});
        ASSERT_TRUE(s.has_value()) << error_text(s);
        const auto& lookup = std::get<progress::NameLookup>(*s);
        EXPECT_EQ(lookup.name, "x");
        const auto& attr = std::get<lookup_scope::Attr>(lookup.scope);
        EXPECT_EQ(attr.class_name, "Host");
        EXPECT_EQ(attr.type_object, c.type_object);
        EXPECT_EQ(run->pending_lookup_effect.has_value(), c.fallback != LookupFallback::None);
        NameLookupAnswer answer = c.found ? NameLookupAnswer{lookup_answer::Value{graph_of(node::Int{3})}}
                                          : NameLookupAnswer{lookup_answer::Undefined{}};
        RunStep next = step(resume_name_lookup(*run, std::move(answer), lookup.scope, lookup.name, kBridge));
        if (c.expected == "True" || c.expected == "False") {
            ASSERT_TRUE(next.has_value()) << error_text(next);
            const auto& r = std::get<progress::Complete>(*next).result;
            EXPECT_EQ(std::get<node::Bool>(r.graph[r.root]).value, c.expected == "True");
        } else if (c.expected.starts_with("= ")) {
            EXPECT_EQ(completed_int(next), std::stoll(c.expected.substr(2)));
        } else {
            EXPECT_EQ(error_text(next), c.expected);
        }
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

TEST_F(RunProgressTest, AHostLookupFailingInsideAnImportBecomesTheImportError) {
    // The ids the names get in a fresh state (its file name first, then the names in order).
    RunState probe = fresh_state();
    probe.interns.intern("main.py");
    const StringId x = probe.interns.intern("x");
    const StringId m = probe.interns.intern("m");
    const StringId full = probe.interns.intern("m.x");
    struct Case {
        Opcode op;
        bool answered_with_exception;
        ExcType exc_type;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Opcode::LoadAttrImport, false, ExcType::AttributeError,
         "ImportError: cannot import name 'x' from 'm' (unknown location)"},
        {Opcode::LoadAttrImport, true, ExcType::AttributeError,
         "ImportError: cannot import name 'x' from 'm' (unknown location)"},
        {Opcode::LoadAttrImport, true, ExcType::KeyError, "KeyError: host"},
        {Opcode::LoadSubmodule, false, ExcType::AttributeError, "ModuleNotFoundError: No module named 'm.x'"},
        {Opcode::LoadSubmodule, true, ExcType::AttributeError, "ModuleNotFoundError: No module named 'm.x'"},
        {Opcode::LoadAttr, false, ExcType::AttributeError, "AttributeError: 'Host' object has no attribute 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        start([&](uint32_t f) {
            Asm a;
            a.at(f, 0, 8);
            if (c.op == Opcode::LoadSubmodule) a.op(c.op, O::u16u16(x.value, full.value));
            else a.op(c.op, O::u16(x.value));
            a.op(Opcode::ReturnValue);
            return a.build();
        }, {"x", "m", "m.x"});
        ASSERT_EQ(run->state.interns.intern("m.x"), full);
        // The machine stopped inside the instruction, importing from `m`.
        run->vm->instruction_ip = 0;
        run->vm->frame.ip = c.op == Opcode::LoadSubmodule ? 5 : 3;
        run->vm->frame.import_from_module = (c.op == Opcode::LoadSubmodule ? full : m).value;
        HostAttributeLookup exit{RcStr("Host"), RcStr("x"), HostIdentity{1, 2}, false, LookupFallback::None,
                                 Value::absent()};
        RunStep s = step(FrameExit{exit});
        ASSERT_TRUE(s.has_value()) << error_text(s);
        const auto& lookup = std::get<progress::NameLookup>(*s);
        NameLookupAnswer answer = lookup_answer::Undefined{};
        if (c.answered_with_exception)
            answer = lookup_answer::Exception{types::RaisedException{c.exc_type, "host", {}, {}}};
        EXPECT_EQ(error_text(step(resume_name_lookup(*run, std::move(answer), lookup.scope, lookup.name, kBridge))),
                  c.expected);
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

TEST_F(RunProgressTest, EagerAwaitOnlyBeforeAwaitWithNothingElsePending) {
    auto module = [&](uint32_t f) {
        Asm a;
        a.at(f, 0, 9).op(Opcode::LoadNone).op(Opcode::Await).op(Opcode::ReturnValue);
        return a.build();
    };
    start(module, {});
    run->vm->frame.ip = 1;  // just after a call, before its await
    EXPECT_TRUE(allows_eager_await(*run));
    run->scheduler.ready_queue.push(1);
    EXPECT_FALSE(allows_eager_await(*run)) << "another task is ready";
    ASSERT_EQ(run->scheduler.ready_queue.pop(), std::optional<TaskId>(1));
    EXPECT_TRUE(allows_eager_await(*run));
    run->vm->frame.ip = 0;
    EXPECT_FALSE(allows_eager_await(*run)) << "the next instruction is not Await";
    run->vm->frame.ip = 3;
    EXPECT_FALSE(allows_eager_await(*run)) << "past the end";
    run->vm->frame.ip = 1;
    RunStep sleep = step(frame_exit::OsCall{types::os::AsyncSleep{}, 0, std::nullopt});
    ASSERT_TRUE(sleep.has_value());
    EXPECT_TRUE(std::get<progress::OsCall>(*sleep).allow_eager_await);
    RunStep read = step(frame_exit::OsCall{types::os::ReadText{"f"}, 1, std::nullopt});
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(std::get<progress::OsCall>(*read).allow_eager_await) << "a synchronous OS call";
}

TEST_F(RunProgressTest, LexistsOnADanglingLinkAsksTwice) {
    start([&](uint32_t f) { return store_and_return(f); }, {"x"});
    run->pending_effect = effect::Lexists{"link"};
    RunStep second = step(resume_with_os_result(*run, graph_of(node::Bool{false}), kBridge));
    ASSERT_TRUE(second.has_value()) << error_text(second);
    const auto& os = std::get<progress::OsCall>(*second);
    EXPECT_EQ(std::get<types::os::IsSymlink>(os.call).path, "/link") << "made absolute like every call";
    EXPECT_FALSE(run->pending_effect.has_value()) << "the second call has no effect";
    RunStep done = step(resume_external_call(*run, external_result::Return{graph_of(node::Bool{true})},
                                             PendingCall{"", os.call_id}, false, kBridge));
    ASSERT_TRUE(done.has_value()) << error_text(done);
    const auto& r = std::get<progress::Complete>(*done).result;
    EXPECT_TRUE(std::get<node::Bool>(r.graph[r.root]).value);
}

TEST_F(RunProgressTest, SamefileFollowsWithTheSecondStatAndItsEffect) {
    start([&](uint32_t f) { return store_and_return(f); }, {"x"});
    run->state.cwd = RcStr("/home/u");
    run->pending_effect = effect::SamefileFirst{"a/../b", "/home/u/b"};
    RunStep second = step(resume_with_os_result(*run, stat_reply({{"st_ino", 0}, {"st_dev", 0}}), kBridge));
    ASSERT_TRUE(second.has_value()) << error_text(second);
    EXPECT_EQ(std::get<types::os::Stat>(std::get<progress::OsCall>(*second).call).path, "/home/u/b");
    ASSERT_TRUE(run->pending_effect.has_value());
    ASSERT_TRUE(std::holds_alternative<effect::SamefileSecond>(*run->pending_effect));
    RunStep done = step(resume_with_os_result(*run, stat_reply({{"st_ino", 0}, {"st_dev", 0}}), kBridge));
    ASSERT_TRUE(done.has_value()) << error_text(done);
    const auto& r = std::get<progress::Complete>(*done).result;
    EXPECT_TRUE(std::get<node::Bool>(r.graph[r.root]).value) << "the normalised paths agree";
}

TEST_F(RunProgressTest, UnlinkMissingOkDropsOnlyFileNotFound) {
    for (auto [type, expected] : {std::pair{ExcType::FileNotFoundError, std::string("none")},
                                  std::pair{ExcType::PermissionError, std::string("PermissionError: denied")}}) {
        start([&](uint32_t f) { return store_and_return(f); }, {"x"});
        run->pending_effect = effect::Unlink{true};
        RunStep s = step(resume_external_call(
            *run, external_result::Exception{types::RaisedException{type, "denied", {}, {}}}, PendingCall{}, false,
            kBridge));
        if (expected == "none") {
            ASSERT_TRUE(s.has_value()) << error_text(s);
            const auto& r = std::get<progress::Complete>(*s).result;
            EXPECT_TRUE(std::holds_alternative<node::None>(r.graph[r.root]));
        } else {
            EXPECT_EQ(error_text(s), expected);
        }
        for (Value v : run->finish()) run->state.heap.release(v);
        run.reset();
    }
}

TEST_F(RunProgressTest, AbortRaisesUncatchablyWhereTheRunWaits) {
    start([&](uint32_t f) { return store_and_return(f); }, {"x"});
    ASSERT_TRUE(step(external_call("ext", {})).has_value());
    RunStep s = step(abort_run(*run, types::RaisedException{ExcType::KeyboardInterrupt, "stop", {}, {}}));
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), RunError::Kind::UncatchableExc);
    EXPECT_EQ(error_text(s), "KeyboardInterrupt: stop");
}

TEST_F(RunProgressTest, AnInitializerFrameKeepsItsMarkAcrossASuspension) {
    // The module stands after the instantiation's call; the initializer asks the host for a name.
    start([&](uint32_t f) {
        Asm a;
        a.at(f, 0, 3).op(Opcode::LoadGlobal, O::u16(1)).op(Opcode::ReturnValue);
        return a.build();
    }, {"ext_value", "v"});
    Asm body;
    body.at(file, 10, 20)
        .op(Opcode::LoadGlobal, O::u16(0))
        .op(Opcode::StoreGlobal, O::u16(1))
        .op(Opcode::LoadNone)
        .op(Opcode::ReturnValue);
    auto record = std::make_shared<FunctionRecord>();
    record->code = body.build();
    record->name = run->state.interns.intern("__init__");
    const FunctionId init = run->state.interns.add_function(std::move(record));
    ASSERT_TRUE(run->vm->push_function_frame(init, std::vector<Value>{}).has_value());
    run->vm->frame.is_initializer = true;

    RunStep s = step(resume_turn(*run->vm));
    ASSERT_TRUE(s.has_value()) << error_text(s);
    const auto& lookup = std::get<progress::NameLookup>(*s);
    EXPECT_EQ(lookup.name, "ext_value");
    EXPECT_EQ(lookup.position, (PositionRecord{"main.py", 10, 20}));
    EXPECT_TRUE(run->vm->frame.is_initializer) << "the suspended run keeps the mark";
    // The initializer's None is not the caller's value: the module goes on and returns v.
    EXPECT_EQ(completed_int(step(resume_name_lookup(*run, lookup_answer::Value{graph_of(node::Int{11})},
                                                    lookup.scope, lookup.name, kBridge))),
              11);
}

TEST(FuturesOrStall, StallsWithoutPendingFutures) {
    Scheduler s;
    FrameExit exit = futures_or_stall(s);
    ASSERT_TRUE(std::holds_alternative<frame_exit::Error>(exit));
    EXPECT_EQ(std::get<frame_exit::Error>(exit).error.internal_message(),
              "asyncio scheduler stalled: no task to run and no pending external calls");
}

// ---- checking replies ----------------------------------------------------------------------------

std::string outcome_text(const PreOutcome& o) {
    if (auto* r = std::get_if<pre_outcome::Reply>(&o)) {
        const types::OrvikNode& n = r->value.graph[r->value.root];
        if (auto* s = std::get_if<node::String>(&n)) return "str " + s->text;
        if (auto* b = std::get_if<node::Bytes>(&n)) return "bytes " + b->data;
        if (auto* b = std::get_if<node::Bool>(&n)) return b->value ? "True" : "False";
        if (auto* i = std::get_if<node::Int>(&n)) return "int " + std::to_string(i->value);
        if (std::holds_alternative<node::None>(n)) return "None";
        return "another value";
    }
    if (auto* f = std::get_if<pre_outcome::FollowUp>(&o))
        return std::string("call ") + std::string(types::os_function_name(types::os_function_kind(f->call)));
    const RunError& e = std::get<RunError>(o);
    return std::string(types::exc_type_name(e.exc_type())) + ": " + e.message().value_or("");
}

TEST(OsResults, CheckingRepliesTable) {
    struct Case {
        PendingEffect effect;
        std::function<GraphValue()> reply;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {effect::Lexists{"p"}, [] { return graph_of(node::Bool{true}); }, "True"},
        {effect::Lexists{"p"}, [] { return graph_of(node::Bool{false}); }, "call Path.is_symlink"},
        {effect::Lexists{"p"}, [] { return graph_of(node::Int{1}); },
         "RuntimeError: invalid return type: os.path.lexists requires the host to return a bool, got int"},
        {effect::UrandomLength{4}, [] { return graph_of(node::Bytes{"abc"}); },
         "RuntimeError: 'os.urandom' returned 3 bytes, expected 4"},
        {effect::UrandomLength{4}, [] { return graph_of(node::String{"abcd"}); },
         "RuntimeError: 'os.urandom' must return bytes, not str"},
        {effect::UrandomLength{3}, [] { return graph_of(node::Bytes{"abc"}); }, "bytes abc"},
        {effect::ExpandUser{"/x", false}, [] { return graph_of(node::None{}); }, "str ~/x"},
        {effect::ExpandUser{"/x", false}, [] { return graph_of(node::String{"/home/u/"}); }, "str /home/u/x"},
        {effect::ExpandUser{"/x", false}, [] { return graph_of(node::String{"/"}); }, "str /x"},
        {effect::ExpandUser{"", false}, [] { return graph_of(node::String{"/"}); }, "str /"},
        {effect::ExpandUser{"/x", true}, [] { return graph_of(node::String{"/h"}); }, "bytes /h/x"},
        {effect::ExpandUser{"/x", false}, [] { return graph_of(node::Int{0}); },
         "RuntimeError: invalid return type: os.path.expanduser requires the host to return str or None, got int"},
        // The non-str entry is ignored; after an unclosed "${" the rest stays as it is.
        {effect::ExpandVars{"$B/${A $B", false},
         [] {
             OrvikGraph g;
             auto kb = g.push(node::String{"B"});
             auto vb = g.push(node::String{"b"});
             auto k1 = g.push(node::Int{1});
             auto r = g.push(node::Dict{{{kb, vb}, {k1, vb}}});
             return GraphValue{std::move(g), r};
         },
         "str b/${A $B"},
        {effect::ExpandVars{"$B", false}, [] { return graph_of(node::None{}); },
         "RuntimeError: invalid return type: os.path.expandvars requires the host to return a dict, got NoneType"},
        {effect::StatField{effect::StatField::Field::Size}, [] { return stat_reply({{"st_size", 12}}); }, "int 12"},
        {effect::StatField{effect::StatField::Field::Ctime}, [] { return stat_reply({{"st_size", 12}}); },
         "RuntimeError: invalid return type: os.path.getctime requires the host to return a stat result, got dict"},
        {effect::Unlink{false}, [] { return graph_of(node::Int{5}); }, "None"},
        {effect::SamefileSecond{{"3", "4"}, "a", "b"}, [] { return stat_reply({{"st_ino", 3}, {"st_dev", 4}}); }, "True"},
        {effect::SamefileSecond{{"3", "4"}, "a", "a"}, [] { return stat_reply({{"st_ino", 3}, {"st_dev", 5}}); }, "False"},
        {effect::SamefileSecond{{"0", "0"}, "x/../a", "/w/a"}, [] { return stat_reply({{"st_ino", 0}, {"st_dev", 0}}); },
         "True"},
        {effect::SamefileSecond{{"0", "0"}, "a", "b"}, [] { return stat_reply({{"st_ino", 0}, {"st_dev", 0}}); },
         "False"},
        {effect::SamefileFirst{"a", "b"}, [] { return stat_reply({{"st_ino", 1}}); },
         "RuntimeError: invalid return type: os.path.samefile requires the host to return a stat result, got dict"},
        {effect::Chdir{"f.txt"}, [] { return stat_reply({{"st_mode", 0100644}}); },
         "NotADirectoryError: [Errno 20] Not a directory: 'f.txt'"},
        {effect::Chdir{"f.txt"}, [] { return graph_of(node::Bool{true}); },
         "RuntimeError: invalid return type: os.chdir requires the host to return a stat result, got bool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RcStr cwd("/w");
        EXPECT_EQ(outcome_text(apply_pre_effect(c.effect, c.reply(), cwd)), c.expected);
        EXPECT_EQ(cwd.view(), "/w") << "only a successful chdir moves";
    }
}

TEST(OsResults, ChdirToADirectoryMovesTheCurrentDirectory) {
    RcStr cwd("/home/u");
    EXPECT_EQ(outcome_text(apply_pre_effect(effect::Chdir{"../v/./w/"}, stat_reply({{"st_mode", 040755}}), cwd)),
              "None");
    EXPECT_EQ(cwd.view(), "/home/v/w");
    EXPECT_EQ(outcome_text(apply_pre_effect(effect::Chdir{"/tmp"}, stat_reply({{"st_mode", 040700}}), cwd)), "None");
    EXPECT_EQ(cwd.view(), "/tmp");
}

// The texts of the golden file are JSON strings without escapes.
std::string unquote(std::string_view s) {
    EXPECT_TRUE(s.size() >= 2 && s.front() == '"' && s.back() == '"') << s;
    return std::string(s.substr(1, s.size() - 2));
}

TEST(OsResults, ExpandvarsAndNormpathAgreeWithCPython) {
    const std::vector<std::pair<std::string, std::string>> env = {
        {"A", "a"}, {"B", "b"}, {"HOME", "/home/u"}, {"A_1", "under"}, {"X", "$B"}};
    size_t checked = 0;
    for (const std::string& line : testing::data_lines("run/tests/data/path_goldens.txt")) {
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        const std::string kind = line.substr(0, t1);
        const std::string input = unquote(std::string_view(line).substr(t1 + 1, t2 - t1 - 1));
        const std::string expected = unquote(std::string_view(line).substr(t2 + 1));
        if (kind == "expandvars")
            EXPECT_EQ(expand_vars(input, env).value_or("<memory>"), expected) << input;
        else
            EXPECT_EQ(posix_normpath(input), expected) << input;
        ++checked;
    }
    EXPECT_EQ(checked, 34u);
}

// ---- the scheduler's records -------------------------------------------------------------------

TEST(ReadyQueue, LatestPushDecidesThePlace) {
    ReadyQueue q;
    q.push(1);
    q.push(2);
    q.push(1);
    EXPECT_EQ(q.live_tasks(), (std::vector<TaskId>{2, 1}));
    EXPECT_EQ(q.pop(), std::optional<TaskId>(2));
    EXPECT_EQ(q.pop(), std::optional<TaskId>(1));
    EXPECT_EQ(q.pop(), std::nullopt) << "task 1 runs once";
    q.push(3);
    q.remove(3);
    EXPECT_EQ(q.pop(), std::nullopt);
    EXPECT_TRUE(q.live_tasks().empty());
}

class SchedulerTest : public ::testing::Test {
protected:
    HeapId coroutine() {
        Coroutine c;
        c.function = FunctionId(0);
        return heap.allocate(std::move(c));
    }
    ~SchedulerTest() override {
        for (HeapId id : held) heap.dec_ref(id);
        EXPECT_EQ(heap.live_count(), 0u);
        EXPECT_TRUE(heap.audit().empty());
    }
    Heap heap;
    std::vector<HeapId> held;
};

TEST_F(SchedulerTest, SpawnWakeAndRemove) {
    Scheduler s;
    EXPECT_EQ(s.current_task, std::optional<TaskId>(0));
    EXPECT_EQ(s.next_task_name, 2u);
    const HeapId c1 = coroutine(), c2 = coroutine(), owner = [&] {
        Task t;
        t.coroutine = c1;
        return heap.allocate(std::move(t));
    }();
    heap.inc_ref(c1);  // the Task object's own reference
    held = {c1, c2, owner};
    EXPECT_EQ(s.spawn_task(c1, owner, true, heap), std::optional<TaskId>(1));
    EXPECT_EQ(s.spawn_task(c1, owner, true, heap), std::nullopt) << "one task per coroutine";
    EXPECT_EQ(heap.view(c1).entry()->refcount, 3u);
    EXPECT_EQ(s.spawn_task(c2, owner, true, heap), std::optional<TaskId>(2));
    EXPECT_EQ(s.ready_queue.live_tasks(), (std::vector<TaskId>{1, 2}));
    // Blocked on c2's handle, then woken with an error: the blocked reference goes back.
    heap.inc_ref(owner);
    s.get_task_mut(1).state = task_state::Blocked{owner};
    s.wake(1, RunError::exc(ExcType::ValueError, "late"), heap);
    EXPECT_EQ(s.ready_queue.live_tasks(), (std::vector<TaskId>{2, 1}));
    const auto& ready = std::get<task_state::Ready>(s.get_task_mut(1).state);
    ASSERT_TRUE(ready.pending_error.has_value());
    s.remove_task(1, heap);
    EXPECT_EQ(s.find_task(1), nullptr);
    EXPECT_EQ(s.ready_queue.live_tasks(), (std::vector<TaskId>{2}));
    EXPECT_EQ(s.spawn_task(c1, owner, true, heap), std::optional<TaskId>(3)) << "ids are never reused";
    s.release_all(heap);
    EXPECT_TRUE(s.tasks().empty());
}

TEST_F(SchedulerTest, RemovingAGatherWaiterRemovesItsUnfinishedChildren) {
    Scheduler s;
    const HeapId inner_child = coroutine(), outer_child = coroutine(), done_child = coroutine();
    // Gathers being awaited: the outer one still waits on its first two items, the third is done.
    GatherFuture inner;
    inner.items = {heap.new_ref(inner_child)};
    inner.state = GatherFuture::State::Awaited;
    inner.pending_children = {{inner_child, {0}}};
    inner.results = {Value::absent()};
    const HeapId inner_id = heap.allocate(std::move(inner));
    GatherFuture outer;
    outer.items = {heap.new_ref(outer_child), heap.new_ref(inner_id), heap.new_ref(done_child)};
    outer.state = GatherFuture::State::Awaited;
    outer.pending_children = {{outer_child, {0}}, {inner_id, {1}}};
    outer.results = {Value::absent(), Value::absent(), Value::integer(1)};
    const HeapId outer_id = heap.allocate(std::move(outer));
    held = {inner_child, outer_child, done_child, inner_id, outer_id};
    const TaskId t_outer = *s.spawn_task(outer_child, outer_id, false, heap);
    const TaskId t_inner = *s.spawn_task(inner_child, inner_id, false, heap);
    const TaskId t_done = *s.spawn_task(done_child, outer_id, false, heap);
    heap.inc_ref(outer_id);
    s.get_task_mut(0).state = task_state::Blocked{outer_id};
    s.remove_task(0, heap);
    EXPECT_EQ(s.find_task(t_outer), nullptr);
    EXPECT_EQ(s.find_task(t_inner), nullptr) << "through the nested gather";
    EXPECT_NE(s.find_task(t_done), nullptr) << "a finished child's task stays";
    EXPECT_EQ(s.current_task, std::nullopt);
    s.release_all(heap);
    EXPECT_TRUE(s.tasks().empty());
    EXPECT_TRUE(s.pending_call_ids().empty());
}

TEST_F(SchedulerTest, ReleaseAllDropsPendingFutures) {
    Scheduler s;
    const HeapId f = heap.allocate(ExternalFuture{});
    s.add_external(7, f);
    s.add_external(2, heap.allocate(ExternalFuture{}));
    EXPECT_EQ(s.pending_call_ids(), (std::vector<CallId>{2, 7}));
    EXPECT_EQ(s.take_external(9), std::nullopt);
    const auto taken = s.take_external(7);
    ASSERT_EQ(taken, std::optional<HeapId>(f));
    heap.dec_ref(f);
    s.release_all(heap);
    EXPECT_FALSE(s.has_pending_externals());
}

// ---- the detached frame form -------------------------------------------------------------------

TEST(SavedFrames, DepthIsRebuiltWithoutFrozenHelpers) {
    Interns interns;
    CodeBuilder b;
    ASSERT_TRUE(b.emit(Opcode::LoadNone, Operand::none()).has_value());
    ASSERT_TRUE(b.emit(Opcode::ReturnValue, Operand::none()).has_value());
    auto code = std::make_shared<const Code>(std::move(b).build());
    auto add = [&](std::string_view name) {
        auto r = std::make_shared<FunctionRecord>();
        r->code = code;
        r->name = interns.intern(name);
        return interns.add_function(std::move(r));
    };
    const FunctionId f = add("f"), g = add("g");
    auto saved = [](std::optional<FunctionId> id) {
        SavedFrame s;
        s.function_id = id;
        return s;
    };
    RestoredFrames none = restore_frames({}, interns, *code);
    EXPECT_TRUE(none.frame.idle);
    EXPECT_EQ(none.depth, 0u);
    RestoredFrames module = restore_frames({saved(std::nullopt)}, interns, *code);
    EXPECT_EQ(module.depth, 0u);
    EXPECT_FALSE(module.frame.idle);
    std::vector<SavedFrame> three;
    three.push_back(saved(std::nullopt));
    three.push_back(saved(f));
    three.push_back(saved(g));
    RestoredFrames restored = restore_frames(std::move(three), interns, *code);
    EXPECT_EQ(restored.depth, 2u);
    EXPECT_EQ(restored.callers.size(), 2u);
    EXPECT_EQ(restored.frame.function_id, std::optional<FunctionId>(g));
    interns.set_frozen_function(FrozenFunctionKind{}, g);
    std::vector<SavedFrame> frozen;
    frozen.push_back(saved(std::nullopt));
    frozen.push_back(saved(f));
    frozen.push_back(saved(g));
    EXPECT_EQ(restore_frames(std::move(frozen), interns, *code).depth, 1u);

    CallFrame marked;
    marked.returns_to_native = true;
    EXPECT_EQ(SavedFrame::from_live(marked).error(),
              "cannot serialize frame marked for return - not yet supported");
    CallFrame plain;
    plain.stack_base = 7;
    plain.is_initializer = true;
    auto round = SavedFrame::from_live(plain);
    ASSERT_TRUE(round.has_value());
    EXPECT_EQ(round->stack_base, 7u);
    CallFrame back = std::move(*round).into_live(interns, *code);
    EXPECT_EQ(back.stack_base, 7u);
    EXPECT_TRUE(back.is_initializer);
    EXPECT_EQ(back.code, code.get());
}

}  // namespace run_progress_test
}  // namespace orvik
