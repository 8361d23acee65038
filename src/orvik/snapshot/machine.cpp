#include "orvik/snapshot/machine.h"

#include <fmt/format.h>

#include <memory>
#include <set>

#include "orvik/bytecode/vm/name_context.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/random/random_module.h"
#include "orvik/run/saved_frame.h"
#include "orvik/snapshot/futures.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/payload_support.h"
#include "orvik/types/exception.h"
#include "orvik/types/numbers.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Encoder;

namespace {

std::unexpected<cbor::DecodeError> refuse(std::string text) {
    return std::unexpected(cbor::error_message("snapshot " + std::move(text)));
}

// ---- the live state as forms (the forms borrow its values) ---------------------------------

std::expected<std::unique_ptr<FrameNamespaceForm>, std::string> namespace_form(const NameContext* c) {
    if (!c) return nullptr;
    auto ns = std::make_unique<FrameNamespaceForm>();
    if (const auto* n = std::get_if<NameContext::Namespace>(&c->kind)) {
        ns->kind = FrameNamespaceForm::Kind::Function;
        ns->function_globals = n->dict.value;
        return ns;
    }
    // Snippets and annotate calls: the missing-name rule is the name mode; only a forward-ref
    // evaluation carries an owner, a class flag and the every-name flag.
    auto scopes = [&](const auto& s) -> std::expected<void, std::string> {
        if (s.globals) ns->globals_dict = s.globals->value;
        if (s.locals) ns->locals = s.locals->value;
        switch (s.name_mode) {
            case 0: ns->missing.kind = MissingNameForm::Kind::Raise; break;
            case 1: ns->missing.kind = MissingNameForm::Kind::ForwardRef; break;
            case 2: ns->missing.kind = MissingNameForm::Kind::NameError; break;
            default: return refused(fmt::format("a frame namespace of name mode {} has no snapshot form", s.name_mode));
        }
        if (s.name_mode == 1) {
            ns->missing.owner = s.owner;
            ns->missing.is_class = s.is_class;
            ns->missing.every_name = s.stringify_all;
        } else if (s.is_class || !s.owner.is_none() || s.stringify_all) {
            return refused("a frame namespace with an owner outside a forward-reference evaluation has no snapshot form");
        }
        return {};
    };
    if (const auto* s = std::get_if<NameContext::Scopes>(&c->kind)) {
        ns->kind = FrameNamespaceForm::Kind::Snippet;
        ns->globals_first = s->globals_first;
        if (auto r = scopes(*s); !r) return std::unexpected(r.error());
        return ns;
    }
    ns->kind = FrameNamespaceForm::Kind::Annotate;
    if (auto r = scopes(std::get<NameContext::CallScopes>(c->kind)); !r) return std::unexpected(r.error());
    return ns;
}

template <class Frame>
std::expected<DumpedFrameForm, std::string> frame_form(const Frame& f) {
    DumpedFrameForm d;
    d.function_id = f.function_id ? std::optional<uint32_t>(f.function_id->value) : std::nullopt;
    d.ip = f.ip;
    d.stack_base = f.stack_base;
    d.locals_count = f.locals_count;
    d.exception_stack_base = f.exception_stack_base;
    d.call_offset = f.call_offset;
    d.is_initializer = f.is_initializer;
    d.import_from_module = f.import_from_module;
    auto ns = namespace_form(f.name_context);
    if (!ns) return std::unexpected(ns.error());
    d.name_space = std::move(*ns);
    return d;
}

// An entry of a frozen helper's frame keeps the error it came with; any other entry keeps where
// its exception was raised, which is written as the raise of the exception's own type and
// message over those traceback entries.
CaughtExceptionForm caught_form(const HandledException& h, Heap& heap) {
    CaughtExceptionForm e{h.exception, nullptr};
    if (h.error) {
        RunError copy = h.error->copy();
        e.error = std::make_unique<ExceptionRaise>(std::move(copy.raise()));
        return e;
    }
    const RawStackFrame* where = h.traceback ? h.traceback.get() : h.raise_site ? &*h.raise_site : nullptr;
    if (!where || !h.exception.is_ref()) return e;
    auto raise = std::make_unique<ExceptionRaise>();
    HeapView view = heap.view(h.exception.heap_id());
    if (const Exception* exc = view.data_if<Exception>()) {
        raise->exc.exc_type = exc->exc.exc_type;
        raise->exc.arg = exc->exc.arg;
    }
    raise->frame = std::make_unique<RawStackFrame>(where->deep_copy());
    e.error = std::move(raise);
    return e;
}

std::optional<RngStateForm> generator_form(const Random& r) {
    if (r.index > 624) return std::nullopt;  // not seeded yet
    return RngStateForm{std::vector<uint32_t>(r.state.begin(), r.state.end()), r.index};
}

const Random* registry_random(const ModuleRegistry& modules, Heap& heap, std::string_view name) {
    auto it = modules.find(name);
    if (it == modules.end() || !heap.is_live(it->second.heap_id)) return nullptr;
    return heap.view(it->second.heap_id).data_if<Random>();
}

RandomStateForm random_form(const ModuleRegistry& modules, Heap& heap) {
    RandomStateForm r;
    if (const Random* m = registry_random(modules, heap, kRandomModuleStateName)) {
        r.module_rng = generator_form(*m);
        r.gauss_next = m->gauss_next;
    }
    if (const Random* d = registry_random(modules, heap, kRandomMasterName)) r.derived = generator_form(*d);
    return r;
}

std::map<std::string, ModuleStateForm> module_forms(const ModuleRegistry& modules) {
    std::map<std::string, ModuleStateForm> out;
    for (const auto& [name, entry] : modules) out.emplace(name, ModuleStateForm{entry.heap_id.value, entry.initializing});
    return out;
}

std::expected<SchedulerForm, std::string> scheduler_form(const Scheduler& s, uint32_t next_call_id, Heap& heap) {
    if (s.issued_effect) return refused("a pending operating-system effect has no snapshot form");
    SchedulerForm f;
    for (const auto& [id, record] : s.tasks()) {
        SchedulerTaskForm t;
        t.id = id;
        for (const SavedFrame& frame : record.frames) {
            auto d = frame_form(frame);
            if (!d) return std::unexpected(d.error());
            t.frames.push_back(std::move(*d));
        }
        t.stack = record.stack;
        for (const HandledException& h : record.exception_stack) t.exception_stack.push_back(caught_form(h, heap));
        t.instruction_ip = record.instruction_ip;
        if (record.coroutine_id) t.coroutine_id = record.coroutine_id->value;
        if (record.awaiter) t.awaiter = awaiter_form(*record.awaiter);
        if (record.python_handle) t.python_handle = record.python_handle->value;
        if (const auto* b = std::get_if<task_state::Blocked>(&record.state)) {
            t.state.kind = TaskStateForm::Kind::Blocked;
            t.state.blocked_on = b->on.value;
        } else if (const auto& pending = std::get<task_state::Ready>(record.state).pending_error) {
            t.state.error = std::make_unique<RunError>(pending->copy());
        }
        f.tasks.emplace(id, std::move(t));
    }
    f.ready_queue = s.ready_queue.live_tasks();
    f.current_task = s.current_task;
    f.next_task_id = s.next_task_id;
    f.next_task_name = s.next_task_name;
    f.next_call_id = next_call_id;
    for (const auto& [call, future] : s.pending_externals()) f.pending_externals.emplace(call, future.value);
    for (const auto& [coroutine, task] : s.coroutine_index()) f.coroutine_to_task.emplace(coroutine.value, task);
    return f;
}

std::expected<VmStateForm, std::string> vm_form(LiveRun& run) {
    // A follow-up effect lives only while a reply is being applied; a suspended run holds its
    // effect in `pending_effect` (with the sleep continuation of a sleep).
    if (run.follow_up_effect) return refused("a follow-up operating-system effect has no snapshot form");
    VM& vm = *run.vm;
    VmStateForm f;
    f.pending_effect.effect = run.pending_effect;
    f.pending_effect.seed = seed_form_of(run.scheduler);
    if (run.scheduler.has_sleep_continuation()) {
        f.pending_effect.sleep = run.scheduler.take_sleep_continuation();
        run.scheduler.set_sleep_continuation(*f.pending_effect.sleep, run.state.heap);
    }
    f.stack.assign(vm.stack.data(), vm.stack.data() + vm.stack.size());
    f.globals = vm.globals;
    for (const CallFrame& c : vm.frames) {
        auto d = frame_form(c);
        if (!d) return std::unexpected(d.error());
        f.frames.push_back(std::move(*d));
    }
    if (!vm.frame.idle) {
        auto d = frame_form(vm.frame);
        if (!d) return std::unexpected(d.error());
        f.frames.push_back(std::move(*d));
    }
    for (const CallFrame* c = vm.frames.data(); c != vm.frames.data() + vm.frames.size(); ++c)
        if (c->returns_to_native) return refused("cannot serialize frame marked for return - not yet supported");
    if (vm.frame.returns_to_native) return refused("cannot serialize frame marked for return - not yet supported");
    for (const HandledException& h : vm.exception_stack) f.exception_stack.push_back(caught_form(h, run.state.heap));
    f.instruction_ip = vm.instruction_ip;
    auto scheduler = scheduler_form(run.scheduler, vm.next_call_id, run.state.heap);
    if (!scheduler) return std::unexpected(scheduler.error());
    f.scheduler = std::move(*scheduler);
    if (run.pending_lookup_effect) {
        LookupEffectForm e;
        if (std::holds_alternative<lookup_effect::HasAttr>(*run.pending_lookup_effect)) {
            e.kind = LookupEffectForm::Kind::HasAttr;
        } else if (const auto* d = std::get_if<lookup_effect::Default>(&*run.pending_lookup_effect)) {
            e.kind = LookupEffectForm::Kind::Default;
            e.default_value = d->value;
        } else {
            e.kind = LookupEffectForm::Kind::MatchAttr;
        }
        f.pending_lookup_effect = e;
    }
    f.cwd = std::string(vm.cwd ? vm.cwd->view() : run.state.cwd.view());
    f.random = random_form(vm.modules, run.state.heap);
    f.modules = module_forms(vm.modules);
    return f;
}

// ---- forms as live state ---------------------------------------------------------------------

// Every reference the state holds outside the heap: each must name a live entry, and each is
// one unit of that entry's count.
class Holdings {
public:
    explicit Holdings(Heap& heap) : heap_(heap) {}
    void value(Value& v) {
        if (!v.is_ref()) return;
        if (!heap_.is_live(v.heap_id())) {
            ok_ = false;
            return;
        }
        v.set_entry(heap_.entries().slot_ptr(v.heap_id().index()));
        held_.push_back(v.heap_id());
    }
    void values(std::vector<Value>& vs) {
        for (Value& v : vs) value(v);
    }
    void id(uint64_t raw) {
        if (raw > HeapId::MAX_VALUE || !heap_.is_live(HeapId(static_cast<uint32_t>(raw)))) {
            ok_ = false;
            return;
        }
        held_.push_back(HeapId(static_cast<uint32_t>(raw)));
    }
    void opt_id(const std::optional<uint64_t>& raw) {
        if (raw) id(*raw);
    }
    void frame(DumpedFrameForm& f) {
        if (!f.name_space) return;
        FrameNamespaceForm& ns = *f.name_space;
        if (ns.kind == FrameNamespaceForm::Kind::Function) {
            id(ns.function_globals);
            return;
        }
        opt_id(ns.globals_dict);
        opt_id(ns.locals);
        value(ns.missing.owner);
    }
    void frames(std::vector<DumpedFrameForm>& fs) {
        for (DumpedFrameForm& f : fs) frame(f);
    }
    void exceptions(std::vector<CaughtExceptionForm>& es) {
        for (CaughtExceptionForm& e : es) value(e.value);
    }
    void modules(const std::map<std::string, ModuleStateForm>& ms) {
        for (const auto& [name, m] : ms) id(m.module);
    }
    bool ok() const { return ok_; }
    std::span<const HeapId> held() const { return held_; }

private:
    Heap& heap_;
    std::vector<HeapId> held_;
    bool ok_ = true;
};

void hold_scheduler(Holdings& h, SchedulerForm& s) {
    for (auto& [id, t] : s.tasks) {
        h.frames(t.frames);
        h.values(t.stack);
        h.exceptions(t.exception_stack);
        h.opt_id(t.coroutine_id);
        h.opt_id(t.python_handle);
        if (t.awaiter && t.awaiter->kind != AwaiterForm::Kind::Task) h.id(t.awaiter->target);
        if (t.state.kind == TaskStateForm::Kind::Blocked) h.id(t.state.blocked_on);
    }
    for (const auto& [call, future] : s.pending_externals) h.id(future);
}

NameContext* live_namespace(const FrameNamespaceForm* ns) {
    if (!ns) return nullptr;
    auto id = [](const std::optional<uint64_t>& raw) {
        return raw ? std::optional<HeapId>(HeapId(static_cast<uint32_t>(*raw))) : std::nullopt;
    };
    const uint8_t mode = ns->missing.kind == MissingNameForm::Kind::Raise        ? 0
                         : ns->missing.kind == MissingNameForm::Kind::ForwardRef ? 1
                                                                                 : 2;
    switch (ns->kind) {
        case FrameNamespaceForm::Kind::Function:
            return new NameContext{NameContext::Namespace{HeapId(static_cast<uint32_t>(ns->function_globals))}};
        case FrameNamespaceForm::Kind::Snippet:
            return new NameContext{NameContext::Scopes{id(ns->globals_dict), id(ns->locals), mode, ns->missing.is_class,
                                                       ns->missing.owner, ns->missing.every_name, ns->globals_first}};
        case FrameNamespaceForm::Kind::Annotate: break;
    }
    return new NameContext{NameContext::CallScopes{id(ns->globals_dict), id(ns->locals), mode, ns->missing.is_class,
                                                   ns->missing.owner, ns->missing.every_name}};
}

SavedFrame live_frame(DumpedFrameForm& f) {
    SavedFrame s;
    if (f.function_id) s.function_id = FunctionId(*f.function_id);
    s.ip = f.ip;
    s.stack_base = f.stack_base;
    s.locals_count = f.locals_count;
    s.exception_stack_base = f.exception_stack_base;
    s.call_offset = f.call_offset;
    s.is_initializer = f.is_initializer;
    s.name_context = live_namespace(f.name_space.get());
    s.import_from_module = f.import_from_module;
    return s;
}

std::vector<SavedFrame> live_frames(std::vector<DumpedFrameForm>& fs) {
    std::vector<SavedFrame> out;
    out.reserve(fs.size());
    for (DumpedFrameForm& f : fs) out.push_back(live_frame(f));
    return out;
}

RunError error_of_raise(ExceptionRaise raise) {
    RunError e = RunError::exc(std::move(raise.exc));
    e.raise().frame = std::move(raise.frame);
    e.raise().snippet_frame = std::move(raise.snippet_frame);
    e.raise().hide_caret = raise.hide_caret;
    return e;
}

// The entry's raise serves both readings: a frozen helper's frame re-raises the error itself,
// any other frame continues its traceback entries.
HandledException live_exception(CaughtExceptionForm& e) {
    HandledException h;
    h.exception = e.value;
    if (e.error) {
        if (e.error->frame) h.traceback = std::make_unique<RawStackFrame>(e.error->frame->deep_copy());
        h.error = std::make_unique<RunError>(error_of_raise(std::move(*e.error)));
    }
    return h;
}

std::vector<HandledException> live_exceptions(std::vector<CaughtExceptionForm>& es) {
    std::vector<HandledException> out;
    out.reserve(es.size());
    for (CaughtExceptionForm& e : es) out.push_back(live_exception(e));
    return out;
}

void restore_scheduler(Scheduler& s, SchedulerForm& f) {
    std::map<TaskId, TaskRecord> tasks;
    for (auto& [id, t] : f.tasks) {
        TaskRecord r;
        r.id = id;
        r.frames = live_frames(t.frames);
        r.stack = std::move(t.stack);
        r.exception_stack = live_exceptions(t.exception_stack);
        r.instruction_ip = t.instruction_ip;
        if (t.coroutine_id) r.coroutine_id = HeapId(static_cast<uint32_t>(*t.coroutine_id));
        if (t.awaiter) r.awaiter = live_awaiter(*t.awaiter);
        if (t.python_handle) r.python_handle = HeapId(static_cast<uint32_t>(*t.python_handle));
        if (t.state.kind == TaskStateForm::Kind::Blocked)
            r.state = task_state::Blocked{HeapId(static_cast<uint32_t>(t.state.blocked_on))};
        else if (t.state.error)
            r.state = task_state::Ready{std::move(*t.state.error)};
        tasks.emplace(id, std::move(r));
    }
    std::map<CallId, HeapId> pending;
    for (const auto& [call, future] : f.pending_externals) pending.emplace(call, HeapId(static_cast<uint32_t>(future)));
    std::map<HeapId, TaskId> coroutines;
    for (const auto& [coroutine, task] : f.coroutine_to_task)
        coroutines.emplace(HeapId(static_cast<uint32_t>(coroutine)), task);
    s.restore(std::move(tasks), std::move(pending), std::move(coroutines));
    for (uint32_t id : f.ready_queue) s.ready_queue.push(id);
    s.current_task = f.current_task;
    s.next_task_id = f.next_task_id;
    s.next_task_name = f.next_task_name;
    s.next_call_id = f.next_call_id;
}

ModuleRegistry live_modules(const std::map<std::string, ModuleStateForm>& ms) {
    ModuleRegistry out;
    for (const auto& [name, m] : ms) out.emplace(name, ModuleEntry{HeapId(static_cast<uint32_t>(m.module)), m.initializing});
    return out;
}

bool same_generator(const std::optional<RngStateForm>& a, const std::optional<RngStateForm>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->state == b->state && a->index == b->index);
}

