#include "orvik_proto/worker/interpreter_services.h"

#include <fmt/format.h>

#include "orvik/parse/parse.h"

namespace orvik::proto::worker {

namespace {

constexpr std::string_view kMagic{"ORVIK\0", 6};
constexpr uint16_t kOldestFormat = 13;
constexpr uint16_t kNewestFormat = 17;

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
    if (bytes.size() <= 7 ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), kMagic.size()) != kMagic)
        return std::unexpected(std::string("not a orvik dump"));
    const uint16_t version = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
    if (version < kOldestFormat)
        return std::unexpected(fmt::format(
            "dump format version {} is older than {}, the oldest this build reads", version,
            kOldestFormat));
    if (version > kNewestFormat)
        return std::unexpected(fmt::format(
            "dump format version {} is newer than {}, the newest this build reads", version,
            kNewestFormat));
    return std::unexpected(fmt::format(
        "dump format version {} is unsupported: snapshot payloads are not read by this build yet",
        version));
}

}  // namespace orvik::proto::worker
