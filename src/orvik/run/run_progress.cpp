#include "orvik/run/run_progress.h"

#include "orvik/bytecode/op.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/time/time_module.h"
#include "orvik/run/issued_effect.h"
#include "orvik/source/source_entry.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// The exit's time check after an export: a limit exceeded turns the step into its error.
std::optional<RunError> time_check(VM& vm) {
    if (auto violation = vm.heap.tracker().check_time())
        return resource_error_into_exception(*violation);
    return std::nullopt;
}

PositionRecord position_in(const Code& code, uint32_t offset, const Interns& interns) {
    const LocationEntry* entry = code.location_at(offset);
    if (!entry) return {};
    return position_from_entry(source_file_name(interns, entry->range.filename),
                               entry->range.start_byte, entry->range.end_byte);
}

// A futures wait reached while another task runs (or none is live) reports where the main task
// stands.
PositionRecord futures_position(const LiveRun& run) {
    const VM& vm = *run.vm;
    const auto& current = run.scheduler.current_task;
    if (!vm.frame.idle && (!current || *current == 0)) return compute_position(vm);
    const TaskRecord* main = run.scheduler.find_task(0);
    if (!main || main->frames.empty()) return {};
    auto code_of = [&](const SavedFrame& f) -> const Code& {
        return f.function_id ? *vm.function_record(*f.function_id).code : *vm.module_code;
    };
    const SavedFrame& inner = main->frames.back();
    PositionRecord p = position_in(code_of(inner), static_cast<uint32_t>(main->instruction_ip), vm.interns);
    if (p.filename.empty() && p.end == 0 && main->frames.size() > 1 && inner.call_offset)
        p = position_in(code_of(main->frames[main->frames.size() - 2]), *inner.call_offset, vm.interns);
    return p;
}

std::string_view interned_name(const VM& vm, StringId id) {
    if (id.value > 128 && id.value - 129 >= vm.interns.string_count())
        platform::panic("invalid intern slot");
    return vm.interns.get_str(id);
}

}  // namespace

PositionRecord position_from_entry(std::string_view file_name, uint32_t start, uint32_t end) {
    if (file_name.size() > 256) {
        size_t cut = 256;
        while (cut > 0 && (static_cast<unsigned char>(file_name[cut]) & 0xC0) == 0x80) --cut;
        file_name = file_name.substr(0, cut);
    }
    return PositionRecord{std::string(file_name), start, end};
}

PositionRecord compute_position(const VM& vm) {
    SourcePosition p = vm.current_location();
    if (!p.range) return {};
    return PositionRecord{std::move(p.file_name), p.range->first, p.range->second};
}

bool allows_eager_await(const LiveRun& run) {
    const VM& vm = *run.vm;
    if (vm.frame.idle || !vm.frame.code) return false;
    const auto& bytecode = vm.frame.code->bytecode;
    if (vm.frame.ip >= bytecode.size()) return false;
    if (bytecode[vm.frame.ip] != static_cast<uint8_t>(Opcode::Await)) return false;
    return run.scheduler.ready_queue.empty() && !run.scheduler.has_pending_externals();
}

std::optional<PendingEffect> effect_of_os_exit(const frame_exit::OsCall& exit, Scheduler* scheduler) {
    if (exit.effect) return pending_effect_of(OsEffect(*exit.effect));
    const auto kind = types::os_function_kind(exit.call);
    if (kind == types::OsFunctionKind::AsyncSleep || kind == types::OsFunctionKind::AsyncSystemSleep)
        return PendingEffect{effect::SleepResult{}};
    if (kind == types::OsFunctionKind::Iterdir) return PendingEffect{effect::ListdirNames{}};
    if (kind == types::OsFunctionKind::Sleep || kind == types::OsFunctionKind::SystemSleep)
        return PendingEffect{effect::DiscardResult{}};
    if (const auto* time = std::get_if<types::os::Time>(&exit.call)) {
        std::string format = scheduler ? std::exchange(scheduler->clock_format, std::string()) : std::string();
        return PendingEffect{clock_reading_of(time->caller, std::move(format))};
    }
    if (kind == types::OsFunctionKind::DateToday) return PendingEffect{effect::HostDate{false}};
    if (kind == types::OsFunctionKind::DateTimeNow) return PendingEffect{effect::HostDate{true}};
    if (!exit.on_miss) return std::nullopt;
    const auto* import = std::get_if<types::os::Import>(&exit.call);
    if (!import) return std::nullopt;
    return PendingEffect{effect::Import{import->module, *exit.on_miss}};
}

