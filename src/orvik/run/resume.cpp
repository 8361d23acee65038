#include "orvik/run/resume.h"

#include <fmt/format.h>

#include "orvik/bytecode/op.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/errors/exception_private.h"
#include "orvik/modules/imports/import_ops.h"
#include "orvik/modules/imports/module_finder.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/modules/random/random_module.h"
#include "orvik/modules/time/time_module.h"
#include "orvik/run/os_issue.h"
#include "orvik/run/os_results.h"
#include "orvik/run/tasks.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/types/async.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

FrameExit run_on(LiveRun& run) { return resume_turn(*run.vm); }

FrameExit push_and_run_on(LiveRun& run, Value v) {
    run.vm->push(v);
    return run_on(run);
}

// A host value for the instruction that asked; a value that cannot be imported ends the run.
std::expected<Value, FrameExit> imported(LiveRun& run, const types::GraphValue& value,
                                         const ValueBridge& bridge) {
    auto v = bridge.import_value(*run.vm, value);
    if (!v)
        return std::unexpected(FrameExit{frame_exit::Error{
            runtime_error(fmt::format("invalid return type: {}", v.error().message))}});
    return *v;
}

FrameExit push_imported(LiveRun& run, const types::GraphValue& value, const ValueBridge& bridge) {
    auto v = imported(run, value, bridge);
    if (!v) return std::move(v.error());
    return push_and_run_on(run, *v);
}

// The module name of a LoadModule instruction the machine stopped at, if it did.
std::optional<std::string> load_module_name(const VM& vm) {
    const Code* code = vm.frame.code;
    if (!code || vm.frame.idle) return std::nullopt;
    const auto& bc = code->bytecode;
    const size_t at = vm.instruction_ip;
    if (at + 2 >= bc.size() || bc[at] != static_cast<uint8_t>(Opcode::LoadModule)) return std::nullopt;
    const uint16_t id = static_cast<uint16_t>(bc[at + 1] | (bc[at + 2] << 8));
    return std::string(vm.string_text(StringId(id)));
}

RunError import_miss_error(const effect::Import& import) {
    if (import.on_miss.kind == ImportMiss::Kind::ModuleNotFound)
        return module_not_found_error(import.module, std::nullopt);
    const size_t dot = import.module.rfind('.');
    const std::string_view parent =
        dot == std::string::npos ? std::string_view() : std::string_view(import.module).substr(0, dot);
    const std::string_view name = std::string_view(import.module).substr(dot == std::string::npos ? 0 : dot + 1);
    return cannot_import_name_error(name, parent, import.on_miss.origin, import.on_miss.partial);
}

FrameExit resume_module_answer(LiveRun& run, const effect::Import& import, ExternalResult answer,
                               bool as_future, const ValueBridge& bridge) {
    if (as_future || std::holds_alternative<external_result::Future>(answer))
        return raise_into_vm(run, runtime_error(fmt::format(
                                      "import of '{}' cannot be answered with a future", import.module)));
    if (auto* e = std::get_if<external_result::Exception>(&answer))
        return raise_into_vm(run, error_from_host_exception(e->exception, false));
    if (std::holds_alternative<external_result::Error>(answer))
        return raise_into_vm(run, import_miss_error(import));
    if (auto* file = std::get_if<external_result::ModuleFile>(&answer)) {
        CallOutcome loaded = load_module_from_source(*run.vm, import.module, file->path, RcStr(file->source));
        if (!loaded) return raise_into_vm(run, std::move(loaded.error()));
        return run_on(run);
    }
    return push_imported(run, std::get<external_result::Return>(answer).value, bridge);
}

