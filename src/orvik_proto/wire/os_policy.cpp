#include "orvik_proto/wire/os_policy.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "orvik_proto/wire/arena.h"
#include "orvik_types/format.h"

namespace orvik::proto::wire {

namespace policy = types::policy;
namespace seed = types::seed;

namespace {

std::expected<types::DateTimePolicy, WireError> datetime_from_wire(
    const decltype(OsPolicy::datetime)& datetime) {
    switch (datetime.index()) {
    case 0:
    case 1: return policy::System{};
    case 2: return policy::CallHost{};
    default: {
        const FixedDateTime& fixed = std::get<3>(datetime);
        if (fixed.microsecond > 999'999)
            return std::unexpected(WireError::invalid_value(
                "FixedDateTime.microsecond",
                fmt::format("{} is not below 1000000", fixed.microsecond)));
        return policy::FixedDateTime{fixed.unix_seconds, fixed.microsecond};
    }
    }
}

types::SandboxTimeZone utc_zone() { return types::ExplicitZone{0, std::string("UTC")}; }

std::expected<types::SandboxTimeZone, WireError> timezone_from_wire(
    std::optional<SandboxTimeZone> timezone) {
    if (!timezone) return utc_zone();
    switch (timezone->zone.index()) {
    case 0:
    case 1: return utc_zone();
    case 2: {
        std::string& name = std::get<2>(timezone->zone);
        // Matched only against the database's own list of zones; never used as a path.
        auto zone = types::zone_from_name(name);
        if (!zone)
            return std::unexpected(WireError::invalid_value(
                "SandboxTimeZone.named", fmt::format("unknown timezone '{}'", name)));
        return std::move(*zone);
    }
    default: {
        TimeZone& fixed = std::get<3>(timezone->zone);
        auto offset = check_offset_seconds(fixed.offset_seconds, "TimeZone.offset_seconds");
        if (!offset) return std::unexpected(std::move(offset.error()));
        return types::ExplicitZone{fixed.offset_seconds, std::move(fixed.name)};
    }
    }
}

types::SleepPolicy sleep_from_wire(const std::optional<SleepMode>& sleep) {
    if (!sleep) return policy::SystemSleep{types::kDefaultMaxSleep};
    switch (sleep->mode.index()) {
    case 0: return policy::SystemSleep{types::kDefaultMaxSleep};
    case 1: {
        const std::optional<uint64_t>& micros = std::get<1>(sleep->mode).max_micros;
        if (!micros) return policy::SystemSleep{types::kDefaultMaxSleep};
        return policy::SystemSleep{
            types::Duration{*micros / 1'000'000, static_cast<uint32_t>(*micros % 1'000'000) * 1000}};
    }
    case 2: return policy::CallHost{};
    default: return policy::Zero{};
    }
}

// The magnitude of a little-endian two's-complement number whose top bit is set: every byte
// inverted, then 1 added with the carry running from the first byte upward.
std::vector<uint8_t> negated(std::vector<uint8_t> bytes) {
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(~b);
    for (uint8_t& b : bytes) {
        if (++b != 0) break;
    }
    return bytes;
}

}  // namespace

std::expected<types::RandomSeed, WireError> random_seed_from_wire(RandomSeed wire_seed) {
    switch (wire_seed.value.index()) {
    case 0: return std::unexpected(WireError::missing_field("RandomSeed.value"));
    case 1: {
        Bytes& bytes = std::get<1>(wire_seed.value);
        const bool negative = !bytes.empty() && (bytes.back() & 0x80) != 0;
        if (negative) bytes = negated(std::move(bytes));
        return seed::Int{types::BigInt::from_le_bytes(negative, bytes)};
    }
    case 2: {
        const double value = std::get<2>(wire_seed.value);
        if (!std::isfinite(value))
            return std::unexpected(WireError::invalid_value(
                "RandomSeed.float", fmt::format("{} is not finite", types::float_plain_decimal(value))));
        return seed::Float{value};
    }
    case 3: return seed::Str{std::move(std::get<3>(wire_seed.value))};
    default: {
        const Bytes& bytes = std::get<4>(wire_seed.value);
        return seed::Bytes{std::string(bytes.begin(), bytes.end())};
    }
    }
}

std::expected<types::SandboxPolicy, WireError> os_policy_from_wire(OsPolicy wire_policy) {
    types::SandboxPolicy out;
    auto datetime = datetime_from_wire(wire_policy.datetime);
    if (!datetime) return std::unexpected(std::move(datetime.error()));
    out.datetime = std::move(*datetime);

    auto timezone = timezone_from_wire(std::move(wire_policy.timezone));
    if (!timezone) return std::unexpected(std::move(timezone.error()));
    out.timezone = std::move(*timezone);

    out.sleep = sleep_from_wire(wire_policy.sleep);

    switch (wire_policy.random_start.index()) {
    case 0:
    case 1: out.random_start = policy::System{}; break;
    case 2: out.random_start = policy::CallHost{}; break;
    default: {
        auto random_seed = random_seed_from_wire(std::move(std::get<3>(wire_policy.random_start)));
        if (!random_seed) return std::unexpected(std::move(random_seed.error()));
        out.random_start = std::move(*random_seed);
        break;
    }
    }

    if (wire_policy.process_time.index() == 2)
        out.process_time = policy::Elapsed{};
    else
        out.process_time = policy::Zero{};
    return out;
}

}  // namespace orvik::proto::wire