RunStep run_progress_from_exit(FrameExit exit, LiveRun& run, const ValueBridge& bridge) {
    run.clear_effects();
    std::optional<PendingEffect> follow_up = std::exchange(run.follow_up_effect, std::nullopt);
    VM& vm = *run.vm;
    ResourceTracker& tracker = vm.heap.tracker();
    if (auto* e = std::get_if<frame_exit::Error>(&exit)) return std::unexpected(std::move(e->error));

    if (auto* r = std::get_if<frame_exit::Returned>(&exit)) {
        tracker.start_clock();
        auto graph = bridge.export_value(vm, r->value);
        tracker.stop_clock();
        if (!graph) return std::unexpected(std::move(graph.error()));
        if (auto timeout = time_check(vm)) return std::unexpected(std::move(*timeout));
        return progress::Complete{std::move(*graph)};
    }

    auto host_call = [&](RcStr name, ArgValues&& args, uint32_t call_id,
                         std::optional<HostIdentity> object, bool is_async) -> RunStep {
        PositionRecord position = compute_position(vm);
        std::string function_name(name.view());
        tracker.start_clock();
        auto exported = bridge.export_args(vm, std::move(args));
        tracker.stop_clock();
        if (!exported) return std::unexpected(std::move(exported.error()));
        if (auto timeout = time_check(vm)) return std::unexpected(std::move(*timeout));
        return progress::FunctionCall{std::move(function_name), std::move(*exported), call_id, object,
                                      allows_eager_await(run), is_async, std::move(position)};
    };
    if (auto* c = std::get_if<frame_exit::ExternalCall>(&exit))
        return host_call(std::move(c->name), std::move(c->args), c->call_id, std::nullopt, c->is_async);
    if (auto* m = std::get_if<frame_exit::MethodCall>(&exit))
        return host_call(std::move(m->name), std::move(m->args), m->call_id, m->object, false);

    if (auto* o = std::get_if<frame_exit::OsCall>(&exit)) {
        PositionRecord position = compute_position(vm);
        // A call issued with an effect the outcome could not carry finds it in the scheduler.
        std::optional<PendingEffect> issued = take_issued_effect(run.scheduler);
        if (follow_up) run.pending_effect = std::move(follow_up);
        else if (issued) run.pending_effect = std::move(issued);
        else run.pending_effect = effect_of_os_exit(*o, &run.scheduler);
        if (follow_up && issued) release_effect_refs(std::move(*issued), vm.heap);
        const auto kind = types::os_function_kind(o->call);
        const bool eager = (kind == types::OsFunctionKind::AsyncSleep ||
                            kind == types::OsFunctionKind::AsyncSystemSleep) &&
                           allows_eager_await(run);
        return progress::OsCall{std::move(o->call), o->call_id, eager, std::move(position)};
    }
    if (auto* f = std::get_if<frame_exit::ResolveFutures>(&exit)) {
        std::vector<uint32_t> ids(f->call_ids.begin(), f->call_ids.end());
        return progress::ResolveFutures{std::move(ids), futures_position(run)};
    }
    if (auto* n = std::get_if<frame_exit::NameLookup>(&exit)) {
        return progress::NameLookup{std::string(interned_name(vm, n->name)), compute_position(vm),
                                    lookup_scope::Namespace{n->slot, n->kind == 1}};
    }
    auto& a = std::get<frame_exit::AttributeLookup>(exit);
    PositionRecord position = compute_position(vm);
    switch (a.fallback) {
        case LookupFallback::None:
            break;
        case LookupFallback::HasAttr:
            run.pending_lookup_effect = lookup_effect::HasAttr{};
            break;
        case LookupFallback::Default:
            run.pending_lookup_effect = lookup_effect::Default{std::exchange(a.default_value, Value::absent())};
            break;
        case LookupFallback::MatchAttr:
            run.pending_lookup_effect = lookup_effect::MatchAttr{};
            break;
    }
    return progress::NameLookup{std::string(a.attribute.view()), std::move(position),
                                lookup_scope::Attr{a.object, std::string(a.class_name.view()), a.type_object}};
}

RunStep close_turn(FrameExit exit, LiveRun& run, const ValueBridge& bridge) {
    VM& vm = *run.vm;
    const auto* error = std::get_if<frame_exit::Error>(&exit);
    const bool uncatchable = error && error->error.kind() == RunError::Kind::UncatchableExc;
    if (auto violation = vm.heap.end_of_turn_checks(uncatchable)) {
        release_frame_exit(std::move(exit), vm.heap);
        exit = frame_exit::Error{resource_error_into_exception(*violation)};
    }
    return run_progress_from_exit(std::move(exit), run, bridge);
}

}  // namespace orvik
