#include "orvik/snapshot/session.h"

#include <fmt/format.h>

#include "orvik/bytecode/function_record.h"
#include "orvik/intern/snapshot.h"
#include "orvik/snapshot/code.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/os_policy.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr std::array<std::string_view, 2> kAnnotations{"Off", "MaxBytes"};
constexpr cbor::Field kOptionsFields[] = {{"assert_message_annotations"}, {"source_scan_threshold"}};
constexpr cbor::Field kNamesFields[] = {{"slots"}};
constexpr cbor::Field kTablesFields[] = {{"global_names"}, {"interns"}};
constexpr cbor::Field kExecutorFields[] = {{"tables"}, {"program"}, {"heap_capacity"}};
// `legacy_binary_writes` is declared before `script_name` and `cwd`, so those two are reported
// missing after it is settled, as the record's order has them.
constexpr cbor::Field kProgramFields[] = {{"module_code"}, {"code"},    {"input_slots"},
                                          {"assert_repr_max_bytes"}, {"options"}, {"os_policy"},
                                          {"legacy_binary_writes", kOpt}, {"script_name"}, {"cwd"}};
constexpr cbor::Field kRandomFields[] = {{"module"}, {"derived", kOpt}};
constexpr cbor::Field kGeneratorFields[] = {{"rng", kOpt}, {"gauss_next", kOpt}};
constexpr cbor::Field kVmFields[] = {{"stack"},  {"globals"},           {"frames"},
                                     {"exception_stack"}, {"instruction_ip"}, {"scheduler"},
                                     {"pending_effect", kOpt}, {"pending_lookup_effect", kOpt}, {"cwd"},
                                     {"random"}, {"modules", kOpt}};
constexpr cbor::Field kReplFields[] = {{"script_name"}, {"next_input_id"}, {"global_names"}, {"interns"},
                                       {"sources"},     {"options"},       {"os_policy"},
                                       {"legacy_binary_writes", kOpt},    {"cwd"},
                                       {"random"},      {"modules", kOpt}, {"future_annotations", kOpt},
                                       {"heap"},        {"globals"}};
constexpr cbor::Field kReplSnapshotFields[] = {{"repl"}, {"executor"}, {"vm_state"}};

DecodeResult<RcStr> read_rc_text(Decoder& in) {
    auto t = in.read_text();
    if (!t) return std::unexpected(t.error());
    return RcStr(*t);
}

DecodeResult<std::shared_ptr<const types::SandboxPolicy>> read_shared_policy(Decoder& in) {
    auto p = read_os_policy(in);
    if (!p) return std::unexpected(p.error());
    return std::make_shared<const types::SandboxPolicy>(std::move(*p));
}

void write_rng(Encoder& out, const std::optional<RngStateForm>& rng) {
    if (!rng) {
        out.write_null();
        return;
    }
    out.write_map_header(2);
    write_key(out, "state");
    out.write_array_header(rng->state.size());
    for (uint32_t w : rng->state) out.write_u64(w);
    write_key_u64(out, "index", rng->index);
}

}  // namespace

// ---- options and names -----------------------------------------------------------------------

void write_run_options(Encoder& out, const RunOptions& options) {
    out.write_map_header(2);
    write_key(out, "assert_message_annotations");
    const uint32_t max = options.assert_message_annotations.max_bytes;
    if (max == 0) {
        out.write_text(kAnnotations[0]);
    } else {
        out.write_map_header(1);
        write_key_u64(out, kAnnotations[1], max);
    }
    write_key_u64(out, "source_scan_threshold", options.source_scan_threshold);
}

