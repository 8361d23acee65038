#include "orvik/snapshot/os_policy.h"

#include <fmt/format.h>

#include <cmath>

#include "orvik/snapshot/primitives.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::NameTable;
namespace policy = types::policy;
namespace seed = types::seed;

namespace {

constexpr std::array<std::string_view, 3> kDateTimes{"System", "CallHost", "Fixed"};
constexpr std::array<std::string_view, 2> kZones{"Fixed", "Named"};
constexpr std::array<std::string_view, 3> kSleeps{"System", "CallHost", "Zero"};
constexpr std::array<std::string_view, 2> kProcessTimes{"Zero", "Elapsed"};
constexpr std::array<std::string_view, 3> kRandomStarts{"System", "CallHost", "Seed"};
constexpr std::array<std::string_view, 4> kSeeds{"Int", "Float", "Str", "Bytes"};

constexpr cbor::Field kPolicyFields[] = {{"datetime"}, {"timezone"}, {"sleep"}, {"process_time"}, {"random_start"}};
constexpr cbor::Field kFixedTimeFields[] = {{"unix_seconds"}, {"microsecond"}};
constexpr cbor::Field kFixedZoneFields[] = {{"offset_seconds"}, {"name", cbor::Presence::MayBeMissing}};
constexpr cbor::Field kNamedZoneFields[] = {{"name", cbor::Presence::MayBeMissing}};

DecodeResult<void> refuse(std::string text) { return std::unexpected(cbor::error_message("os policy: " + std::move(text))); }

// A variant's name; a unit variant in the map form is refused.
DecodeResult<size_t> variant(Decoder& in, const NameTable& names, std::initializer_list<size_t> units) {
    auto v = cbor::read_variant(in, names);
    if (!v) return std::unexpected(v.error());
    for (size_t u : units)
        if (v->index == u)
            if (auto e = cbor::expect_unit(*v); !e) return std::unexpected(e.error());
    return v->index;
}

DecodeResult<types::DateTimePolicy> read_datetime(Decoder& in) {
    auto v = variant(in, NameTable(kDateTimes), {0, 1});
    if (!v) return std::unexpected(v.error());
    if (*v == 0) return policy::System{};
    if (*v == 1) return policy::CallHost{};
    policy::FixedDateTime f;
    auto seen = cbor::read_record(in, kFixedTimeFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(in.read_i64(), f.unix_seconds);
        return store(in.read_u32(), f.microsecond);
    });
    if (!seen) return std::unexpected(seen.error());
    if (f.microsecond > 999'999) {
        auto r = refuse(fmt::format("a fixed instant's microsecond {} is not below 1000000", f.microsecond));
        return std::unexpected(r.error());
    }
    return f;
}

DecodeResult<types::SandboxTimeZone> read_zone(Decoder& in) {
    auto v = variant(in, NameTable(kZones), {});
    if (!v) return std::unexpected(v.error());
    if (*v == 1) {
        std::optional<std::string> name;
        auto seen = cbor::read_record(in, kNamedZoneFields, [&](size_t) { return store(read_opt_string(in), name); });
        if (!seen) return std::unexpected(seen.error());
        // A named zone is one of the database's: there is no unnamed one to fall back on.
        if (!name) return std::unexpected(cbor::error_message("os policy: a named time zone without its name"));
        auto zone = types::zone_from_name(*name);
        // Configure's own refusal of a zone the database does not list.
        if (!zone) return std::unexpected(cbor::error_message(fmt::format("unknown timezone '{}'", *name)));
        return std::move(*zone);
    }
    types::ExplicitZone z;
    auto seen = cbor::read_record(in, kFixedZoneFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(in.read_i32(), z.offset_seconds);
        return store(read_opt_string(in), z.name);
    });
    if (!seen) return std::unexpected(seen.error());
    if (z.offset_seconds < -86'399 || z.offset_seconds > 86'399) {
        auto r = refuse(fmt::format("a fixed offset of {} seconds is outside the range -86399..=86399", z.offset_seconds));
        return std::unexpected(r.error());
    }
    return z;
}

DecodeResult<types::SleepPolicy> read_sleep(Decoder& in) {
    auto v = variant(in, NameTable(kSleeps), {1, 2});
    if (!v) return std::unexpected(v.error());
    if (*v == 1) return policy::CallHost{};
    if (*v == 2) return policy::Zero{};
    auto d = read_duration(in);
    if (!d) return std::unexpected(d.error());
    return policy::SystemSleep{types::Duration{d->secs, d->nanos}};
}

