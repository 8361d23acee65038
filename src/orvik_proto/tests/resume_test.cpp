// The answers to a suspended feed: which request fits which wait, the conversions of the answers,
// the import_stubs answer, and resumptions through the real run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik_proto/tests/stopped_run.h"
#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/worker/host_answers.h"
#include "orvik_proto/worker/session.h"
#include "orvik_proto/worker/suspension.h"

namespace {

namespace wire = orvik::proto::wire;
namespace worker = orvik::proto::worker;
namespace types = orvik::types;
namespace node = types::node;
using orvik::Opcode;
using orvik::Operand;
using orvik::proto::testing::stopped_run;
using worker::WorkerSession;

worker::Repl plain_repl() { return worker::Repl("main.py", worker::ResourceTracker(), 4096, 120); }

types::GraphArgs no_args() { return types::GraphArgs::make(types::OrvikGraph{}, {}, {}).value(); }

enum class Wait { Ready, Call3, EagerCall3, OsCall3, Lookup, Futures, Stubs };

std::unique_ptr<WorkerSession> session_waiting(Wait wait) {
    auto s = std::make_unique<WorkerSession>();
    auto suspend = [&](orvik::RunProgress p) {
        s->state.emplace<worker::state::Suspended>(worker::state::Suspended{worker::make_run_outcome(stopped_run(), std::move(p))});
    };
    switch (wait) {
        case Wait::Ready: s->state.emplace<worker::state::Ready>(worker::state::Ready{plain_repl()}); break;
        case Wait::Call3: suspend(orvik::progress::FunctionCall{"ext", no_args(), 3, std::nullopt, false, false, {}}); break;
        case Wait::EagerCall3: suspend(orvik::progress::FunctionCall{"ext", no_args(), 3, std::nullopt, true, true, {}}); break;
        case Wait::OsCall3: suspend(orvik::progress::OsCall{types::os::Exists{"/missing"}, 3, false, {}}); break;
        case Wait::Lookup: suspend(orvik::progress::NameLookup{"x", {}, orvik::lookup_scope::Namespace{0, true}}); break;
        case Wait::Futures: suspend(orvik::progress::ResolveFutures{{1}, {}}); break;
        case Wait::Stubs:
            s->type_check = worker::ReplTypeCheck{};
            s->state.emplace<worker::state::AwaitingStubs>(
                worker::state::AwaitingStubs{worker::PendingFeed{"import pkg", {}, {"pkg"}, plain_repl()}});
            break;
    }
    return s;
}

// The exception of an answer as "Type: message", or what else it is.
std::string answer_text(const wire::ServerResponse& r) {
    if (const auto* e = std::get_if<wire::ExceptionOutcome>(&r.outcome))
        return e->exception->exc_type + ": " + e->exception->message.value_or("");
    if (std::holds_alternative<wire::Complete>(r.outcome)) return "complete";
    return "outcome " + std::to_string(r.outcome.index());
}

using ExtKind = decltype(wire::ExtFunctionResult::kind);
using LookupKind = decltype(wire::ResumeNameLookup::kind);
template <size_t I, class... A>
ExtKind ext_kind(A&&... a) { return ExtKind(std::in_place_index<I>, std::forward<A>(a)...); }
template <size_t I, class... A>
LookupKind lookup_kind(A&&... a) { return LookupKind(std::in_place_index<I>, std::forward<A>(a)...); }

wire::ExtFunctionResult result_of(decltype(wire::ExtFunctionResult::kind) kind) { return {std::move(kind)}; }

wire::Arena arena_of(std::vector<types::OrvikNode> nodes) {
    wire::Arena a;
    a.nodes = std::move(nodes);
    return a;
}

wire::RaisedException wire_exception(std::string type, std::string message) {
    wire::RaisedException e;
    e.exc_type = std::move(type);
    e.message = std::move(message);
    return e;
}

const std::string pv = "RuntimeError: protocol violation: ";

// Where a resumed run's print output would go; these runs print nothing.
class NullSink final : public worker::ResponseSink {
public:
    std::expected<void, wire::FrameError> send(const wire::ServerResponse&) override {
        ++sent;
        return {};
    }
    void update_memory_limit(const orvik::alloc::SessionLimits&) override {}
    size_t sent = 0;
};
NullSink null_sink;

TEST(ResumeRequests, RefusalsLeaveTheWaitAsItWas) {
    struct Case {
        Wait wait;
        std::function<wire::ServerResponse(WorkerSession&)> send;
        std::string expected;
    };
    auto resume_call = [](uint32_t id, std::optional<wire::ExtFunctionResult> result,
                          std::optional<wire::Arena> values = std::nullopt) {
        return [=](WorkerSession& s) mutable {
            return worker::resume_call(s, wire::ResumeCall{id, std::move(result), std::move(values)}, null_sink);
        };
    };
    auto lookup = [](decltype(wire::ResumeNameLookup::kind) kind) {
        return [=](WorkerSession& s) mutable { return worker::resume_name_lookup(s, wire::ResumeNameLookup{std::nullopt, kind}, null_sink); };
    };
    auto futures = [](std::vector<wire::FutureResult> results, std::optional<wire::Arena> values) {
        return [=](WorkerSession& s) mutable {
            return worker::resume_futures(s, wire::ResumeFutures{std::move(results), std::move(values)}, null_sink);
        };
    };
    auto abort = [](std::optional<wire::RaisedException> e) {
        return [=](WorkerSession& s) mutable { return worker::abort_feed(s, wire::AbortFeed{e}, null_sink); };
    };
    const auto value0 = result_of(decltype(wire::ExtFunctionResult::kind){std::in_place_index<1>, 0u});
    const auto not_handled = result_of(decltype(wire::ExtFunctionResult::kind){std::in_place_index<5>});
    const auto future3 = result_of(decltype(wire::ExtFunctionResult::kind){std::in_place_index<3>, 3u});
    const std::vector<Case> cases = {
        {Wait::Ready, resume_call(0, value0), pv + "ResumeCall without a suspended function/OS call"},
        {Wait::Lookup, resume_call(0, value0), pv + "ResumeCall without a suspended function/OS call"},
        {Wait::Call3, resume_call(7, value0), pv + "ResumeCall call_id 7 does not match 3"},
        {Wait::Call3, resume_call(3, std::nullopt), pv + "ResumeCall has no result"},
        {Wait::Call3, resume_call(3, not_handled), pv + "NotHandled is only valid answering a suspended OS call"},
        {Wait::Call3, resume_call(3, value0), pv + "invalid result: missing required field values"},
        {Wait::Call3, resume_call(3, wire::ExtFunctionResult{}), pv + "invalid result: missing required field ExtFunctionResult.kind"},
        {Wait::OsCall3, resume_call(3, value0, arena_of({})),
         pv + "invalid result: invalid value for Arena: value root 0 is out of range for an arena of 0 nodes"},
        {Wait::Call3, lookup(lookup_kind<2>()), pv + "ResumeNameLookup without a suspended name lookup"},
        {Wait::Lookup, lookup(LookupKind{}), pv + "invalid result: missing required field ResumeNameLookup.kind"},
        {Wait::Lookup, lookup(lookup_kind<1>(0u)), pv + "invalid result: missing required field ResumeNameLookup.values"},
        {Wait::Ready, futures({wire::FutureResult{1, value0}}, arena_of({node::None{}, node::None{}, node::None{}})),
         pv + "ResumeFutures without suspended futures"},
        {Wait::Ready,
         futures({wire::FutureResult{1, result_of(ext_kind<1>(5u))}}, arena_of({node::None{}, node::None{}, node::None{}})),
         pv + "invalid results: invalid value for Arena: value root 5 is out of range for an arena of 3 nodes"},
        {Wait::Ready, futures({wire::FutureResult{1, std::nullopt}}, std::nullopt),
         pv + "invalid results: missing required field FutureResult.result"},
        {Wait::Call3, futures({wire::FutureResult{3, value0}}, arena_of({node::None{}})),
         pv + "ResumeFutures without suspended futures"},
        {Wait::EagerCall3, futures({wire::FutureResult{4, value0}}, arena_of({node::None{}})),
         pv + "eager ResumeFutures must contain exactly the suspended call id"},
        {Wait::EagerCall3, futures({wire::FutureResult{3, value0}, wire::FutureResult{3, value0}}, arena_of({node::None{}})),
         pv + "eager ResumeFutures must contain exactly the suspended call id"},
        {Wait::EagerCall3, futures({wire::FutureResult{3, future3}}, std::nullopt),
         pv + "eager coroutine must resolve to a value or exception"},
        {Wait::Ready, abort(wire_exception("KeyError", "k")), pv + "AbortFeed without a suspended feed"},
        {Wait::Call3, abort(std::nullopt), pv + "AbortFeed has no exception"},
        {Wait::Stubs, resume_call(3, value0), pv + "ResumeCall call_id 3 does not match 4294967295"},
        {Wait::Stubs, resume_call(4294967295u, future3), pv + "import_stubs cannot be answered with a future"},
        {Wait::Stubs,
         resume_call(4294967295u, result_of(ext_kind<6>(wire::ModuleFile{"p.py", ""}))),
         pv + "import_stubs cannot be answered with a module file"},
        {Wait::Stubs, resume_call(4294967295u, value0, arena_of({node::Int{1}})),
         pv + "import_stubs must be answered with a dict of module to stub source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto s = session_waiting(c.wait);
        const size_t before = s->state.index();
        EXPECT_EQ(answer_text(c.send(*s)), c.expected);
        EXPECT_EQ(s->state.index(), before) << "a refusal keeps the state";
    }
}

TEST(ResumeRequests, AcceptedAnswersRunTheFeedOn) {
    struct Case {
        Wait wait;
        std::function<wire::ServerResponse(WorkerSession&)> send;
        std::string expected;
    };
    auto call = [](decltype(wire::ExtFunctionResult::kind) kind) {
        return [=](WorkerSession& s) mutable { return worker::resume_call(s, wire::ResumeCall{3, wire::ExtFunctionResult{kind}, {}}, null_sink); };
    };
    const std::vector<Case> cases = {
        {Wait::Call3, call(ext_kind<4>(std::string("ext"))), "NameError: name 'ext' is not defined"},
        {Wait::Call3, call(ext_kind<6>(wire::ModuleFile{"m.py", "x = 1"})),
         "RuntimeError: only an import can be answered with a module file"},
        {Wait::Call3, call(ext_kind<2>(wire_exception("ValueError", "bad"))), "ValueError: bad"},
        // The sandbox's own answer to a path call the host does not handle, raised where the
        // run waits.
        {Wait::OsCall3, call(ext_kind<5>()), "PermissionError: Permission denied: '/missing'"},
        {Wait::Lookup,
         [](WorkerSession& s) { return worker::resume_name_lookup(s, wire::ResumeNameLookup{std::nullopt, lookup_kind<2>()}, null_sink); },
         "NameError: name 'x' is not defined"},
        {Wait::Call3,
         [](WorkerSession& s) { return worker::abort_feed(s, wire::AbortFeed{wire_exception("KeyboardInterrupt", "stop")}, null_sink); },
         "KeyboardInterrupt: stop"},
        {Wait::Stubs,
         [](WorkerSession& s) { return worker::abort_feed(s, wire::AbortFeed{wire_exception("OSError", "gone")}, null_sink); },
         "OSError: gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto s = session_waiting(c.wait);
        EXPECT_EQ(answer_text(c.send(*s)), c.expected);
        EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(s->state)) << "the feed is over";
        EXPECT_FALSE(s->feed_pending());
    }
}

TEST(ResumeRequests, AValueAnswerCompletesAndTheGlobalsGoBackToTheSession) {
    auto s = session_waiting(Wait::Call3);
    wire::ServerResponse r = worker::resume_call(
        *s, wire::ResumeCall{3, wire::ExtFunctionResult{ext_kind<1>(0u)}, arena_of({node::Int{41}})}, null_sink);
    ASSERT_EQ(answer_text(r), "complete");
    const auto& complete = std::get<wire::Complete>(r.outcome);
    EXPECT_EQ(std::get<node::Int>(complete.values[complete.root]).value, 41);
    const auto* ready = std::get_if<worker::state::Ready>(&s->state);
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(ready->repl.globals.size(), 1u);
    EXPECT_EQ(ready->repl.globals[0].as_int(), 41) << "x = ext() is kept for the next feed";
}

TEST(ResumeRequests, AMismatchedCallIdKeepsTheFeedWaitingForTheRightOne) {
    auto s = session_waiting(Wait::Call3);
    wire::ExtFunctionResult not_found{ext_kind<4>(std::string("ext"))};
    EXPECT_EQ(answer_text(worker::resume_call(*s, wire::ResumeCall{7, not_found, {}}, null_sink)),
              pv + "ResumeCall call_id 7 does not match 3");
    ASSERT_TRUE(std::holds_alternative<worker::state::Suspended>(s->state));
    EXPECT_EQ(answer_text(worker::resume_call(*s, wire::ResumeCall{3, not_found, {}}, null_sink)),
              "NameError: name 'ext' is not defined");
}

TEST(HostAnswers, Conversions) {
    using Kind = decltype(wire::ExtFunctionResult::kind);
    EXPECT_EQ(worker::ext_result_from_wire(Kind{std::in_place_index<1>, 0u}, std::nullopt).error().to_string(),
              "missing required field values");
    auto one = worker::ext_result_from_wire(Kind{std::in_place_index<1>, 0u}, arena_of({node::Int{4}}));
    ASSERT_TRUE(one.has_value());
    const auto& ret = std::get<orvik::external_result::Return>(*one);
    EXPECT_EQ(std::get<node::Int>(ret.value.graph[ret.value.root]).value, 4);
    EXPECT_EQ(worker::ext_result_from_wire(Kind{std::in_place_index<5>}, std::nullopt).error().to_string(),
              "invalid value for ExtFunctionResult.kind: NotHandled is only valid answering a suspended OS call");
    auto exc = worker::ext_result_from_wire(Kind{std::in_place_index<2>, wire_exception("NoSuchError", "m")}, std::nullopt);
    ASSERT_TRUE(exc.has_value());
    const auto& raised = std::get<orvik::external_result::Exception>(*exc).exception;
    EXPECT_EQ(raised.exc_type, types::ExcType::Exception);
    EXPECT_EQ(raised.message, std::optional<std::string>("NoSuchError: m"));

    auto undefined = worker::name_lookup_from_wire(wire::ResumeNameLookup{arena_of({node::Int{1}}), lookup_kind<2>()});
    ASSERT_TRUE(undefined.has_value());
    EXPECT_TRUE(std::holds_alternative<orvik::lookup_answer::Undefined>(*undefined)) << "the arena is ignored";

    std::vector<std::pair<uint32_t, orvik::ExternalResult>> eager;
    eager.emplace_back(3, orvik::external_result::Error{"x"});
    EXPECT_EQ(worker::eager_future_result(std::move(eager), 3).error(), "eager coroutine must resolve to a value or exception");
}

TEST(ImportStubs, AnswerRules) {
    struct Case {
        std::vector<std::pair<types::OrvikNode, types::OrvikNode>> entries;
        std::string expected;  // the stubs as "name=source;" or the refusal
    };
    using S = node::String;
    const std::vector<Case> cases = {
        {{{S{"pkg.sub"}, S{"x: int"}}, {S{"pkg"}, node::None{}}}, "pkg.sub=x: int;"},
        {{{S{"json"}, S{""}}}, "import_stubs: module \"json\" is provided by the sandbox or its type checker and cannot be replaced"},
        {{{S{"typing_extensions"}, S{""}}},
         "import_stubs: module \"typing_extensions\" is provided by the sandbox or its type checker and cannot be replaced"},
        {{{S{"pkg.os"}, S{""}}}, "import_stubs: module \"os\" is provided by the sandbox or its type checker and cannot be replaced"},
        {{{S{"pkg..a"}, S{""}}}, "import_stubs: module name \"pkg..a\" is not a valid identifier"},
        {{{S{"other"}, S{""}}}, "import_stubs answered for other, which was not asked for"},
        {{{node::Int{1}, S{""}}}, "import_stubs answer keys must be module names"},
        {{{S{"pkg"}, node::Int{2}}}, "import_stubs answer for pkg must be a str or None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        types::OrvikGraph g;
        std::vector<types::NodePair> pairs;
        for (const auto& [k, v] : c.entries) {
            const auto key = g.push(k);
            const auto value = g.push(v);
            pairs.push_back({key, value});
        }
        const auto root = g.push(node::Dict{std::move(pairs)});
        auto parsed = worker::parse_import_stubs_answer(types::GraphValue{std::move(g), root}, {"json", "pkg", "typing_extensions"});
        std::string got;
        if (parsed)
            for (const auto& [name, source] : *parsed) got += name + "=" + source + ";";
        else
            got = parsed.error();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ImportStubs, AcceptedAnswerMergesStubsAndKnownModules) {
    auto s = session_waiting(Wait::Stubs);
    s->module_stubs.emplace_back("pkg.sub", "first");
    wire::Arena values = arena_of({node::String{"pkg.sub"}, node::String{"second"}, node::String{"pkg.new"},
                                   node::String{"y: str"}, node::Dict{{{0, 1}, {2, 3}}}});
    auto r = worker::resume_call(*s, wire::ResumeCall{4294967295u, wire::ExtFunctionResult{ext_kind<1>(4u)}, std::move(values)}, null_sink);
    ASSERT_EQ(s->module_stubs.size(), 2u);
    EXPECT_EQ(s->module_stubs[0].second, "first") << "a stored stub is not replaced";
    EXPECT_EQ(s->module_stubs[1], (std::pair<std::string, std::string>{"pkg.new", "y: str"}));
    ASSERT_TRUE(s->type_check.has_value());
    EXPECT_EQ(s->type_check->known_modules, std::vector<std::string>{"pkg"});
    EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(s->state));

    // An error text or not_handled: no stubs, the asked names still become known.
    auto t = session_waiting(Wait::Stubs);
    worker::resume_call(*t, wire::ResumeCall{4294967295u, wire::ExtFunctionResult{ext_kind<4>(std::string("no"))}, {}}, null_sink);
    EXPECT_TRUE(t->module_stubs.empty());
    EXPECT_EQ(t->type_check->known_modules, std::vector<std::string>{"pkg"});
}

TEST(Suspension, EventsAreBuiltFromTheHeldProgress) {
    types::OrvikGraph g;
    const auto a = g.push(node::Int{1});
    const auto k = g.push(node::String{"k"});
    const auto v = g.push(node::String{"a"});
    orvik::RunProgress call = orvik::progress::FunctionCall{
        "ext", types::GraphArgs::make(std::move(g), {a}, {{k, v}}).value(), 0, std::nullopt, false, false,
        orvik::PositionRecord{"<python-input-0>", 4, 18}};
    wire::ServerResponse r = worker::suspension_event(call);
    const auto& f = std::get<wire::FunctionCall>(r.outcome);
    EXPECT_EQ(f.function_name, "ext");
    EXPECT_EQ(f.args, std::vector<uint32_t>{0});
    ASSERT_EQ(f.kwargs.size(), 1u);
    EXPECT_EQ(f.values.size(), 3u);
    ASSERT_TRUE(f.position.has_value());
    EXPECT_EQ(f.position->start, 4u);
    EXPECT_EQ(std::get<orvik::progress::FunctionCall>(call).args.graph.size(), 3u) << "the held call keeps its arguments";

    wire::ServerResponse none = worker::suspension_event(orvik::progress::ResolveFutures{{2, 5}, {}});
    EXPECT_EQ(std::get<wire::ResolveFutures>(none.outcome).pending_call_ids, (std::vector<uint32_t>{2, 5}));
    EXPECT_FALSE(std::get<wire::ResolveFutures>(none.outcome).position.has_value()) << "no location found";
    EXPECT_EQ(worker::argument_frame_too_large_text(size_t{1} << 33),
              "argument frame of 4294967295 bytes exceeds the maximum of 268435456 bytes");
}

}  // namespace