// The value of a sleep call the host has answered: a future giving the sleep's result (pending
// under `call` for a future answer, else finished at once), or, for the timeout of a wait, the
// wait with its timer installed.
std::expected<Value, RunError> sleep_value(VM& vm, std::optional<uint32_t> call) {
    std::optional<SleepContinuation> c = vm.scheduler ? vm.scheduler->take_sleep_continuation() : std::nullopt;
    if (!c) return std::unexpected(RunError::internal("the sleep call has lost its continuation"));
    if (!c->wait) {
        if (call) return new_pending_external_future(vm, *call, c->result);
        return new_resolved_external_future(vm, c->result, true);
    }
    vm.release(c->result);
    const Value timer = call ? new_pending_external_future(vm, *call, std::nullopt)
                             : new_resolved_external_future(vm, Value::none(), false);
    const Value wait = vm.heap.new_ref(*c->wait);
    vm.heap.dec_ref(*c->wait);
    return install_wait_timer(vm.heap, wait, timer);
}

FrameExit push_sleep_value(LiveRun& run, std::optional<uint32_t> call) {
    auto v = sleep_value(*run.vm, call);
    if (!v) return frame_exit::Error{std::move(v.error())};
    return push_and_run_on(run, *v);
}

// A host future for the pending call, pushed as the call's value: pending and listed for a
// future answer, or settled at once with the eager answer's value or error. A sleep's future
// carries the sleep's continuation.
FrameExit push_external_future(LiveRun& run, uint32_t call_id, std::optional<std::expected<Value, RunError>> answer,
                               bool sleep = false) {
    VM& vm = *run.vm;
    if (sleep) {
        auto v = sleep_value(vm, call_id);
        if (!v) return frame_exit::Error{std::move(v.error())};
        vm.push(*v);
    } else {
        vm.push(new_pending_external_future(vm, call_id, std::nullopt));
    }
    if (answer) {
        auto settled = *answer ? resolve_future(vm, call_id, **answer) : fail_future(vm, call_id, std::move(answer->error()));
        if (!settled) return frame_exit::Error{std::move(settled.error())};
    }
    return run_on(run);
}

FrameExit apply_lookup_result(LiveRun& run, std::optional<PendingLookupEffect> effect, Value answer,
                              bool found) {
    VM& vm = *run.vm;
    if (!effect) {
        vm.push(answer);
        return run_on(run);
    }
    if (std::holds_alternative<lookup_effect::HasAttr>(*effect)) {
        if (found) vm.release(answer);
        vm.push(Value::boolean(found));
    } else if (auto* d = std::get_if<lookup_effect::Default>(&*effect)) {
        if (found) {
            vm.release(d->value);
            vm.push(answer);
        } else {
            vm.push(d->value);
        }
    } else {
        vm.push(found ? answer : Value::none());
        vm.push(Value::boolean(found));
    }
    return run_on(run);
}

}  // namespace

RunError error_from_host_exception(const types::RaisedException& exception, bool uncatchable) {
    if (uncatchable) return RunError::uncatchable(exception.exc_type, exception.message.value_or(""));
    SimpleException exc;
    exc.exc_type = exception.exc_type;
    exc.arg = exception.message;
    return RunError::exc(std::move(exc));
}

std::string cannot_answer_with_future_text(std::string_view label) {
    return fmt::format("{} cannot be answered with a future", label);
}

FrameExit futures_or_stall(const Scheduler& scheduler) {
    std::vector<uint32_t> ids = scheduler.pending_call_ids();
    if (!ids.empty()) return frame_exit::ResolveFutures{std::move(ids)};
    return frame_exit::Error{
        RunError::internal("asyncio scheduler stalled: no task to run and no pending external calls")};
}

FrameExit raise_into_vm(LiveRun& run, RunError error) {
    VM& vm = *run.vm;
    if (std::optional<PendingEffect> effect = std::exchange(run.pending_effect, std::nullopt)) {
        const auto* unlink = std::get_if<effect::Unlink>(&*effect);
        if (unlink && unlink->missing_ok && error.is_catchable() &&
            error.exc_type() == ExcType::FileNotFoundError)
            return push_and_run_on(run, Value::none());
        // A file call that failed: its bookkeeping is undone before the error is raised.
        if (is_file_effect(*effect)) undo_file_effect(vm, std::move(*effect));
        // A walk reports a failed scan to its callback, a glob finds nothing.
        if (is_scan_effect(*effect) && error.is_catchable()) {
            std::expected<Value, RunError> applied = apply_scan_error(vm, std::move(*effect), std::move(error));
            if (applied) return push_and_run_on(run, *applied);
            error = std::move(applied.error());
        } else if (is_scan_effect(*effect)) {
            release_effect_refs(std::move(*effect), vm.heap);
        }
    }
    if (std::optional<RunError> escaped = handle_error(vm, std::move(error), std::nullopt))
        return frame_exit::Error{std::move(*escaped)};
    if (vm.frame.idle) return futures_or_stall(run.scheduler);
    return run_on(run);
}

