#include "orvik_proto/worker/interpreter_services.h"

#include <fmt/format.h>

#include "orvik/parse/parse.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/session_dump.h"

namespace orvik::proto::worker {

namespace {

}  // namespace

std::expected<void, std::string> parse_for_syntax(std::string_view source, std::string_view file_name,
                                                  uint64_t scan_threshold) {
    if (auto refused = check_source_limits(source, file_name, scan_threshold))
        return std::unexpected(refused->message.value_or(std::string()));
    return {};
}

std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const Repl&, std::string_view) {
    return std::unexpected(std::string("snapshots are not written by this build yet"));
}

std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const RunOutcome&,
                                                               std::string_view) {
    return std::unexpected(std::string("snapshots are not written by this build yet"));
}

std::expected<void, std::string> load_snapshot(std::span<const uint8_t> bytes) {
    // The envelope and the top-level record are read whole; the state's payload is checked as
    // well-formed CBOR only, since its forms are not restored by this build yet.
    auto dump = snapshot::read_session_dump(bytes, [](snapshot::SnapshotDecoder& in, snapshot::SessionStateKind) {
        return in.skip();
    });
    if (!dump) return std::unexpected(dump.error().text());
    return std::unexpected(fmt::format("the session state `{}` is not restored by this build yet",
                                       snapshot::kSessionStates[static_cast<size_t>(dump->state)]));
}

}  // namespace orvik::proto::worker
