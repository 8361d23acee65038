#include "orvik/snapshot/progress.h"

#include <fmt/format.h>

#include "orvik/snapshot/graph.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/os_call.h"
#include "orvik/snapshot/primitives.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr std::array<std::string_view, 5> kProgressKinds{"FunctionCall", "OsCall", "ResolveFutures", "NameLookup",
                                                         "Complete"};
constexpr std::array<std::string_view, 2> kScopeKinds{"Namespace", "Attr"};
constexpr cbor::Field kPositionFields[] = {{"filename"}, {"start"}, {"end"}};
constexpr cbor::Field kNamespaceScopeFields[] = {{"namespace_slot"}, {"is_global"}};
constexpr cbor::Field kAttrScopeFields[] = {{"object_id"}, {"class_name"}, {"type_object"}};
constexpr cbor::Field kReplCallFields[] = {{"function_name"}, {"args"},          {"call_id"},
                                           {"object_id", kOpt}, {"allow_eager_await"}, {"is_async", kOpt},
                                           {"position"},      {"snapshot"}};
constexpr cbor::Field kRunCallFields[] = {{"function_name"}, {"args"}, {"call_id"}, {"object_id", kOpt},
                                          {"allow_eager_await"}, {"position"}, {"snapshot"}};
constexpr cbor::Field kOsCallFields[] = {{"function_call"}, {"call_id"}, {"allow_eager_await"}, {"position"},
                                         {"snapshot"}};
constexpr cbor::Field kReplFuturesFields[] = {{"repl"}, {"executor"}, {"vm_state"}, {"pending_call_ids"}, {"position"}};
constexpr cbor::Field kRunFuturesFields[] = {{"executor"}, {"vm_state"}, {"heap"}, {"pending_call_ids"}, {"position"}};
constexpr cbor::Field kLookupFields[] = {{"name"}, {"position"}, {"scope"}, {"snapshot"}};
constexpr cbor::Field kCompleteFields[] = {{"repl"}, {"value"}};
constexpr cbor::Field kOneShotFields[] = {{"executor"}, {"vm_state"}, {"heap"}};

void write_position(Encoder& out, const PositionRecord& p) {
    out.write_map_header(3);
    write_key_text(out, "filename", p.filename);
    write_key_u64(out, "start", p.start);
    write_key_u64(out, "end", p.end);
}

DecodeResult<PositionRecord> read_position(Decoder& in) {
    PositionRecord p;
    auto seen = cbor::read_record(in, kPositionFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) {
            auto t = in.read_text();
            if (!t) return std::unexpected(t.error());
            p.filename = std::string(*t);
            return {};
        }
        return store(in.read_u32(), f == 1 ? p.start : p.end);
    });
    if (!seen) return std::unexpected(seen.error());
    return p;
}

void write_scope(Encoder& out, const LookupScope& scope) {
    out.write_map_header(1);
    if (const auto* ns = std::get_if<lookup_scope::Namespace>(&scope)) {
        out.write_text(kScopeKinds[0]);
        out.write_map_header(2);
        write_key_u64(out, "namespace_slot", ns->namespace_slot);
        write_key_bool(out, "is_global", ns->is_global);
        return;
    }
    const auto& attr = std::get<lookup_scope::Attr>(scope);
    out.write_text(kScopeKinds[1]);
    out.write_map_header(3);
    write_key_id16(out, "object_id", attr.object_id);
    write_key_text(out, "class_name", attr.class_name);
    write_key_bool(out, "type_object", attr.type_object);
}

DecodeResult<LookupScope> read_scope(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kScopeKinds));
    if (!v) return std::unexpected(v.error());
    if (v->index == 0) {
        lookup_scope::Namespace ns;
        auto seen = cbor::read_record(in, kNamespaceScopeFields, [&](size_t f) -> DecodeResult<void> {
            if (f == 0) return store(in.read_u16(), ns.namespace_slot);
            return store(in.read_bool(), ns.is_global);
        });
        if (!seen) return std::unexpected(seen.error());
        return ns;
    }
    lookup_scope::Attr attr;
    auto seen = cbor::read_record(in, kAttrScopeFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 0) return store(read_id16(in), attr.object_id);
        if (f == 1) {
            auto t = in.read_text();
            if (!t) return std::unexpected(t.error());
            attr.class_name = std::string(*t);
            return {};
        }
        return store(in.read_bool(), attr.type_object);
    });
    if (!seen) return std::unexpected(seen.error());
    return attr;
}

// A progress read by its fields: the stop, and the records of the run it holds.
struct ReadStop {
    RunProgress progress;
    ReplSnapshotForm snapshot;
    bool suspended = true;
};