DecodeResult<types::RandomStartPolicy> read_random_start(Decoder& in) {
    auto v = variant(in, NameTable(kRandomStarts), {0, 1});
    if (!v) return std::unexpected(v.error());
    if (*v == 0) return policy::System{};
    if (*v == 1) return policy::CallHost{};
    auto s = variant(in, NameTable(kSeeds), {});
    if (!s) return std::unexpected(s.error());
    switch (*s) {
        case 0: {
            auto n = read_big_int(in);
            if (!n) return std::unexpected(n.error());
            return types::RandomSeed(seed::Int{std::move(*n)});
        }
        case 1: {
            auto f = in.read_f64();
            if (!f) return std::unexpected(f.error());
            if (!std::isfinite(*f)) {
                auto r = refuse("a float seed must be finite");
                return std::unexpected(r.error());
            }
            return types::RandomSeed(seed::Float{*f});
        }
        case 2: {
            auto t = cbor::read_owned_text(in);
            if (!t) return std::unexpected(t.error());
            return types::RandomSeed(seed::Str{std::move(*t)});
        }
        default: {
            auto b = in.read_bytes();
            if (!b) return std::unexpected(b.error());
            return types::RandomSeed(seed::Bytes{std::string(b->begin(), b->end())});
        }
    }
}

void write_unit(Encoder& out, std::string_view name) { out.write_text(name); }
void open_variant(Encoder& out, std::string_view name) {
    out.write_map_header(1);
    out.write_text(name);
}

}  // namespace

void write_os_policy(Encoder& out, const types::SandboxPolicy& p) {
    out.write_map_header(5);
    write_key(out, "datetime");
    if (const auto* fixed = std::get_if<policy::FixedDateTime>(&p.datetime)) {
        open_variant(out, kDateTimes[2]);
        out.write_map_header(2);
        write_key_i64(out, "unix_seconds", fixed->unix_seconds);
        write_key_u64(out, "microsecond", fixed->microsecond);
    } else {
        write_unit(out, kDateTimes[p.datetime.index()]);
    }
    write_key(out, "timezone");
    if (const auto* named = std::get_if<types::DatabaseZone>(&p.timezone)) {
        open_variant(out, kZones[1]);
        out.write_map_header(1);
        write_key_text(out, "name", named->name);
    } else {
        const auto& fixed = std::get<types::ExplicitZone>(p.timezone);
        open_variant(out, kZones[0]);
        out.write_map_header(2);
        write_key_i64(out, "offset_seconds", fixed.offset_seconds);
        write_key_opt_text(out, "name", fixed.name ? std::optional<std::string_view>(*fixed.name) : std::nullopt);
    }
    write_key(out, "sleep");
    if (const auto* system = std::get_if<policy::SystemSleep>(&p.sleep)) {
        open_variant(out, kSleeps[0]);
        write_duration(out, Duration{system->max.secs, system->max.nanos});
    } else {
        write_unit(out, kSleeps[p.sleep.index()]);
    }
    write_key(out, "process_time");
    write_unit(out, kProcessTimes[p.process_time.index()]);
    write_key(out, "random_start");
    if (const auto* s = std::get_if<types::RandomSeed>(&p.random_start)) {
        open_variant(out, kRandomStarts[2]);
        open_variant(out, kSeeds[s->index()]);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, seed::Int>) write_big_int(out, v.value);
                else if constexpr (std::is_same_v<T, seed::Float>) out.write_f64(v.value);
                else if constexpr (std::is_same_v<T, seed::Str>) out.write_text(v.text);
                else out.write_bytes(v.data);
            },
            *s);
    } else {
        write_unit(out, kRandomStarts[p.random_start.index()]);
    }
}

DecodeResult<types::SandboxPolicy> read_os_policy(Decoder& in) {
    types::SandboxPolicy p;
    auto seen = cbor::read_record(in, kPolicyFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(read_datetime(in), p.datetime);
            case 1: return store(read_zone(in), p.timezone);
            case 2: return store(read_sleep(in), p.sleep);
            case 3: {
                auto v = variant(in, NameTable(kProcessTimes), {0, 1});
                if (!v) return std::unexpected(v.error());
                p.process_time = *v == 0 ? types::ProcessTimePolicy(policy::Zero{}) : types::ProcessTimePolicy(policy::Elapsed{});
                return {};
            }
            default: return store(read_random_start(in), p.random_start);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return p;
}

}  // namespace orvik::snapshot