// What the interns and heap of every session must hold: the core strings at their fixed ids and
// the shared empty tuple as entry 0.
DecodeResult<void> check_session_basics(const Interns& interns, Heap& heap) {
    const auto& core = core_static_ids();
    if (interns.string_count() < core.size()) return refuse("interns lack the core strings");
    for (size_t i = 0; i < core.size(); ++i)
        if (interns.string_entry(StringId(static_cast<uint32_t>(129 + i))).static_id() != core[i])
            return refuse(fmt::format("interned string {} is not the core string it must be", 129 + i));
    if (!heap.is_live(kEmptyTupleId)) return refuse("heap entry 0 is not the shared empty tuple");
    HeapView view = heap.view(kEmptyTupleId);
    const Tuple* empty = view.data_if<Tuple>();
    if (!empty || empty->size() != 0) return refuse("heap entry 0 is not the shared empty tuple");
    return {};
}

// The interns, the heap against them, and the session's own references.
DecodeResult<void> check_session(SnapshotDecoder& in, ReplSessionForm& repl, Holdings& holdings) {
    if (auto r = check_interned_ids(in.ids, repl.interns); !r) return r;
    if (auto r = check_heap_against_interns(*repl.heap, repl.interns); !r) return r;
    if (auto r = check_session_basics(repl.interns, *repl.heap); !r) return r;
    holdings.id(kEmptyTupleId.value);  // the state's own count on the shared empty tuple
    holdings.values(repl.globals);
    holdings.modules(repl.modules);
    return {};
}

