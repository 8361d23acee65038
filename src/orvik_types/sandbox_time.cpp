#include "orvik_types/sandbox_time.h"

#include <date/date.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "orvik_types/zone_file.h"
#include "orvik_types/zone_reading_at.h"
#include "orvik_types/zone_rule.h"

#include "orvik_platform/panic.h"

namespace orvik::types {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using sys_seconds = date::sys_time<seconds>;

std::optional<CivilDateTime> civil_of(date::local_time<seconds> local, uint32_t nanos) {
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss<seconds> tod{local - day};
    int year = static_cast<int>(ymd.year());
    if (year < 1 || year > 9999) return std::nullopt;
    CivilDateTime out;
    out.year = year;
    out.month = static_cast<uint8_t>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<uint8_t>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<uint8_t>(tod.hours().count());
    out.minute = static_cast<uint8_t>(tod.minutes().count());
    out.second = static_cast<uint8_t>(tod.seconds().count());
    out.nanosecond = nanos;
    return out;
}

date::local_time<seconds> local_of(const CivilDateTime& c) {
    auto day =
        date::local_days{date::year{c.year} / static_cast<int>(c.month) / static_cast<int>(c.day)};
    return day + std::chrono::hours{c.hour} + std::chrono::minutes{c.minute} + seconds{c.second};
}

bool is_utc_zone(const DatabaseZone& zone) {
    return zone.name == "UTC";
}

// Past a zone's last listed transition the rule in the footer of its file applies, if it has
// one: the first instant it governs, for the period in force at an instant.
std::optional<sys_seconds> rule_start(const DatabaseZone& zone, const ZonePeriod& period) {
    if (!period.last || !zone.zone->footer()) return std::nullopt;
    return sys_seconds{seconds{period.begin.value_or(std::numeric_limits<int64_t>::min())}};
}

ZoneReading database_reading(const DatabaseZone& zone, sys_seconds at) {
    if (is_utc_zone(zone)) return {std::string("UTC"), 0, false};
    const int64_t instant = at.time_since_epoch().count();
    ZonePeriod period = zone.zone->period_at(instant);
    if (rule_start(zone, period)) {
        auto r = zone_rule_reading(*zone.zone->footer(), instant);
        if (r.offset >= -kMaxLocalOffset && r.offset <= kMaxLocalOffset) {
            return {std::move(r.name), r.offset, r.is_dst};
        }
    }
    return {period.type->abbreviation, period.type->offset, period.type->is_dst};
}

// The instant of a wall time: the earlier of two when the clock was set back, and the instant
// of the change when the clock skipped it.
sys_seconds wall_to_sys(date::local_time<seconds> local, const DatabaseZone& zone) {
    const int64_t wall = local.time_since_epoch().count();
    sys_seconds by_table{seconds{zone.zone->wall_to_instant(wall)}};
    auto base = sys_seconds{local.time_since_epoch()};
    auto start = rule_start(zone, zone.zone->period_at(wall + kMaxLocalOffset));
    // Before the rule's span the listed transitions hold, and their earliest match is the earliest.
    if (!start || by_table < *start) return by_table;
    const ZoneRule& rule = *zone.zone->footer();
    int32_t offsets[] = {rule.std_offset, rule.has_dst ? rule.dst_offset : rule.std_offset};
    std::optional<sys_seconds> best;
    for (int32_t o : offsets) {
        auto u = base - seconds{o};
        if (u < *start || database_reading(zone, u).offset_seconds != o) continue;
        if (!best || u < *best) best = u;
    }
    if (best) return *best;
    // A skipped wall time reads as just after the change.
    return std::max(base - seconds{std::min(offsets[0], offsets[1])}, *start);
}

// The span of years every conversion is defined in.
sys_seconds clamp_to_span(date::local_time<seconds> local, const DatabaseZone& zone) {
    constexpr auto kFirst = date::sys_days{date::year{-9999} / 1 / 1};
    constexpr auto kLast = date::sys_days{date::year{9999} / 12 / 31};
    auto raw = sys_seconds{local.time_since_epoch()};
    if (raw < kFirst) return sys_seconds{kFirst};
    if (raw > kLast) return sys_seconds{kLast};
    if (is_utc_zone(zone)) return raw;
    return wall_to_sys(local, zone);
}

}  // namespace

std::optional<CivilDateTime> civil_from_instant(Instant instant) {
    // Years 1 to 9999 lie well inside what 64-bit seconds can express.
    constexpr int64_t kFirst = -62135596800;  // 0001-01-01T00:00:00
    constexpr int64_t kEnd = 253402300800;    // 10000-01-01T00:00:00
    if (instant.unix_seconds < kFirst || instant.unix_seconds >= kEnd) return std::nullopt;
    return civil_of(date::local_time<seconds>{seconds{instant.unix_seconds}}, instant.nanos);
}