FrameExit abort_run(LiveRun& run, const types::RaisedException& exception) {
    run.clear_effects();
    // Every task parked: the main task is loaded again to take the exception.
    if (auto reloaded = reload_main_task(*run.vm); !reloaded) return frame_exit::Error{std::move(reloaded.error())};
    return raise_into_vm(run, error_from_host_exception(exception, true));
}

FrameExit resume_futures(LiveRun& run, std::vector<std::pair<uint32_t, ExternalResult>> results,
                         const ValueBridge& bridge) {
    VM& vm = *run.vm;
    ResourceTracker& tracker = vm.heap.tracker();
    tracker.start_clock();
    std::optional<RunError> stopped;
    for (auto& [call, answer] : results) {
        std::expected<void, RunError> applied;
        if (auto* r = std::get_if<external_result::Return>(&answer)) {
            // A wait's timer is resolved without reading the host's value.
            if (is_wait_timer(vm, call) || !vm.scheduler->find_external(call)) {
                applied = resolve_future(vm, call, Value::none());
                if (!applied) {
                    stopped = std::move(applied.error());
                    break;
                }
                continue;
            }
            auto v = bridge.import_value(vm, r->value);
            if (!v) {
                stopped = runtime_error(fmt::format("Invalid return value for call {}: {}", call, v.error().message));
                break;
            }
            applied = resolve_future(vm, call, *v);
        } else if (auto* e = std::get_if<external_result::Exception>(&answer)) {
            applied = fail_future(vm, call, error_from_host_exception(e->exception, false));
        } else if (auto* nf = std::get_if<external_result::Error>(&answer)) {
            applied = fail_future(vm, call, RunError::exc(ExcType::NameError, fmt::format("name '{}' is not defined", nf->text)));
        } else if (std::holds_alternative<external_result::ModuleFile>(answer)) {
            applied = fail_future(vm, call, runtime_error("only an import can be answered with a module file"));
        }
        if (!applied) {
            stopped = std::move(applied.error());
            break;
        }
    }
    tracker.stop_clock();
    if (!stopped) {
        if (auto memory = tracker.check_memory()) stopped = resource_error_into_exception(*memory);
        else if (auto time = tracker.check_time()) stopped = resource_error_into_exception(*time);
    }
    if (stopped) return frame_exit::Error{std::move(*stopped)};
    return run_ready_tasks(vm);
}