// The random field repeats the generators the module table holds: it must agree with them.
DecodeResult<void> check_random(const RandomStateForm& random, const std::map<std::string, ModuleStateForm>& modules,
                                Heap& heap) {
    const RandomStateForm actual = random_form(live_modules(modules), heap);
    if (!same_generator(random.module_rng, actual.module_rng) || random.gauss_next != actual.gauss_next ||
        !same_generator(random.derived, actual.derived))
        return refuse("random state disagrees with the generators of the module table");
    return {};
}

RunState live_state(ReplSessionForm& repl, std::vector<Value> globals, ModuleRegistry modules) {
    RunState state(repl.script_name.view(), ResourceTracker(), repl.options.source_scan_threshold,
                   repl.options.assert_message_annotations.max_bytes);
    // The fresh state's own heap gives way to the loaded one (a heap is built once and never
    // assigned).
    std::destroy_at(&state.heap);
    std::construct_at(&state.heap, std::move(*repl.heap));
    state.global_names = std::move(repl.global_names);
    state.interns = std::move(repl.interns);
    state.os_policy = std::move(repl.os_policy);
    state.cwd = std::move(repl.cwd);
    state.options = repl.options;
    state.legacy_binary_writes = repl.legacy_binary_writes;
    state.globals = std::move(globals);
    state.sources = std::move(repl.sources);
    state.next_input_id = repl.next_input_id;
    state.modules = std::move(modules);
    return state;
}

