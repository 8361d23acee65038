#include "orvik_proto/worker/interpreter_services.h"

#include <functional>

#include <fmt/format.h>

#include "orvik/parse/parse.h"
#include "orvik/snapshot/progress.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/snapshot/upgrade.h"
#include "orvik_proto/worker/suspension.h"
#include "orvik_cbor/records.h"
#include "orvik_platform/panic.h"

namespace orvik::proto::worker {

std::expected<void, std::string> parse_for_syntax(std::string_view source, std::string_view file_name,
                                                  uint64_t scan_threshold) {
    if (auto refused = check_source_limits(source, file_name, scan_threshold))
        return std::unexpected(refused->message.value_or(std::string()));
    return {};
}

TypeCheckResult type_check_feed(TypeCheckDatabase& slot, const TypeCheckFeed& feed) {
    std::vector<type_checking::ModuleStub> stubs;
    stubs.reserve(feed.module_stubs.size());
    for (const auto& [name, source] : feed.module_stubs) stubs.push_back(type_checking::ModuleStub{name, source});
    type_checking::TypeCheckRequest request;
    request.code = feed.code;
    request.script_name = feed.script_name;
    request.module_stubs = stubs;
    request.committed_imports = feed.import_prelude;
    if (!feed.repl_stub_source.empty())
        request.interactive_stubs = type_checking::InteractiveStubs{feed.repl_stub_source, "repl_type_stubs.pyi"};
    request.color = feed.color;
    request.format = static_cast<type_checking::DiagnosticFormat>(feed.format);
    type_checking::TypeCheckOutcome outcome = type_checking::type_check_source(request, *slot.db, slot.write_counter);
    if (std::holds_alternative<type_checking::CleanRun>(outcome)) return TypeCheckClean{};
    if (auto* failed = std::get_if<type_checking::FailedRun>(&outcome)) return TypeCheckFailed{std::move(failed->message)};
    std::string text;
    if (!type_checking::render_diagnostics(std::get<type_checking::TypeCheckReport>(outcome), text))
        platform::panic("a Display implementation returned an error unexpectedly");
    return TypeCheckRendered{std::move(text)};
}

namespace {

snapshot::SessionDumpForm dump_form(const SnapshotContext& context, snapshot::SessionStateKind state) {
    snapshot::SessionDumpForm form;
    form.script_name = context.script_name;
    form.type_check = context.type_check;
    form.module_stubs.reserve(context.module_stubs.size());
    for (const auto& [module, source] : context.module_stubs) form.module_stubs.push_back({module, source});
    form.state = state;
    return form;
}

// The dump whose state the writer puts; its failure (a state with no form) is the dump's.
std::expected<std::vector<uint8_t>, std::string> write_dump(
    const SnapshotContext& context, snapshot::SessionStateKind state,
    const std::function<std::expected<void, std::string>(cbor::Encoder&)>& write_state) {
    std::expected<void, std::string> written;
    std::vector<uint8_t> bytes = snapshot::write_session_dump(
        dump_form(context, state), [&](cbor::Encoder& out) { written = write_state(out); });
    if (!written) return std::unexpected(std::move(written.error()));
    return bytes;
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> dump_snapshot(Repl& repl, const SnapshotContext& context) {
    return write_dump(context, snapshot::SessionStateKind::Idle,
                      [&](cbor::Encoder& out) { return snapshot::write_idle_session(out, repl); });
}

std::expected<std::vector<uint8_t>, std::string> dump_snapshot(RunOutcome& run, const SnapshotContext& context) {
    SuspendedRun& held = *run.held;
    return write_dump(context, snapshot::SessionStateKind::Suspended, [&](cbor::Encoder& out) {
        return snapshot::write_repl_progress(out, held.progress, *held.run, held.program);
    });
}

std::expected<LoadedSnapshot, std::string> load_snapshot(std::span<const uint8_t> bytes) {
    LoadedSnapshot loaded;
    std::optional<snapshot::LoadedProgress> progress;
    auto dump = snapshot::read_session_dump(bytes, [&](snapshot::SnapshotDecoder& in, snapshot::SessionStateKind kind)
                                                       -> cbor::DecodeResult<void> {
        switch (kind) {
            case snapshot::SessionStateKind::Idle: {
                auto state = snapshot::load_idle_session(in);
                if (!state) return std::unexpected(state.error());
                loaded.repl.emplace(std::move(*state));
                return {};
            }
            case snapshot::SessionStateKind::Suspended: {
                auto read = snapshot::load_repl_progress(in);
                if (!read) return std::unexpected(read.error());
                progress.emplace(std::move(*read));
                return {};
            }
            case snapshot::SessionStateKind::Running: loaded.one_shot = true; return snapshot::read_run_progress(in);
        }
        ORVIK_UNREACHABLE("three session states");
    });
    if (!dump) return std::unexpected(dump.error().text());
    loaded.version = dump->version;
    loaded.context.script_name = std::move(dump->script_name);
    loaded.context.type_check = std::move(dump->type_check);
    for (auto& stub : dump->module_stubs)
        loaded.context.module_stubs.emplace_back(std::move(stub.module), std::move(stub.source));
    if (progress) {
        if (progress->session) {
            loaded.repl.emplace(std::move(*progress->session));
            loaded.completed.emplace(std::move(std::get<progress::Complete>(progress->progress).result));
        } else {
            loaded.run = make_run_outcome(std::move(progress->feed->run), std::move(progress->progress),
                                          std::move(progress->feed->program));
        }
    }
    // An older format's heap and interns are brought up to date before anything runs over them.
    if (loaded.repl) snapshot::upgrade_legacy_snapshot(loaded.version, loaded.repl->heap, loaded.repl->interns);
    if (loaded.run) {
        Repl& state = loaded.run.held->run->state;
        snapshot::upgrade_legacy_snapshot(loaded.version, state.heap, state.interns);
    }
    return loaded;
}

}  // namespace orvik::proto::worker