FrameExit resume_external_call(LiveRun& run, ExternalResult answer, const PendingCall& pending,
                               bool answered_eagerly, const ValueBridge& bridge) {
    std::optional<PendingEffect> effect = std::exchange(run.pending_effect, std::nullopt);
    if (effect) {
        if (auto* import = std::get_if<effect::Import>(&*effect))
            return resume_module_answer(run, *import, std::move(answer), answered_eagerly, bridge);
    } else if (std::optional<std::string> module = load_module_name(*run.vm)) {
        return resume_module_answer(run, effect::Import{std::move(*module), ImportMiss{}},
                                    std::move(answer), answered_eagerly, bridge);
    }

    const bool is_future = std::holds_alternative<external_result::Future>(answer);
    const bool sleep = effect && std::holds_alternative<effect::SleepResult>(*effect);
    if (!is_future && !answered_eagerly) {
        if (sleep && !std::holds_alternative<external_result::Return>(answer)) {
            // The timer of a wait counts a failed sleep as a timeout that has passed; a sleep's
            // own future is not made.
            const bool timer = run.scheduler.sleep_is_wait_timer();
            if (timer) return push_sleep_value(run, std::nullopt);
            if (auto c = run.scheduler.take_sleep_continuation()) release_sleep_continuation(std::move(*c), run.vm->heap);
        }
        if (auto* e = std::get_if<external_result::Exception>(&answer)) {
            release_pending_seed(run.scheduler, run.vm->heap);
            run.pending_effect = std::move(effect);
            return raise_into_vm(run, error_from_host_exception(e->exception, false));
        }
        if (auto* r = std::get_if<external_result::Return>(&answer)) {
            if (effect) {
                run.pending_effect = std::move(effect);
                return resume_with_os_result(run, std::move(r->value), bridge);
            }
            return push_imported(run, r->value, bridge);
        }
        if (auto* nf = std::get_if<external_result::Error>(&answer)) {
            const std::string& name = nf->text.empty() ? pending.function_name : nf->text;
            return raise_into_vm(run, RunError::exc(ExcType::NameError,
                                                    fmt::format("name '{}' is not defined", name)));
        }
        return raise_into_vm(run, runtime_error("only an import can be answered with a module file"));
    }

    if (effect && !effect_accepts_future(*effect))
        return raise_into_vm(run, runtime_error(cannot_answer_with_future_text(pending_effect_label(*effect))));
    if (is_future) return push_external_future(run, pending.call_id, std::nullopt, sleep);
    // The eager answer: the call's final value or its exception settles its future at once.
    if (auto* e = std::get_if<external_result::Exception>(&answer))
        return push_external_future(run, pending.call_id,
                                    std::expected<Value, RunError>(std::unexpect, error_from_host_exception(e->exception, false)),
                                    sleep);
    auto* r = std::get_if<external_result::Return>(&answer);
    ORVIK_ASSERT_MSG(r, "an eager answer is a value or an exception");
    auto v = imported(run, r->value, bridge);
    if (!v) return std::move(v.error());
    return push_external_future(run, pending.call_id, std::expected<Value, RunError>(*v), sleep);
}

FrameExit resume_name_lookup(LiveRun& run, NameLookupAnswer answer, const LookupScope& scope,
                             const std::string& name, const ValueBridge& bridge) {
    VM& vm = *run.vm;
    std::optional<PendingLookupEffect> effect = std::exchange(run.pending_lookup_effect, std::nullopt);
    // An error of the lookup is first adjusted for the import instruction that asked.
    const auto raise_refined = [&](RunError error) {
        return raise_into_vm(run, refine_import_lookup_error(std::move(error), name, vm));
    };
    if (auto* e = std::get_if<lookup_answer::Exception>(&answer)) {
        if (effect) release_lookup_effect(std::move(*effect), vm.heap);
        return raise_refined(error_from_host_exception(e->exception, false));
    }
    if (std::holds_alternative<lookup_answer::Undefined>(answer)) {
        if (effect) return apply_lookup_result(run, std::move(effect), Value::none(), false);
        if (const auto* ns = std::get_if<lookup_scope::Namespace>(&scope); ns)
            return raise_refined(RunError::exc(name_error_not_defined(name)));
        const auto& attr = std::get<lookup_scope::Attr>(scope);
        if (attr.type_object) return raise_refined(attribute_error_type_object(attr.class_name, name));
        return raise_refined(RunError::exc(ExcType::AttributeError,
                                           fmt::format("'{}' object has no attribute '{}'", attr.class_name, name)));
    }
    auto v = bridge.import_value(vm, std::get<lookup_answer::Value>(answer).value);
    if (!v) {
        if (effect) release_lookup_effect(std::move(*effect), vm.heap);
        // A limit the conversion ran into is the run's own error; any other refusal is the
        // program's RuntimeError.
        if (v.error().limit) return raise_into_vm(run, std::move(*v.error().limit));
        return raise_into_vm(run, runtime_error(fmt::format("invalid name lookup result: {}", v.error().message)));
    }
    if (!effect) {
        if (const auto* ns = std::get_if<lookup_scope::Namespace>(&scope)) {
            Value* slot;
            if (ns->is_global) {
                if (ns->namespace_slot >= vm.globals.size()) platform::panic("global slot out of range");
                slot = &vm.globals[ns->namespace_slot];
            } else {
                if (ns->namespace_slot >= vm.frame.locals_count) platform::panic("local slot out of range");
                slot = &vm.stack.data()[vm.frame.stack_base + ns->namespace_slot];
            }
            vm.release(std::exchange(*slot, clone_value(*v, vm.heap)));
        }
    }
    return apply_lookup_result(run, std::move(effect), *v, true);
}