std::expected<void, std::string> write_session_record(Encoder& out, RunState& state, const ModuleRegistry& modules) {
    const RandomStateForm random = random_form(modules, state.heap);
    const auto module_table = module_forms(modules);
    return write_repl_session(out, ReplSessionWriter{state, random, module_table});
}

}  // namespace

std::expected<void, std::string> write_idle_session(Encoder& out, RunState& state) {
    return write_session_record(out, state, state.modules);
}

DecodeResult<RunState> load_idle_session(SnapshotDecoder& in) {
    auto repl = read_repl_session(in);
    if (!repl) return std::unexpected(repl.error());
    return restore_idle_session(in, std::move(*repl));
}

DecodeResult<RunState> restore_idle_session(SnapshotDecoder& in, ReplSessionForm form) {
    ReplSessionForm* repl = &form;
    // An idle session keeps one global slot per global name.
    if (repl->globals.size() != repl->global_names.size())
        return refuse(fmt::format("session has {} globals for {} global names", repl->globals.size(),
                                  repl->global_names.size()));
    Holdings holdings(*repl->heap);
    if (auto r = check_session(in, *repl, holdings); !r) return std::unexpected(r.error());
    if (!holdings.ok()) return refuse("refers to a heap entry that does not exist");
    if (auto r = check_heap_counts(*repl->heap, holdings.held()); !r) return std::unexpected(r.error());
    // An idle session runs no task: no async object may wait on one.
    if (auto r = check_async_objects(*repl->heap, {}, UINT32_MAX, UINT32_MAX); !r) return std::unexpected(r.error());
    if (auto r = check_random(repl->random, repl->modules, *repl->heap); !r) return std::unexpected(r.error());
    std::vector<Value> globals = std::move(repl->globals);
    ModuleRegistry modules = live_modules(repl->modules);
    return live_state(*repl, std::move(globals), std::move(modules));
}

