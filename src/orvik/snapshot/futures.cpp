#include "orvik/snapshot/futures.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/snapshot/exceptions.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr std::array<std::string_view, 3> kTaskStates{"Pending", "Completed", "Failed"};
constexpr std::array<std::string_view, 4> kGatherStates{"Pending", "Awaited", "Completed", "Failed"};
constexpr std::array<std::string_view, 3> kExternalStates{"Pending", "Resolved", "Failed"};
constexpr std::array<std::string_view, 3> kWaitStates{"Unawaited", "Pending", "Consumed"};

constexpr cbor::Field kTaskFields[] = {{"task_id", cbor::Presence::MayBeMissing}, {"coroutine_id"}, {"name"}, {"state"}, {"awaiters"}};
constexpr cbor::Field kGatherFields[] = {{"items"}, {"state"}};
constexpr cbor::Field kAwaitedFields[] = {{"awaiter"}, {"pending_children"}, {"results"}};
constexpr cbor::Field kExternalFields[] = {{"call_id"}, {"state"}, {"sleep_result", cbor::Presence::MayBeMissing},
                                           {"is_sleep", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kExternalPendingFields[] = {{"awaiter", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kWaitFields[] = {{"state"}};
constexpr cbor::Field kUnawaitedFields[] = {{"fs"}, {"return_when", cbor::Presence::MayBeMissing},
                                            {"timer", cbor::Presence::MayBeMissing}, {"timed_out"}};
constexpr cbor::Field kWaitPendingFields[] = {{"inputs"},
                                              {"pending"},
                                              {"done"},
                                              {"failed_any"},
                                              {"return_when"},
                                              {"awaiter", cbor::Presence::MayBeMissing},
                                              {"timer", cbor::Presence::MayBeMissing},
                                              {"timed_out"},
                                              {"turns_given", cbor::Presence::MayBeMissing},
                                              {"retry_owner", cbor::Presence::MayBeMissing}};

DecodeResult<void> read_refused(std::string text) { return std::unexpected(refusal(std::move(text))); }

void write_ids(Encoder& out, std::span<const HeapId> ids) {
    out.write_array_header(ids.size());
    for (HeapId id : ids) out.write_u64(id.value);
}

void write_opt_awaiter(Encoder& out, const std::optional<Awaiter>& a) {
    if (a)
        write_awaiter(out, awaiter_form(*a));
    else
        out.write_null();
}

// {"Completed": V} / {"Failed": RunError}: the finished states every kind shares.
PayloadWriteResult write_outcome(Encoder& out, std::string_view name, const Value* value, const RunError* error) {
    out.write_map_header(1);
    write_key(out, name);
    if (value) {
        write_value(out, *value);
        return {};
    }
    return write_run_error(out, *error);
}

DecodeResult<std::vector<HeapId>> read_ids(SnapshotDecoder& in) {
    std::vector<HeapId> out;
    if (auto r = cbor::read_sequence(in, out, [&] { return read_heap_id(in); }); !r) return std::unexpected(r.error());
    return out;
}

// Ids held as references: logged as the values' are, so the heap refuses one naming nothing.
DecodeResult<std::vector<Value>> read_held_ids(SnapshotDecoder& in) {
    auto ids = read_ids(in);
    if (!ids) return std::unexpected(ids.error());
    std::vector<Value> out;
    out.reserve(ids->size());
    for (HeapId id : *ids) {
        in.ids.heap_refs.push_back(id.value);
        out.push_back(Value::ref_unresolved(id));
    }
    return out;
}

DecodeResult<std::optional<Awaiter>> read_opt_claimed_awaiter(SnapshotDecoder& in) {
    return cbor::read_optional(in, [&] { return read_claimed_awaiter(in); });
}

// ---- writers ----------------------------------------------------------------------------------

PayloadWriteResult write_task(Encoder& out, const Task& t) {
    out.write_map_header(5);
    write_key(out, "task_id");
    if (t.task_id)
        out.write_u64(*t.task_id);
    else
        out.write_null();
    write_key_u64(out, "coroutine_id", t.coroutine.value);
    write_key_text(out, "name", t.name);
    write_key(out, "state");
    switch (t.state) {
        case Task::State::Pending: out.write_text("Pending"); break;
        case Task::State::Completed:
            if (auto r = write_outcome(out, "Completed", &t.result, nullptr); !r) return r;
            break;
        case Task::State::Failed:
            if (auto r = write_outcome(out, "Failed", nullptr, &*t.error); !r) return r;
            break;
    }
    write_key(out, "awaiters");
    out.write_array_header(t.awaiters.size());
    for (const Awaiter& a : t.awaiters) write_awaiter(out, awaiter_form(a));
    return {};
}

PayloadWriteResult write_gather(Encoder& out, const GatherFuture& g) {
    out.write_map_header(2);
    write_key(out, "items");
    out.write_array_header(g.items.size());
    for (const Value& v : g.items) out.write_u64(v.heap_id().value);
    write_key(out, "state");
    switch (g.state) {
        case GatherFuture::State::Pending: out.write_text("Pending"); return {};
        case GatherFuture::State::Awaited: {
            if (!g.awaiter) return std::unexpected(std::string("an awaited gather without its awaiter"));
            out.write_map_header(1);
            write_key(out, "Awaited");
            out.write_map_header(3);
            write_key(out, "awaiter");
            write_awaiter(out, awaiter_form(*g.awaiter));
            write_key(out, "pending_children");
            out.write_map_header(g.pending_children.size());
            for (const auto& [child, positions] : g.pending_children) {
                out.write_u64(child.value);
                out.write_array_header(positions.size());
                for (uint32_t p : positions) out.write_u64(p);
            }
            write_key(out, "results");
            out.write_array_header(g.results.size());
            for (const Value& r : g.results)
                if (r.is_present())
                    write_value(out, r);
                else
                    out.write_null();
            return {};
        }
        case GatherFuture::State::Completed: return write_outcome(out, "Completed", &g.result, nullptr);
        case GatherFuture::State::Failed: return write_outcome(out, "Failed", nullptr, &*g.error);
    }
    return {};
}

PayloadWriteResult write_external(Encoder& out, const ExternalFuture& f) {
    out.write_map_header(4);
    write_key_u64(out, "call_id", f.call_id);
    write_key(out, "state");
    switch (f.state) {
        case ExternalFuture::State::Pending:
            out.write_map_header(1);
            write_key(out, "Pending");
            out.write_map_header(1);
            write_key(out, "awaiter");
            write_opt_awaiter(out, f.awaiter);
            break;
        case ExternalFuture::State::Resolved:
            if (auto r = write_outcome(out, "Resolved", &f.result, nullptr); !r) return r;
            break;
        case ExternalFuture::State::Failed:
            if (auto r = write_outcome(out, "Failed", nullptr, &*f.error); !r) return r;
            break;
    }
    write_key(out, "sleep_result");
    if (f.sleep_result.is_present())
        write_value(out, f.sleep_result);
    else
        out.write_null();
    write_key_bool(out, "is_sleep", f.is_sleep);
    return {};
}

PayloadWriteResult write_wait(Encoder& out, const WaitFuture& w) {
    out.write_map_header(1);
    write_key(out, "state");
    switch (w.state) {
        case WaitFuture::State::Unawaited:
            out.write_map_header(1);
            write_key(out, "Unawaited");
            out.write_map_header(4);
            write_key(out, "fs");
            write_value(out, w.fs);
            write_key(out, "return_when");
            if (w.return_when_arg.is_present())
                write_value(out, w.return_when_arg);
            else
                out.write_null();
            write_key(out, "timer");
            write_opt_heap_id(out, w.timer);
            write_key_bool(out, "timed_out", w.timed_out);
            return {};
        case WaitFuture::State::Pending: {
            out.write_map_header(1);
            write_key(out, "Pending");
            out.write_map_header(10);
            write_key(out, "inputs");
            out.write_array_header(w.inputs.size());
            for (const Value& v : w.inputs) out.write_u64(v.heap_id().value);
            // A set: ascending, so the same wait always gives the same bytes.
            std::vector<HeapId> pending = w.pending;
            std::sort(pending.begin(), pending.end(), [](HeapId a, HeapId b) { return a.value < b.value; });
            write_key(out, "pending");
            write_ids(out, pending);
            write_key(out, "done");
            write_ids(out, w.done);
            write_key_bool(out, "failed_any", w.failed_any);
            write_key_text(out, "return_when", kReturnWhen[static_cast<size_t>(w.return_when)]);
            write_key(out, "awaiter");
            write_opt_awaiter(out, w.awaiter);
            write_key(out, "timer");
            write_opt_heap_id(out, w.timer);
            write_key_bool(out, "timed_out", w.timed_out);
            write_key_u64(out, "turns_given", w.turns_given);
            write_key(out, "retry_owner");
            if (w.retry_owner)
                out.write_u64(*w.retry_owner);
            else
                out.write_null();
            return {};
        }
        case WaitFuture::State::Consumed: out.write_text("Consumed"); return {};
    }
    return {};
}

// ---- readers ----------------------------------------------------------------------------------

// The outcome payload of a finished state: a value or a run error.
template <class T>
DecodeResult<void> read_finished(SnapshotDecoder& in, bool failed, T& into) {
    if (failed) {
        auto e = read_run_error(in);
        if (!e) return std::unexpected(e.error());
        into.error.emplace(std::move(*e));
        return {};
    }
    return store(read_value(in), into.result);
}

DecodeResult<std::unique_ptr<PendingPayload>> read_task(SnapshotDecoder& in) {
    Task t;
    auto seen = cbor::read_record(in, kTaskFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_opt_u32(in), t.task_id);
            case 1: return store(read_heap_id(in), t.coroutine);
            case 2: return store(cbor::read_owned_text(in), t.name);
            case 3: {
                auto v = cbor::read_variant(in, NameTable(kTaskStates));
                if (!v) return std::unexpected(v.error());
                t.state = static_cast<Task::State>(v->index);
                if (v->index == 0) return cbor::expect_unit(*v);
                return read_finished(in, v->index == 2, t);
            }
            default: return cbor::read_sequence(in, t.awaiters, [&] { return read_claimed_awaiter(in); });
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // What the task drives is a coroutine or another awaitable (checked once the slots are read).
    in.ids.heap_refs.push_back(t.coroutine.value);
    return held(std::move(t));
}

DecodeResult<void> read_awaited(SnapshotDecoder& in, GatherFuture& g) {
    std::optional<Awaiter> awaiter;
    auto seen = cbor::read_record(in, kAwaitedFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) {
            auto a = read_claimed_awaiter(in);
            if (!a) return std::unexpected(a.error());
            awaiter = *a;
            return {};
        }
        if (f == 1) {
            // A repeated child replaces the earlier entry.
            return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
                auto child = read_heap_id(in);
                if (!child) return std::unexpected(child.error());
                std::vector<uint32_t> positions;
                auto r = cbor::read_sequence(in, positions, [&]() -> DecodeResult<uint32_t> {
                    auto p = in.read_u64();
                    if (!p) return std::unexpected(p.error());
                    if (*p > UINT32_MAX) return std::unexpected(refusal(fmt::format("snapshot gather position {} is too large", *p)));
                    return static_cast<uint32_t>(*p);
                });
                if (!r) return std::unexpected(r.error());
                g.pending_children[*child] = std::move(positions);
                return {};
            });
        }
        auto results = read_opt_value_vec(in);
        if (!results) return std::unexpected(results.error());
        g.results.reserve(results->size());
        for (auto& r : *results) g.results.push_back(r.value_or(Value::absent()));
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    g.awaiter = awaiter;
    return {};
}

DecodeResult<std::unique_ptr<PendingPayload>> read_gather(SnapshotDecoder& in) {
    GatherFuture g;
    auto seen = cbor::read_record(in, kGatherFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_held_ids(in), g.items);
        auto v = cbor::read_variant(in, NameTable(kGatherStates));
        if (!v) return std::unexpected(v.error());
        g.state = static_cast<GatherFuture::State>(v->index);
        switch (v->index) {
            case 0: return cbor::expect_unit(*v);
            case 1: return read_awaited(in, g);
            default: return read_finished(in, v->index == 3, g);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // Every child reports into positions of the results, and every child is one of the items.
    for (const auto& [child, positions] : g.pending_children) {
        for (uint32_t p : positions)
            if (p >= g.results.size())
                return std::unexpected(refusal(fmt::format("snapshot gather position {} lies outside its {} results", p, g.results.size())));
        const bool item = std::any_of(g.items.begin(), g.items.end(), [&](const Value& v) { return v.heap_id() == child; });
        if (!item) return std::unexpected(refusal(fmt::format("snapshot gather child {} is none of its items", child.value)));
    }
    return held(std::move(g));
}

DecodeResult<std::unique_ptr<PendingPayload>> read_external(SnapshotDecoder& in) {
    ExternalFuture f;
    auto seen = cbor::read_record(in, kExternalFields, [&](size_t k) -> DecodeResult<void> {
        switch (k) {
            case 0: return store(in.read_u32(), f.call_id);
            case 1: {
                auto v = cbor::read_variant(in, NameTable(kExternalStates));
                if (!v) return std::unexpected(v.error());
                f.state = static_cast<ExternalFuture::State>(v->index);
                if (v->index != 0) return read_finished(in, v->index == 2, f);
                auto s = cbor::read_record(in, kExternalPendingFields,
                                           [&](size_t) { return store(read_opt_claimed_awaiter(in), f.awaiter); });
                if (!s) return std::unexpected(s.error());
                return {};
            }
            case 2: {
                auto v = read_opt_value(in);
                if (!v) return std::unexpected(v.error());
                f.sleep_result = v->value_or(Value::absent());
                return {};
            }
            default: return store(in.read_bool(), f.is_sleep);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return held(std::move(f));
}

DecodeResult<void> read_wait_pending(SnapshotDecoder& in, WaitFuture& w) {
    std::vector<HeapId> pending;
    auto seen = cbor::read_record(in, kWaitPendingFields, [&](size_t f) -> DecodeResult<void> {
        switch (f) {
            case 0: return store(read_held_ids(in), w.inputs);
            case 1: return store(read_ids(in), pending);
            case 2: return store(read_ids(in), w.done);
            case 3: return store(in.read_bool(), w.failed_any);
            case 4: {
                auto r = cbor::read_unit_variant(in, NameTable(kReturnWhen));
                if (!r) return std::unexpected(r.error());
                w.return_when = static_cast<WaitFuture::ReturnWhen>(*r);
                return {};
            }
            case 5: return store(read_opt_claimed_awaiter(in), w.awaiter);
            case 6: return store(read_opt_heap_id(in), w.timer);
            case 7: return store(in.read_bool(), w.timed_out);
            case 8: return store(in.read_u8(), w.turns_given);
            default: return store(read_opt_u32(in), w.retry_owner);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // The pending ids are a set; each input is either finished or still pending.
    std::sort(pending.begin(), pending.end(), [](HeapId a, HeapId b) { return a.value < b.value; });
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    auto among_inputs = [&](HeapId id) {
        return std::any_of(w.inputs.begin(), w.inputs.end(), [&](const Value& v) { return v.heap_id() == id; });
    };
    for (HeapId id : pending)
        if (!among_inputs(id)) return read_refused(fmt::format("snapshot wait's pending id {} is none of its inputs", id.value));
    for (HeapId id : w.done) {
        if (!among_inputs(id)) return read_refused(fmt::format("snapshot wait's done id {} is none of its inputs", id.value));
        if (std::binary_search(pending.begin(), pending.end(), id, [](HeapId a, HeapId b) { return a.value < b.value; }))
            return read_refused(fmt::format("snapshot wait's input {} is both done and pending", id.value));
    }
    // Kept in the inputs' order, as the machine keeps them.
    for (const Value& v : w.inputs)
        if (std::binary_search(pending.begin(), pending.end(), v.heap_id(), [](HeapId a, HeapId b) { return a.value < b.value; }))
            w.pending.push_back(v.heap_id());
    return {};
}

DecodeResult<std::unique_ptr<PendingPayload>> read_wait(SnapshotDecoder& in) {
    WaitFuture w;
    auto seen = cbor::read_record(in, kWaitFields, [&](size_t) -> DecodeResult<void> {
        auto v = cbor::read_variant(in, NameTable(kWaitStates));
        if (!v) return std::unexpected(v.error());
        w.state = static_cast<WaitFuture::State>(v->index);
        if (v->index == 2) return cbor::expect_unit(*v);
        if (v->index == 1) return read_wait_pending(in, w);
        auto s = cbor::read_record(in, kUnawaitedFields, [&](size_t f) -> DecodeResult<void> {
            switch (f) {
                case 0: return store(read_value(in), w.fs);
                case 1: {
                    auto r = read_opt_value(in);
                    if (!r) return std::unexpected(r.error());
                    w.return_when_arg = r->value_or(Value::absent());
                    return {};
                }
                case 2: return store(read_opt_heap_id(in), w.timer);
                default: return store(in.read_bool(), w.timed_out);
            }
        });
        if (!s) return std::unexpected(s.error());
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    if (w.timer) claim(in, *w.timer, {HeapKind::ExternalFuture});
    return held(std::move(w));
}

bool awaitable_kind(HeapKind k) {
    return k == HeapKind::Coroutine || k == HeapKind::GatherFuture || k == HeapKind::ExternalFuture ||
           k == HeapKind::Task || k == HeapKind::WaitFuture;
}

std::optional<std::string> check_awaitables(std::span<const Value> values, uint64_t index, const StableHeap<HeapEntry>& slots,
                                            std::string_view what) {
    for (const Value& v : values) {
        const HeapEntry& target = *slots.slot_ptr(v.heap_id().index());
        if (!awaitable_kind(target.kind()))
            return fmt::format("snapshot heap entry {}: {} {} is of kind `{}`, which cannot be awaited", index, what,
                               v.heap_id().value, heap_kind_names()[static_cast<size_t>(target.kind())]);
    }
    return std::nullopt;
}

const std::optional<Awaiter>* awaiter_of(HeapEntry& e) {
    switch (e.kind()) {
        case HeapKind::GatherFuture: return &e.data<GatherFuture>().awaiter;
        case HeapKind::ExternalFuture: return &e.data<ExternalFuture>().awaiter;
        case HeapKind::WaitFuture: return &e.data<WaitFuture>().awaiter;
        default: return nullptr;
    }
}

}  // namespace

AwaiterForm awaiter_form(const Awaiter& a) {
    if (const auto* t = std::get_if<awaiter::Task>(&a)) return {AwaiterForm::Kind::Task, t->task, 0};
    if (const auto* g = std::get_if<awaiter::GatherSlot>(&a)) return {AwaiterForm::Kind::GatherSlot, g->gather.value, g->source.value};
    if (const auto* w = std::get_if<awaiter::WaitSlot>(&a)) return {AwaiterForm::Kind::WaitSlot, w->wait.value, w->source.value};
    return {AwaiterForm::Kind::UserTask, std::get<awaiter::UserTask>(a).task.value, 0};
}

Awaiter live_awaiter(const AwaiterForm& a) {
    const HeapId target(static_cast<uint32_t>(a.target));
    const HeapId source(static_cast<uint32_t>(a.source));
    switch (a.kind) {
        case AwaiterForm::Kind::Task: return awaiter::Task{static_cast<TaskId>(a.target)};
        case AwaiterForm::Kind::GatherSlot: return awaiter::GatherSlot{target, source};
        case AwaiterForm::Kind::WaitSlot: return awaiter::WaitSlot{target, source};
        case AwaiterForm::Kind::UserTask: break;
    }
    return awaiter::UserTask{target};
}

DecodeResult<Awaiter> read_claimed_awaiter(SnapshotDecoder& in) {
    auto a = read_awaiter(in);
    if (!a) return std::unexpected(a.error());
    if (a->kind != AwaiterForm::Kind::Task) {
        auto id = checked_heap_id(a->target);
        if (!id) return std::unexpected(id.error());
        if (auto s = checked_heap_id(a->source); !s) return std::unexpected(s.error());
        switch (a->kind) {
            case AwaiterForm::Kind::GatherSlot: claim(in, *id, {HeapKind::GatherFuture}); break;
            case AwaiterForm::Kind::WaitSlot: claim(in, *id, {HeapKind::WaitFuture}); break;
            default: claim(in, *id, {HeapKind::Task}); break;
        }
    }
    return live_awaiter(*a);
}

std::optional<PayloadWriteResult> write_future_payload(Encoder& out, HeapEntry& e) {
    switch (e.kind()) {
        case HeapKind::Task: return write_task(out, e.data<Task>());
        case HeapKind::GatherFuture: return write_gather(out, e.data<GatherFuture>());
        case HeapKind::ExternalFuture: return write_external(out, e.data<ExternalFuture>());
        case HeapKind::WaitFuture: return write_wait(out, e.data<WaitFuture>());
        default: return std::nullopt;
    }
}

std::optional<DecodeResult<std::unique_ptr<PendingPayload>>> read_future_payload(SnapshotDecoder& in, HeapKind kind) {
    switch (kind) {
        case HeapKind::Task: return read_task(in);
        case HeapKind::GatherFuture: return read_gather(in);
        case HeapKind::ExternalFuture: return read_external(in);
        case HeapKind::WaitFuture: return read_wait(in);
        default: return std::nullopt;
    }
}

std::optional<std::string> check_loaded_future_entry(HeapEntry& e, uint64_t index, const StableHeap<HeapEntry>& slots) {
    switch (e.kind()) {
        case HeapKind::GatherFuture: {
            const GatherFuture& g = e.data<GatherFuture>();
            if (g.state == GatherFuture::State::Awaited && !g.awaiter)
                return fmt::format("snapshot heap entry {}: an awaited gather has no awaiter", index);
            return check_awaitables(g.items, index, slots, "gather item");
        }
        case HeapKind::WaitFuture: return check_awaitables(e.data<WaitFuture>().inputs, index, slots, "wait input");
        case HeapKind::Task: {
            const Value driven[] = {Value::ref_unresolved(e.data<Task>().coroutine)};
            return check_awaitables(driven, index, slots, "task's awaitable");
        }
        default: return std::nullopt;
    }
}

DecodeResult<void> check_async_objects(Heap& heap, const std::set<uint32_t>& tasks, uint32_t next_task_id, uint32_t next_call_id) {
    auto task_awaiter = [&](const Awaiter& a, uint64_t index) -> DecodeResult<void> {
        const auto* t = std::get_if<awaiter::Task>(&a);
        if (t && !tasks.contains(t->task))
            return read_refused(fmt::format("snapshot heap entry {} is awaited by task {}, which does not exist", index, t->task));
        return {};
    };
    const auto& slots = heap.entries();
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        if (const auto* a = awaiter_of(e); a && *a)
            if (auto r = task_awaiter(**a, i); !r) return r;
        if (e.kind() == HeapKind::Task) {
            const Task& t = e.data<Task>();
            for (const Awaiter& a : t.awaiters)
                if (auto r = task_awaiter(a, i); !r) return r;
            if (t.task_id && *t.task_id >= next_task_id)
                return read_refused(fmt::format("snapshot task object {} names task {}, not below the next task id {}", i, *t.task_id, next_task_id));
        }
        if (e.kind() == HeapKind::ExternalFuture) {
            const ExternalFuture& f = e.data<ExternalFuture>();
            if (f.state == ExternalFuture::State::Pending && f.call_id >= next_call_id)
                return read_refused(fmt::format("snapshot host future {} waits on call {}, not below the next call id {}", i, f.call_id, next_call_id));
        }
    }
    return {};
}

}  // namespace orvik::snapshot