DecodeResult<ReadStop> read_repl_stop(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kProgressKinds));
    if (!v) return std::unexpected(v.error());
    ReadStop r;
    auto snapshot = [&]() { return store(read_repl_snapshot(in), r.snapshot); };
    DecodeResult<cbor::Seen> seen = cbor::Seen{};
    switch (v->index) {
        case 0: {
            progress::FunctionCall c;
            seen = cbor::read_record(in, kReplCallFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(cbor::read_owned_text(in), c.function_name);
                    case 1: return store(read_call_args(in), c.args);
                    case 2: return store(in.read_u32(), c.call_id);
                    case 3: return store(read_opt_id16(in), c.object_id);
                    case 4: return store(in.read_bool(), c.allow_eager_await);
                    case 5: return store(in.read_bool(), c.is_async);
                    case 6: return store(read_position(in), c.position);
                    default: return snapshot();
                }
            });
            r.progress = std::move(c);
            break;
        }
        case 1: {
            std::optional<types::OsFunction> call;
            progress::OsCall o;
            seen = cbor::read_record(in, kOsCallFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: {
                        auto c = read_os_call(in);
                        if (!c) return std::unexpected(c.error());
                        call.emplace(std::move(*c));
                        return {};
                    }
                    case 1: return store(in.read_u32(), o.call_id);
                    case 2: return store(in.read_bool(), o.allow_eager_await);
                    case 3: return store(read_position(in), o.position);
                    default: return snapshot();
                }
            });
            if (call) o.call = std::move(*call);
            r.progress = std::move(o);
            break;
        }
        case 2: {
            progress::ResolveFutures w;
            seen = cbor::read_record(in, kReplFuturesFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(read_repl_session(in), r.snapshot.repl);
                    case 1: return store(read_executor(in), r.snapshot.executor);
                    case 2: return store(read_vm_state(in), r.snapshot.vm_state);
                    case 3: return store(read_u32_vec(in), w.pending_call_ids);
                    default: return store(read_position(in), w.position);
                }
            });
            r.progress = std::move(w);
            break;
        }
        case 3: {
            progress::NameLookup l;
            seen = cbor::read_record(in, kLookupFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(cbor::read_owned_text(in), l.name);
                    case 1: return store(read_position(in), l.position);
                    case 2: return store(read_scope(in), l.scope);
                    default: return snapshot();
                }
            });
            r.progress = std::move(l);
            break;
        }
        default: {
            progress::Complete done;
            r.suspended = false;
            seen = cbor::read_record(in, kCompleteFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(read_repl_session(in), r.snapshot.repl);
                return store(read_rooted_graph(in), done.result);
            });
            r.progress = std::move(done);
            break;
        }
    }
    if (!seen) return std::unexpected(seen.error());
    return r;
}

template <class T>
DecodeResult<void> discard(DecodeResult<T> r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// The one-shot snapshot's three records, read for their form.
DecodeResult<void> read_one_shot_fields(SnapshotDecoder& in, size_t field) {
    if (field == 0) return discard(read_executor(in));
    if (field == 1) return discard(read_vm_state(in));
    return discard(read_heap(in));
}

}  // namespace

std::expected<void, std::string> write_repl_progress(Encoder& out, const RunProgress& progress, LiveRun& run,
                                                     const FeedProgram& program) {
    if (std::holds_alternative<progress::Complete>(progress))
        return std::unexpected(std::string("a completed feed is written with its session"));
    out.write_map_header(1);
    out.write_text(kProgressKinds[progress.index() - 1]);
    if (const auto* c = std::get_if<progress::FunctionCall>(&progress)) {
        out.write_map_header(8);
        write_key_text(out, "function_name", c->function_name);
        write_key(out, "args");
        write_call_args(out, c->args);
        write_key_u64(out, "call_id", c->call_id);
        write_key(out, "object_id");
        if (c->object_id)
            out.write_bytes(std::span<const uint8_t>(*c->object_id));
        else
            out.write_null();
        write_key_bool(out, "allow_eager_await", c->allow_eager_await);
        write_key_bool(out, "is_async", c->is_async);
        write_key(out, "position");
        write_position(out, c->position);
        write_key(out, "snapshot");
        return write_suspended_feed(out, run, program);
    }
    if (const auto* o = std::get_if<progress::OsCall>(&progress)) {
        out.write_map_header(5);
        write_key(out, "function_call");
        write_os_call(out, o->call);
        write_key_u64(out, "call_id", o->call_id);
        write_key_bool(out, "allow_eager_await", o->allow_eager_await);
        write_key(out, "position");
        write_position(out, o->position);
        write_key(out, "snapshot");
        return write_suspended_feed(out, run, program);
    }
    if (const auto* w = std::get_if<progress::ResolveFutures>(&progress)) {
        out.write_map_header(5);
        if (auto r = write_feed_entries(out, run, program); !r) return r;
        write_key(out, "pending_call_ids");
        out.write_array_header(w->pending_call_ids.size());
        for (uint32_t id : w->pending_call_ids) out.write_u64(id);
        write_key(out, "position");
        write_position(out, w->position);
        return {};
    }
    const auto& l = std::get<progress::NameLookup>(progress);
    out.write_map_header(4);
    write_key_text(out, "name", l.name);
    write_key(out, "position");
    write_position(out, l.position);
    write_key(out, "scope");
    write_scope(out, l.scope);
    write_key(out, "snapshot");
    return write_suspended_feed(out, run, program);
}

