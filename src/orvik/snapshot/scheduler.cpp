#include "orvik/snapshot/scheduler.h"

#include <fmt/format.h>

#include <set>

#include "orvik/snapshot/exceptions.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr std::array<std::string_view, 4> kAwaiterKinds{"Task", "GatherSlot", "WaitSlot", "UserTask"};
constexpr std::array<std::string_view, 2> kTaskStates{"Ready", "Blocked"};
constexpr std::array<std::string_view, 2> kResults{"Ok", "Err"};

constexpr cbor::Field kGatherSlotFields[] = {{"gather"}, {"source"}};
constexpr cbor::Field kWaitSlotFields[] = {{"wait"}, {"source"}};
constexpr cbor::Field kUserTaskFields[] = {{"task"}};

constexpr cbor::Field kSchedulerTaskFields[] = {{"id"},           {"frames"},          {"stack"},
                                       {"exception_stack"}, {"instruction_ip"}, {"coroutine_id", kOpt},
                                       {"awaiter", kOpt}, {"python_handle", kOpt}, {"state"}};
constexpr cbor::Field kSchedulerFields[] = {{"tasks"},        {"ready_queue"},       {"current_task", kOpt},
                                            {"next_task_id"}, {"next_task_name", kOpt}, {"next_call_id"},
                                            {"pending_externals"}, {"coroutine_to_task"}};

void write_opt_u64(Encoder& out, const std::optional<uint64_t>& v) {
    if (v)
        out.write_u64(*v);
    else
        out.write_null();
}

std::expected<void, std::string> write_task_state(Encoder& out, const TaskStateForm& s) {
    out.write_map_header(1);
    write_key(out, kTaskStates[static_cast<size_t>(s.kind)]);
    if (s.kind == TaskStateForm::Kind::Blocked) {
        out.write_u64(s.blocked_on);
        return {};
    }
    out.write_map_header(1);
    if (!s.error) {
        write_key(out, kResults[0]);
        out.write_array_header(0);
        return {};
    }
    write_key(out, kResults[1]);
    return write_run_error(out, *s.error);
}

DecodeResult<TaskStateForm> read_task_state(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kTaskStates));
    if (!v) return std::unexpected(v.error());
    TaskStateForm s;
    s.kind = static_cast<TaskStateForm::Kind>(v->index);
    if (s.kind == TaskStateForm::Kind::Blocked) {
        if (auto id = store(in.read_u64(), s.blocked_on); !id) return std::unexpected(id.error());
        return s;
    }
    auto result = cbor::read_variant(in, NameTable(kResults));
    if (!result) return std::unexpected(result.error());
    if (result->index == 0) {
        auto header = in.read_array_header();
        if (!header) return std::unexpected(header.error());
        if (!header->has_value() || **header != 0) return std::unexpected(cbor::error_message("expected unit, i.e. an empty array"));
        return s;
    }
    auto error = read_run_error(in);
    if (!error) return std::unexpected(error.error());
    s.error = std::make_unique<RunError>(std::move(*error));
    return s;
}

DecodeResult<std::vector<CaughtExceptionForm>> read_exception_stack(SnapshotDecoder& in) {
    std::vector<CaughtExceptionForm> entries;
    auto r = cbor::read_sequence(in, entries, [&] { return read_caught_exception(in); });
    if (!r) return std::unexpected(r.error());
    return entries;
}

std::expected<void, std::string> write_exception_stack(Encoder& out, const std::vector<CaughtExceptionForm>& entries) {
    out.write_array_header(entries.size());
    for (const CaughtExceptionForm& e : entries)
        if (auto r = write_caught_exception(out, e); !r) return r;
    return {};
}