std::optional<CivilDateTime> clock_now(const ClockPolicy& policy) {
    switch (policy.kind) {
        case ClockPolicy::Kind::Unavailable:
            return std::nullopt;
        case ClockPolicy::Kind::Real: {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            auto whole = std::chrono::floor<seconds>(now);
            auto nanos = std::chrono::duration_cast<nanoseconds>(now - whole).count();
            return civil_from_instant({whole.count(), static_cast<uint32_t>(nanos)});
        }
        case ClockPolicy::Kind::Fixed:
            if (policy.microsecond > 999'999) return std::nullopt;
            return civil_from_instant({policy.unix_seconds, policy.microsecond * 1000});
    }
    ORVIK_UNREACHABLE("clock policy");
}

std::optional<CivilDateTime> civil_at_zone(Instant instant, const SandboxTimeZone& zone) {
    int64_t offset = 0;
    if (auto* fixed = std::get_if<ExplicitZone>(&zone)) {
        offset = fixed->offset_seconds;
    } else {
        const auto& db = std::get<DatabaseZone>(zone);
        // Instants beyond the years 1 to 9999 (with a day of margin) give none anyway.
        if (instant.unix_seconds < -62135596800 - 86400 ||
            instant.unix_seconds > 253402300800 + 86400) {
            return std::nullopt;
        }
        offset = database_reading(db, sys_seconds{seconds{instant.unix_seconds}}).offset_seconds;
    }
    return civil_from_instant({instant.unix_seconds + offset, instant.nanos});
}

ZoneReading zone_reading(const SandboxTimeZone& zone, const CivilDateTime& civil) {
    if (auto* fixed = std::get_if<ExplicitZone>(&zone)) {
        return {fixed->name, fixed->offset_seconds, false};
    }
    const auto& db = std::get<DatabaseZone>(zone);
    return database_reading(db, clamp_to_span(local_of(civil), db));
}

ZoneReading zone_reading_at(const SandboxTimeZone& zone, int64_t unix_seconds) {
    if (auto* fixed = std::get_if<ExplicitZone>(&zone)) {
        return {fixed->name, fixed->offset_seconds, false};
    }
    constexpr int64_t kFirst = -377705116800;  // -9999-01-01T00:00:00
    constexpr int64_t kLast = 253402214400;    // 9999-12-31T00:00:00
    const int64_t at = std::clamp(unix_seconds, kFirst, kLast);
    return database_reading(std::get<DatabaseZone>(zone), sys_seconds{seconds{at}});
}

std::optional<ZoneYearProbe> zone_year_probe(const SandboxTimeZone& zone,
                                             std::optional<int64_t> year) {
    if (auto* fixed = std::get_if<ExplicitZone>(&zone)) {
        ZoneReading r{fixed->name, fixed->offset_seconds, false};
        return ZoneYearProbe{r, r, false};
    }
    if (!year || *year < INT16_MIN || *year > INT16_MAX) return std::nullopt;
    if (*year < -9999 || *year > 9999) return std::nullopt;
    CivilDateTime jan;
    jan.year = static_cast<int32_t>(*year);
    CivilDateTime jul = jan;
    jul.month = 7;
    ZoneReading a = zone_reading(zone, jan);
    ZoneReading b = zone_reading(zone, jul);
    if (a.offset_seconds < b.offset_seconds) return ZoneYearProbe{a, b, true};
    if (b.offset_seconds < a.offset_seconds) return ZoneYearProbe{b, a, true};
    return ZoneYearProbe{b, a, false};
}

std::expected<DatabaseZone, std::string> zone_from_name(std::string_view name) {
    auto refuse = [&] { return std::unexpected(std::string(name)); };
    if (name.size() > 100) return refuse();
    size_t start = 0;
    while (true) {
        size_t slash = name.find('/', start);
        std::string_view part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return refuse();
        for (char c : part) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '-' || c == '.' || c == '_';
            if (!ok) return refuse();
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    auto located = locate_zone_file(name);
    if (!located) return refuse();
    std::string canonical = std::move(located->canonical_name);
    if (canonical == "Etc/UTC" || canonical == "UTC" || canonical == "Etc/UCT" ||
        canonical == "Etc/Universal" || canonical == "Etc/Zulu") {
        canonical = "UTC";
    }
    return DatabaseZone{located->file, std::move(canonical)};
}

std::expected<DatabaseZone, std::string> timezone_from_owned_name(std::string name) {
    return zone_from_name(name);
}

std::expected<Duration, DurationError> duration_from_secs_f64(double x) {
    if (std::isnan(x)) return std::unexpected(DurationError::NotANumber);
    if (std::fabs(x) > 9223372036.854774) return std::unexpected(DurationError::TooLarge);
    if (x < 0) return std::unexpected(DurationError::Negative);
    double whole = std::floor(x);
    double frac = x - whole;  // exact
    Duration d{static_cast<uint64_t>(whole), 0};
    if (frac != 0) {
        int exp = 0;
        double f = std::frexp(frac, &exp);
        auto mantissa = static_cast<unsigned __int128>(std::ldexp(f, 53));
        int shift = 53 - exp;  // frac = mantissa / 2^shift, shift > 0
        if (shift < 110) {
            unsigned __int128 p = mantissa * 1'000'000'000u;
            unsigned __int128 q = p >> shift;
            unsigned __int128 r = p - (q << shift);
            unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            if (r > half || (r == half && (q & 1))) ++q;
            d.nanos = static_cast<uint32_t>(q);
        }
        if (d.nanos == 1'000'000'000) {
            d.secs += 1;
            d.nanos = 0;
        }
    }
    return d;
}

std::optional<CivilDateTime> datetime_add_seconds(const CivilDateTime& civil, int32_t secs) {
    auto moved = local_of(civil) + seconds{secs};
    return civil_of(moved, civil.nanosecond);
}

}  // namespace orvik::types
