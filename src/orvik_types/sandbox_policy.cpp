#include "orvik_types/sandbox_policy.h"

namespace orvik::types {

namespace {

bool same_zone(const SandboxTimeZone& a, const SandboxTimeZone& b) {
    if (a.index() != b.index()) return false;
    if (const auto* fixed = std::get_if<ExplicitZone>(&a)) {
        const auto& other = std::get<ExplicitZone>(b);
        return fixed->offset_seconds == other.offset_seconds && fixed->name == other.name;
    }
    return std::get<DatabaseZone>(a).zone == std::get<DatabaseZone>(b).zone &&
           std::get<DatabaseZone>(a).name == std::get<DatabaseZone>(b).name;
}

}  // namespace

bool operator==(const SandboxPolicy& a, const SandboxPolicy& b) {
    return a.datetime == b.datetime && same_zone(a.timezone, b.timezone) && a.sleep == b.sleep &&
           a.random_start == b.random_start && a.process_time == b.process_time;
}

SandboxPolicy clone_os_policy(const SandboxPolicy& policy) {
    return policy;
}

}  // namespace orvik::types