DecodeResult<SchedulerTaskForm> read_task(SnapshotDecoder& in) {
    SchedulerTaskForm t;
    auto seen = cbor::read_record(in, kSchedulerTaskFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(in.read_u32(), t.id);
            case 1: return store(read_frames(in, FrameKeys::Long), t.frames);
            case 2: return store(read_value_vec(in), t.stack);
            case 3: return store(read_exception_stack(in), t.exception_stack);
            case 4: return store(in.read_u64(), t.instruction_ip);
            case 5: return store(read_opt_u64(in), t.coroutine_id);
            case 6: {
                if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
                if (in.consume_null()) return {};
                auto a = read_awaiter(in);
                if (!a) return std::unexpected(a.error());
                t.awaiter = *a;
                return {};
            }
            case 7: return store(read_opt_u64(in), t.python_handle);
            default: return store(read_task_state(in), t.state);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return t;
}

// The ids in running order, each task once at its last place.
std::vector<uint32_t> latest_places(const std::vector<uint32_t>& ids) {
    std::vector<uint32_t> order;
    std::set<uint32_t> seen;
    for (size_t i = ids.size(); i-- > 0;)
        if (seen.insert(ids[i]).second) order.push_back(ids[i]);
    return {order.rbegin(), order.rend()};
}

DecodeResult<void> check_scheduler(const SchedulerForm& s) {
    auto refuse = [](std::string text) { return std::unexpected(cbor::error_message("snapshot scheduler: " + text)); };
    auto known = [&](uint32_t id) { return s.tasks.contains(id); };
    for (const auto& [key, task] : s.tasks)
        if (task.id != key) return refuse(fmt::format("task {} is filed under {}", task.id, key));
    for (uint32_t id : s.ready_queue)
        if (!known(id)) return refuse(fmt::format("ready task {} does not exist", id));
    if (s.current_task && !known(*s.current_task)) return refuse(fmt::format("current task {} does not exist", *s.current_task));
    for (const auto& [coroutine, id] : s.coroutine_to_task)
        if (!known(id)) return refuse(fmt::format("coroutine {} runs in task {}, which does not exist", coroutine, id));
    if (s.next_task_id == UINT32_MAX || s.next_call_id == UINT32_MAX) return refuse("an id counter is exhausted");
    if (!s.tasks.empty() && s.tasks.rbegin()->first >= s.next_task_id)
        return refuse(fmt::format("next task id {} is not above task {}", s.next_task_id, s.tasks.rbegin()->first));
    if (!s.pending_externals.empty() && s.pending_externals.rbegin()->first >= s.next_call_id)
        return refuse(fmt::format("next call id {} is not above pending call {}", s.next_call_id, s.pending_externals.rbegin()->first));
    return {};
}

}  // namespace

void write_awaiter(Encoder& out, const AwaiterForm& a) {
    out.write_map_header(1);
    write_key(out, kAwaiterKinds[static_cast<size_t>(a.kind)]);
    switch (a.kind) {
        case AwaiterForm::Kind::Task: out.write_u64(a.target); return;
        case AwaiterForm::Kind::GatherSlot:
            out.write_map_header(2);
            write_key_u64(out, "gather", a.target);
            write_key_u64(out, "source", a.source);
            return;
        case AwaiterForm::Kind::WaitSlot:
            out.write_map_header(2);
            write_key_u64(out, "wait", a.target);
            write_key_u64(out, "source", a.source);
            return;
        case AwaiterForm::Kind::UserTask:
            out.write_map_header(1);
            write_key_u64(out, "task", a.target);
            return;
    }
}

DecodeResult<AwaiterForm> read_awaiter(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kAwaiterKinds));
    if (!v) return std::unexpected(v.error());
    AwaiterForm a;
    a.kind = static_cast<AwaiterForm::Kind>(v->index);
    DecodeResult<cbor::Seen> seen = cbor::Seen{};
    auto fields = [&](size_t f) -> DecodeResult<void> { return store(in.read_u64(), f == 0 ? a.target : a.source); };
    switch (a.kind) {
        case AwaiterForm::Kind::Task: {
            auto id = in.read_u32();
            if (!id) return std::unexpected(id.error());
            a.target = *id;
            return a;
        }
        case AwaiterForm::Kind::GatherSlot: seen = cbor::read_record(in, kGatherSlotFields, fields); break;
        case AwaiterForm::Kind::WaitSlot: seen = cbor::read_record(in, kWaitSlotFields, fields); break;
        case AwaiterForm::Kind::UserTask: seen = cbor::read_record(in, kUserTaskFields, fields); break;
    }
    if (!seen) return std::unexpected(seen.error());
    return a;
}