DecodeResult<RunOptions> read_run_options(Decoder& in) {
    RunOptions options;
    auto seen = cbor::read_record(in, kOptionsFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 1) return store(in.read_u64(), options.source_scan_threshold);
        auto v = cbor::read_variant(in, NameTable(kAnnotations));
        if (!v) return std::unexpected(v.error());
        if (v->index == 0) {
            options.assert_message_annotations.max_bytes = 0;
            return cbor::expect_unit(*v);
        }
        auto n = in.read_u32();
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return std::unexpected(cbor::invalid_value(cbor::unsigned_words(0), "a nonzero u32"));
        options.assert_message_annotations.max_bytes = *n;
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    return options;
}

void write_global_names(Encoder& out, const NameMap& names) {
    out.write_map_header(1);
    write_key(out, "slots");
    out.write_array_header(names.size());
    for (StringId id : names.names()) out.write_u64(id.value);
}

DecodeResult<NameMap> read_global_names(SnapshotDecoder& in) {
    std::vector<uint32_t> slots;
    auto seen = cbor::read_record(in, kNamesFields, [&](size_t) { return store(read_u32_vec(in), slots); });
    if (!seen) return std::unexpected(seen.error());
    if (slots.size() > NameMap::kMaxNames)
        return std::unexpected(cbor::error_message(
            fmt::format("snapshot has {} global names; at most {} fit the slot numbers", slots.size(), NameMap::kMaxNames)));
    NameMap names;
    const CodeRange nowhere{};
    for (uint32_t id : slots) {
        in.ids.note_string(id);
        const StringId name(id);
        // A name given twice keeps its first slot for lookups; the later slot still holds it.
        auto added = names.slot_of(name) ? names.append_unindexed(name, nowhere) : names.slot_for(name, nowhere);
        if (!added) return std::unexpected(cbor::error_message("snapshot global names exceed the slot numbers"));
    }
    return names;
}

void write_session_interns(Encoder& out, const Interns& interns) {
    write_interns(out, interns, [](Encoder& e, const std::shared_ptr<FunctionRecord>& f) { write_function_record(e, *f); });
}

DecodeResult<Interns> read_session_interns(SnapshotDecoder& in) {
    return read_interns(in, [&](Decoder&) { return read_function_record(in); });
}

// ---- the program and its executor ------------------------------------------------------------

void write_program(Encoder& out, const ProgramForm& p) {
    out.write_map_header(9);
    write_key(out, "module_code");
    write_code(out, *p.module_code);
    write_key_text(out, "code", p.code.view());
    write_key(out, "input_slots");
    out.write_array_header(p.input_slots.size());
    for (uint16_t s : p.input_slots) out.write_u64(s);
    write_key_u64(out, "assert_repr_max_bytes", p.assert_repr_max_bytes);
    write_key(out, "options");
    write_run_options(out, p.options);
    write_key(out, "os_policy");
    write_os_policy(out, *p.os_policy);
    write_key_bool(out, "legacy_binary_writes", p.legacy_binary_writes);
    write_key_text(out, "script_name", p.script_name.view());
    write_key_text(out, "cwd", p.cwd.view());
}