FrameExit resume_with_os_result(LiveRun& run, types::GraphValue reply, const ValueBridge& bridge) {
    VM& vm = *run.vm;
    std::optional<PendingEffect> effect = std::exchange(run.pending_effect, std::nullopt);
    if (!effect) return push_imported(run, reply, bridge);
    if (std::holds_alternative<effect::DiscardResult>(*effect)) return push_and_run_on(run, Value::none());
    if (std::holds_alternative<effect::SleepResult>(*effect)) return push_sleep_value(run, std::nullopt);
    if (std::holds_alternative<effect::Import>(*effect)) return push_imported(run, reply, bridge);
    if (const auto* reading = std::get_if<effect::ClockReading>(&*effect)) {
        std::expected<Value, RunError> value = finish_clock_answer(vm, *reading, reply);
        if (!value) return raise_into_vm(run, std::move(value.error()));
        return push_and_run_on(run, *value);
    }
    if (is_scan_effect(*effect)) {
        std::expected<Value, RunError> applied = apply_scan_effect(vm, std::move(*effect), reply);
        if (!applied) return raise_into_vm(run, std::move(applied.error()));
        return push_and_run_on(run, *applied);
    }
    if (is_file_effect(*effect)) {
        FileOutcome applied = apply_file_effect(vm, std::move(*effect), reply);
        if (auto* v = std::get_if<Value>(&applied)) return push_and_run_on(run, *v);
        if (auto* f = std::get_if<FileFollowUp>(&applied)) {
            OsIssueCheck checked = prepare_os_call(f->call, run.state.cwd.view());
            if (!checked) {
                if (f->effect) release_effect_refs(std::move(*f->effect), vm.heap);
                return raise_into_vm(run, std::move(checked.error()));
            }
            if (*checked) {
                if (f->effect) release_effect_refs(std::move(*f->effect), vm.heap);
                return push_and_run_on(run, **checked);
            }
            run.follow_up_effect = std::move(f->effect);
            return frame_exit::OsCall{std::move(f->call), vm.next_call_id++, std::nullopt};
        }
        return raise_into_vm(run, std::move(std::get<RunError>(applied)));
    }
    const bool seeds_random =
        std::holds_alternative<effect::UrandomLength>(*effect) && seed_is_waiting(run.scheduler);
    PreOutcome outcome = apply_pre_effect(std::move(*effect), reply, run.state.cwd, &vm.heap.tracker());
    if (seeds_random) {
        // The random module's entropy: the checked bytes seed the waiting state and the call
        // that asked runs again.
        auto* r = std::get_if<pre_outcome::Reply>(&outcome);
        if (!r) {
            release_pending_seed(run.scheduler, vm.heap);
            return raise_into_vm(run, std::move(std::get<RunError>(outcome)));
        }
        std::expected<Value, RunError> replayed = resume_seed_random(vm, r->value);
        if (!replayed) return raise_into_vm(run, std::move(replayed.error()));
        return push_and_run_on(run, *replayed);
    }
    if (auto* r = std::get_if<pre_outcome::Reply>(&outcome)) return push_imported(run, r->value, bridge);
    if (auto* f = std::get_if<pre_outcome::FollowUp>(&outcome)) {
        OsIssueCheck checked = prepare_os_call(f->call, run.state.cwd.view());
        if (!checked) return raise_into_vm(run, std::move(checked.error()));
        if (*checked) return push_and_run_on(run, **checked);
        run.follow_up_effect = std::move(f->effect);
        return frame_exit::OsCall{std::move(f->call), vm.next_call_id++, std::nullopt};
    }
    return raise_into_vm(run, std::move(std::get<RunError>(outcome)));
}

}  // namespace orvik