std::expected<void, std::string> write_scheduler(Encoder& out, const SchedulerForm& s) {
    out.write_map_header(8);
    write_key(out, "tasks");
    out.write_map_header(s.tasks.size());
    for (const auto& [id, t] : s.tasks) {
        out.write_u64(id);
        out.write_map_header(9);
        write_key_u64(out, "id", t.id);
        write_key(out, "frames");
        write_frames(out, t.frames, FrameKeys::Long);
        write_key(out, "stack");
        out.write_array_header(t.stack.size());
        for (const Value& v : t.stack) write_value(out, v);
        write_key(out, "exception_stack");
        if (auto r = write_exception_stack(out, t.exception_stack); !r) return r;
        write_key_u64(out, "instruction_ip", t.instruction_ip);
        write_key(out, "coroutine_id");
        write_opt_u64(out, t.coroutine_id);
        write_key(out, "awaiter");
        if (t.awaiter)
            write_awaiter(out, *t.awaiter);
        else
            out.write_null();
        write_key(out, "python_handle");
        write_opt_u64(out, t.python_handle);
        write_key(out, "state");
        if (auto r = write_task_state(out, t.state); !r) return r;
    }
    write_key_u64s(out, "ready_queue", std::vector<uint64_t>(s.ready_queue.begin(), s.ready_queue.end()));
    write_key(out, "current_task");
    write_opt_u64(out, s.current_task ? std::optional<uint64_t>(*s.current_task) : std::nullopt);
    write_key_u64(out, "next_task_id", s.next_task_id);
    write_key_u64(out, "next_task_name", s.next_task_name);
    write_key_u64(out, "next_call_id", s.next_call_id);
    write_key(out, "pending_externals");
    out.write_map_header(s.pending_externals.size());
    for (const auto& [call, future] : s.pending_externals) out.write_u64(call), out.write_u64(future);
    write_key(out, "coroutine_to_task");
    out.write_map_header(s.coroutine_to_task.size());
    for (const auto& [coroutine, task] : s.coroutine_to_task) out.write_u64(coroutine), out.write_u64(task);
    return {};
}

DecodeResult<SchedulerForm> read_scheduler(SnapshotDecoder& in) {
    SchedulerForm s;
    auto seen = cbor::read_record(in, kSchedulerFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0:
                return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
                    auto id = in.read_u32();
                    if (!id) return std::unexpected(id.error());
                    auto task = read_task(in);
                    if (!task) return std::unexpected(task.error());
                    // A task given twice would leave the references its first record holds uncounted.
                    if (!s.tasks.emplace(*id, std::move(*task)).second)
                        return std::unexpected(cbor::error_message(fmt::format("snapshot scheduler: task {} is given twice", *id)));
                    return {};
                });
            case 1: {
                auto ids = read_u32_vec(in);
                if (!ids) return std::unexpected(ids.error());
                s.ready_queue = latest_places(*ids);
                return {};
            }
            case 2: return store(read_opt_u32(in), s.current_task);
            case 3: return store(in.read_u32(), s.next_task_id);
            case 4: return store(in.read_u32(), s.next_task_name);
            case 5: return store(in.read_u32(), s.next_call_id);
            case 6:
                return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
                    auto call = in.read_u32();
                    if (!call) return std::unexpected(call.error());
                    auto future = in.read_u64();
                    if (!future) return std::unexpected(future.error());
                    s.pending_externals.insert_or_assign(*call, *future);
                    return {};
                });
            default:
                return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
                    auto coroutine = in.read_u64();
                    if (!coroutine) return std::unexpected(coroutine.error());
                    auto task = in.read_u32();
                    if (!task) return std::unexpected(task.error());
                    s.coroutine_to_task.insert_or_assign(*coroutine, *task);
                    return {};
                });
        }
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto c = check_scheduler(s); !c) return std::unexpected(c.error());
    return s;
}

}  // namespace orvik::snapshot