DecodeResult<ProgramForm> read_program(SnapshotDecoder& in) {
    ProgramForm p;
    auto seen = cbor::read_record(in, kProgramFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: {
                auto code = read_code(in);
                if (!code) return std::unexpected(code.error());
                p.module_code = std::make_shared<const Code>(std::move(*code));
                return {};
            }
            case 1: return store(read_rc_text(in), p.code);
            case 2: return store(read_u16_vec(in), p.input_slots);
            case 3: return store(in.read_u32(), p.assert_repr_max_bytes);
            case 4: return store(read_run_options(in), p.options);
            case 5: return store(read_shared_policy(in), p.os_policy);
            case 6: return store(in.read_bool(), p.legacy_binary_writes);
            case 7: return store(read_rc_text(in), p.script_name);
            default: return store(read_rc_text(in), p.cwd);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return p;
}

void write_executor(Encoder& out, const NameMap& names, const Interns& interns, const ProgramForm& program,
                    uint64_t heap_capacity) {
    out.write_map_header(3);
    write_key(out, "tables");
    out.write_map_header(2);
    write_key(out, "global_names");
    write_global_names(out, names);
    write_session_interns(out, interns);
    write_key(out, "program");
    write_program(out, program);
    write_key_u64(out, "heap_capacity", heap_capacity);
}

DecodeResult<ExecutorForm> read_executor(SnapshotDecoder& in) {
    ExecutorForm e;
    auto seen = cbor::read_record(in, kExecutorFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 1) return store(read_program(in), e.program);
        if (field == 2) return store(in.read_u64(), e.heap_capacity);
        auto tables = cbor::read_record(in, kTablesFields, [&](size_t f) -> DecodeResult<void> {
            if (f == 0) return store(read_global_names(in), e.global_names);
            return store(read_session_interns(in), e.interns);
        });
        if (!tables) return std::unexpected(tables.error());
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    return e;
}

// ---- random generators -----------------------------------------------------------------------

void write_random_state(Encoder& out, const RandomStateForm& r) {
    out.write_map_header(2);
    write_key(out, "module");
    out.write_map_header(2);
    write_key(out, "rng");
    write_rng(out, r.module_rng);
    write_key(out, "gauss_next");
    if (r.gauss_next)
        out.write_f64(*r.gauss_next);
    else
        out.write_null();
    write_key(out, "derived");
    write_rng(out, r.derived);
}

DecodeResult<RandomStateForm> read_random_state(Decoder& in) {
    RandomStateForm r;
    auto seen = cbor::read_record(in, kRandomFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 1) return store(read_rng_state(in), r.derived);
        auto gen = cbor::read_record(in, kGeneratorFields, [&](size_t f) -> DecodeResult<void> {
            if (f == 0) return store(read_rng_state(in), r.module_rng);
            return store(cbor::read_optional(in, [&] { return in.read_f64(); }), r.gauss_next);
        });
        if (!gen) return std::unexpected(gen.error());
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    return r;
}

// ---- the machine -----------------------------------------------------------------------------

std::expected<void, std::string> write_vm_state(Encoder& out, const VmStateForm& vm) {
    out.write_map_header(11);
    write_key(out, "stack");
    out.write_array_header(vm.stack.size());
    for (const Value& v : vm.stack) write_value(out, v);
    write_key(out, "globals");
    out.write_array_header(vm.globals.size());
    for (const Value& v : vm.globals) write_value(out, v);
    write_key(out, "frames");
    write_frames(out, vm.frames, FrameKeys::Letters);
    write_key(out, "exception_stack");
    out.write_array_header(vm.exception_stack.size());
    for (const CaughtExceptionForm& e : vm.exception_stack)
        if (auto r = write_caught_exception(out, e); !r) return r;
    write_key_u64(out, "instruction_ip", vm.instruction_ip);
    write_key(out, "scheduler");
    if (auto r = write_scheduler(out, vm.scheduler); !r) return r;
    write_key(out, "pending_effect");
    if (auto r = write_pending_effect(out, vm.pending_effect, vm.cwd); !r) return r;
    write_key(out, "pending_lookup_effect");
    write_lookup_effect(out, vm.pending_lookup_effect);
    write_key_text(out, "cwd", vm.cwd);
    write_key(out, "random");
    write_random_state(out, vm.random);
    write_key(out, "modules");
    write_module_states(out, vm.modules);
    return {};
}

DecodeResult<VmStateForm> read_vm_state(SnapshotDecoder& in) {
    VmStateForm vm;
    auto seen = cbor::read_record(in, kVmFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(read_value_vec(in), vm.stack);
            case 1: return store(read_value_vec(in), vm.globals);
            case 2: return store(read_frames(in, FrameKeys::Letters), vm.frames);
            case 3:
                return cbor::read_sequence(in, vm.exception_stack, [&] { return read_caught_exception(in); });
            case 4: return store(in.read_u64(), vm.instruction_ip);
            case 5: return store(read_scheduler(in), vm.scheduler);
            case 6: return store(read_pending_effect(in), vm.pending_effect);
            case 7: return store(read_lookup_effect(in), vm.pending_lookup_effect);
            case 8: {
                auto t = in.read_text();
                if (!t) return std::unexpected(t.error());
                vm.cwd = std::string(*t);
                return {};
            }
            case 9: return store(read_random_state(in), vm.random);
            default: return store(read_module_states(in), vm.modules);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return vm;
}

// ---- the interactive session -----------------------------------------------------------------

std::expected<void, std::string> write_repl_session(Encoder& out, const ReplSessionWriter& w) {
    RunState& s = w.state;
    out.write_map_header(14);
    write_key_text(out, "script_name", s.script_name.view());
    write_key_u64(out, "next_input_id", s.next_input_id);
    write_key(out, "global_names");
    write_global_names(out, s.global_names);
    write_session_interns(out, s.interns);
    write_key(out, "sources");
    out.write_map_header(s.sources.size());
    for (const auto& [name, text] : s.sources) {
        out.write_text(name);
        out.write_text(text.view());
    }
    write_key(out, "options");
    write_run_options(out, s.options);
    write_key(out, "os_policy");
    write_os_policy(out, *s.os_policy);
    write_key_bool(out, "legacy_binary_writes", s.legacy_binary_writes);
    write_key_text(out, "cwd", s.cwd.view());
    write_key(out, "random");
    write_random_state(out, w.random);
    write_key(out, "modules");
    write_module_states(out, w.modules);
    write_key_bool(out, "future_annotations", s.options.future_annotations);
    write_key(out, "heap");
    if (auto r = write_heap(out, s.heap, &s.interns); !r) return r;
    write_key(out, "globals");
    out.write_array_header(s.globals.size());
    for (const Value& v : s.globals) write_value(out, v);
    return {};
}

DecodeResult<ReplSessionForm> read_repl_session(SnapshotDecoder& in) {
    ReplSessionForm r;
    auto seen = cbor::read_record(in, kReplFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(read_rc_text(in), r.script_name);
            case 1: return store(in.read_u64(), r.next_input_id);
            case 2: return store(read_global_names(in), r.global_names);
            case 3: return store(read_session_interns(in), r.interns);
            case 4:
                return cbor::for_each_entry(in, [&]() -> DecodeResult<void> {
                    auto name = in.read_text();
                    if (!name) return std::unexpected(name.error());
                    std::string key(*name);
                    auto text = read_rc_text(in);
                    if (!text) return std::unexpected(text.error());
                    r.sources.insert_or_assign(std::move(key), std::move(*text));
                    return {};
                });
            case 5: return store(read_run_options(in), r.options);
            case 6: return store(read_shared_policy(in), r.os_policy);
            case 7: return store(in.read_bool(), r.legacy_binary_writes);
            case 8: return store(read_rc_text(in), r.cwd);
            case 9: return store(read_random_state(in), r.random);
            case 10: return store(read_module_states(in), r.modules);
            case 11: return store(in.read_bool(), r.future_annotations);
            case 12: {
                auto heap = read_heap(in);
                if (!heap) return std::unexpected(heap.error());
                r.heap = std::make_unique<Heap>(std::move(*heap));
                return {};
            }
            default: return store(read_value_vec(in), r.globals);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    r.options.future_annotations = r.future_annotations;
    return r;
}

DecodeResult<ReplSnapshotForm> read_repl_snapshot(SnapshotDecoder& in) {
    ReplSnapshotForm s;
    auto seen = cbor::read_record(in, kReplSnapshotFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(read_repl_session(in), s.repl);
        if (field == 1) return store(read_executor(in), s.executor);
        return store(read_vm_state(in), s.vm_state);
    });
    if (!seen) return std::unexpected(seen.error());
    return s;
}

}  // namespace orvik::snapshot