std::expected<void, std::string> write_suspended_feed(Encoder& out, LiveRun& run, const FeedProgram& program) {
    out.write_map_header(3);
    return write_feed_entries(out, run, program);
}

std::expected<void, std::string> write_feed_entries(Encoder& out, LiveRun& run, const FeedProgram& program) {
    if (!run.vm) return refused("the run has finished");
    auto vm = vm_form(run);
    if (!vm) return std::unexpected(vm.error());
    RunState& state = run.state;
    out.write_text("repl");
    if (auto r = write_session_record(out, state, state.modules); !r) return r;
    out.write_text("executor");
    ProgramForm p{run.module_code,
                  program.code,
                  program.input_slots,
                  state.options.assert_message_annotations.max_bytes,
                  state.options,
                  state.os_policy,
                  state.legacy_binary_writes,
                  program.script_name,
                  state.cwd};
    write_executor(out, state.global_names, state.interns, p, 0);
    out.write_text("vm_state");
    return write_vm_state(out, *vm);
}

DecodeResult<LoadedFeed> load_suspended_feed(SnapshotDecoder& in) {
    auto read = read_repl_snapshot(in);
    if (!read) return std::unexpected(read.error());
    return restore_suspended_feed(in, std::move(*read));
}

DecodeResult<LoadedFeed> restore_suspended_feed(SnapshotDecoder& in, ReplSnapshotForm form) {
    ReplSnapshotForm* read = &form;
    ReplSessionForm& repl = read->repl;
    ExecutorForm& executor = read->executor;
    VmStateForm& vm = read->vm_state;
    // A feed runs over the session's own tables, and the machine holds the globals and modules.
    if (executor.global_names.names() != repl.global_names.names() ||
        executor.interns.string_count() != repl.interns.string_count() ||
        executor.interns.function_count() != repl.interns.function_count() ||
        executor.interns.bytes_count() != repl.interns.bytes_count() ||
        executor.interns.long_int_count() != repl.interns.long_int_count())
        return refuse("executor's tables are not the session's");
    if (!repl.globals.empty() || !repl.modules.empty())
        return refuse("session record of a suspended feed holds globals or modules of its own");
    if (vm.globals.size() < repl.global_names.size())
        return refuse(fmt::format("machine has {} globals for {} global names", vm.globals.size(), repl.global_names.size()));

    Holdings holdings(*repl.heap);
    if (auto r = check_session(in, repl, holdings); !r) return std::unexpected(r.error());
    holdings.values(vm.stack);
    holdings.values(vm.globals);
    holdings.frames(vm.frames);
    holdings.exceptions(vm.exception_stack);
    hold_scheduler(holdings, vm.scheduler);
    holdings.modules(vm.modules);
    if (vm.pending_lookup_effect && vm.pending_lookup_effect->kind == LookupEffectForm::Kind::Default)
        holdings.value(vm.pending_lookup_effect->default_value);
    hold_effect_refs(vm.pending_effect, [&](Value& v) { holdings.value(v); }, [&](uint64_t id) { holdings.id(id); });
    if (!holdings.ok()) return refuse("refers to a heap entry that does not exist");
    if (auto r = check_effect_kinds(vm.pending_effect, *repl.heap); !r) return std::unexpected(r.error());
    if (auto r = check_heap_counts(*repl.heap, holdings.held()); !r) return std::unexpected(r.error());
    {
        std::set<uint32_t> tasks;
        for (const auto& [id, task] : vm.scheduler.tasks) tasks.insert(id);
        if (auto r = check_async_objects(*repl.heap, tasks, vm.scheduler.next_task_id, vm.scheduler.next_call_id); !r)
            return std::unexpected(r.error());
    }
    if (auto r = check_random(vm.random, vm.modules, *repl.heap); !r) return std::unexpected(r.error());

    const Code& module_code = *executor.program.module_code;
    FrameBounds bounds{&repl.interns, &module_code, vm.stack.size(), vm.exception_stack.size(), vm.instruction_ip};
    if (auto refusal = check_frames(vm.frames, bounds)) return std::unexpected(cbor::error_message(*refusal));
    for (const auto& [id, task] : vm.scheduler.tasks) {
        FrameBounds b{&repl.interns, &module_code, task.stack.size(), task.exception_stack.size(), task.instruction_ip};
        if (auto refusal = check_frames(task.frames, b))
            return std::unexpected(cbor::error_message(fmt::format("task {}: {}", id, *refusal)));
    }

    // Everything agrees: the live run.
    LoadedFeed out;
    out.program = FeedProgram{executor.program.script_name, executor.program.code, executor.program.input_slots};
    RunState state = live_state(repl, {}, {});
    out.run = std::make_unique<LiveRun>(std::move(state), executor.program.module_code, std::move(vm.globals));
    LiveRun& run = *out.run;
    VM& machine = *run.vm;
    machine.stack.reserve(vm.stack.size());
    for (Value v : vm.stack) machine.stack.push(v);
    RestoredFrames frames = restore_frames(live_frames(vm.frames), run.state.interns, *run.module_code);
    machine.frame = frames.frame;
    machine.frames = std::move(frames.callers);
    machine.depth = frames.depth;
    machine.exception_stack = live_exceptions(vm.exception_stack);
    machine.instruction_ip = static_cast<uint32_t>(vm.instruction_ip);
    machine.modules = live_modules(vm.modules);
    machine.next_call_id = vm.scheduler.next_call_id;
    restore_scheduler(run.scheduler, vm.scheduler);
    if (vm.pending_lookup_effect) {
        switch (vm.pending_lookup_effect->kind) {
            case LookupEffectForm::Kind::HasAttr: run.pending_lookup_effect = lookup_effect::HasAttr{}; break;
            case LookupEffectForm::Kind::Default:
                run.pending_lookup_effect = lookup_effect::Default{vm.pending_lookup_effect->default_value};
                break;
            case LookupEffectForm::Kind::MatchAttr: run.pending_lookup_effect = lookup_effect::MatchAttr{}; break;
        }
    }
    run.pending_effect = std::move(vm.pending_effect.effect);
    if (vm.pending_effect.seed) restore_seed(std::move(*vm.pending_effect.seed), run.scheduler, run.state.heap);
    if (vm.pending_effect.sleep) run.scheduler.set_sleep_continuation(std::move(*vm.pending_effect.sleep), run.state.heap);
    if (!machine.frame.idle) machine.reserve_frame_room();
    return out;
}

}  // namespace orvik::snapshot
