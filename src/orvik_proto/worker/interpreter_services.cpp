#include "orvik_proto/worker/interpreter_services.h"

#include <fmt/format.h>

#include "orvik/parse/parse.h"
#include "orvik/snapshot/heap.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik_cbor/records.h"
#include "orvik_platform/panic.h"

namespace orvik::proto::worker {

namespace {

}  // namespace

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

std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const Repl&, std::string_view) {
    return std::unexpected(std::string("snapshots are not written by this build yet"));
}

std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const RunOutcome&,
                                                               std::string_view) {
    return std::unexpected(std::string("snapshots are not written by this build yet"));
}

std::expected<void, std::string> load_snapshot(std::span<const uint8_t> bytes) {
    // The envelope and the top-level record are read whole. Of an idle session's record the heap
    // is read and checked (every refusal of a loaded heap is the load's); the rest of the state
    // is checked as well-formed CBOR only, since its forms are not restored by this build yet.
    auto dump = snapshot::read_session_dump(bytes, [](snapshot::SnapshotDecoder& in, snapshot::SessionStateKind kind) {
        if (kind != snapshot::SessionStateKind::Idle) return in.skip();
        static constexpr cbor::Field kIdleFields[] = {{"heap", cbor::Presence::MayBeMissing}};
        auto seen = cbor::read_record(in, kIdleFields, [&](size_t) -> cbor::DecodeResult<void> {
            auto heap = snapshot::read_heap(in);
            if (!heap) return std::unexpected(heap.error());
            return {};
        });
        if (!seen) return cbor::DecodeResult<void>(std::unexpected(seen.error()));
        return cbor::DecodeResult<void>();
    });
    if (!dump) return std::unexpected(dump.error().text());
    return std::unexpected(fmt::format("the session state `{}` is not restored by this build yet",
                                       snapshot::kSessionStates[static_cast<size_t>(dump->state)]));
}

}  // namespace orvik::proto::worker