std::expected<void, std::string> write_completed_feed(Encoder& out, RunState& state, const types::GraphValue& value) {
    out.write_map_header(1);
    out.write_text(kProgressKinds[4]);
    out.write_map_header(2);
    write_key(out, "repl");
    if (auto r = write_idle_session(out, state); !r) return r;
    write_key(out, "value");
    write_rooted_graph(out, value);
    return {};
}

DecodeResult<LoadedProgress> load_repl_progress(SnapshotDecoder& in) {
    auto stop = read_repl_stop(in);
    if (!stop) return std::unexpected(stop.error());
    LoadedProgress out{std::move(stop->progress), std::nullopt, std::nullopt};
    if (!stop->suspended) {
        auto state = restore_idle_session(in, std::move(stop->snapshot.repl));
        if (!state) return std::unexpected(state.error());
        out.session.emplace(std::move(*state));
        return out;
    }
    auto feed = restore_suspended_feed(in, std::move(stop->snapshot));
    if (!feed) return std::unexpected(feed.error());
    // The effects the call alone decides were not written.
    if (const auto* o = std::get_if<progress::OsCall>(&out.progress)) settle_effect_for_call(feed->run->pending_effect, o->call);
    // The stop's own call is in use: the counter must be above it, as above every pending call.
    const uint32_t next_call = feed->run->vm->next_call_id;
    std::vector<uint32_t> in_use;
    if (const auto* c = std::get_if<progress::FunctionCall>(&out.progress)) in_use.push_back(c->call_id);
    if (const auto* o = std::get_if<progress::OsCall>(&out.progress)) in_use.push_back(o->call_id);
    if (const auto* w = std::get_if<progress::ResolveFutures>(&out.progress)) in_use = w->pending_call_ids;
    for (uint32_t id : in_use)
        if (id >= next_call)
            return std::unexpected(cbor::error_message(
                fmt::format("snapshot call id {} is not below the next call id {}", id, next_call)));
    // A name lookup's answer is stored into the slot it names: a global, or a local of the frame
    // that stopped.
    if (const auto* l = std::get_if<progress::NameLookup>(&out.progress))
        if (const auto* ns = std::get_if<lookup_scope::Namespace>(&l->scope)) {
            const VM& vm = *feed->run->vm;
            const size_t slots = ns->is_global ? vm.globals.size() : vm.frame.idle ? 0 : vm.frame.locals_count;
            if (ns->namespace_slot >= slots)
                return std::unexpected(cbor::error_message(fmt::format(
                    "snapshot name lookup stores into {} slot {} of {}", ns->is_global ? "global" : "local",
                    ns->namespace_slot, slots)));
        }
    out.feed.emplace(std::move(*feed));
    return out;
}

DecodeResult<void> read_run_progress(SnapshotDecoder& in) {
    auto v = cbor::read_variant(in, NameTable(kProgressKinds));
    if (!v) return std::unexpected(v.error());
    auto one_shot = [&]() -> DecodeResult<void> {
        auto seen = cbor::read_record(in, kOneShotFields, [&](size_t f) { return read_one_shot_fields(in, f); });
        if (!seen) return std::unexpected(seen.error());
        return {};
    };
    DecodeResult<cbor::Seen> seen = cbor::Seen{};
    switch (v->index) {
        case 0:
            seen = cbor::read_record(in, kRunCallFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return discard(cbor::read_owned_text(in));
                    case 1: return discard(read_call_args(in));
                    case 2: return discard(in.read_u32());
                    case 3: return discard(read_opt_id16(in));
                    case 4: return discard(in.read_bool());
                    case 5: return discard(read_position(in));
                    default: return one_shot();
                }
            });
            break;
        case 1:
            seen = cbor::read_record(in, kOsCallFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return discard(read_os_call(in));
                    case 1: return discard(in.read_u32());
                    case 2: return discard(in.read_bool());
                    case 3: return discard(read_position(in));
                    default: return one_shot();
                }
            });
            break;
        case 2:
            seen = cbor::read_record(in, kRunFuturesFields, [&](size_t f) -> DecodeResult<void> {
                if (f < 3) return read_one_shot_fields(in, f);
                if (f == 3) return discard(read_u32_vec(in));
                return discard(read_position(in));
            });
            break;
        case 3:
            seen = cbor::read_record(in, kLookupFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return discard(cbor::read_owned_text(in));
                    case 1: return discard(read_position(in));
                    case 2: return discard(read_scope(in));
                    default: return one_shot();
                }
            });
            break;
        default: return discard(read_rooted_graph(in));
    }
    if (!seen) return std::unexpected(seen.error());
    return {};
}

}  // namespace orvik::snapshot
