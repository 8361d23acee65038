// Decoding of Configure and its sub-messages.
#include "orvik_proto/wire/request.h"

namespace orvik::proto::wire {

DecodeStatus merge_field(ResourceLimits& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    std::optional<uint64_t>* field = nullptr;
    std::string_view name;
    switch (number) {
        case 2:
            field = &m.max_memory_bytes, name = "max_memory_bytes";
            break;
        case 3:
            field = &m.gc_interval, name = "gc_interval";
            break;
        case 4:
            field = &m.max_recursion_depth, name = "max_recursion_depth";
            break;
        case 5:
            field = &m.max_suspensions, name = "max_suspensions";
            break;
        case 6:
            field = &m.max_feed_duration_micros, name = "max_feed_duration_micros";
            break;
        case 7:
            field = &m.max_turn_duration_micros, name = "max_turn_duration_micros";
            break;
        case 8:
            field = &m.max_total_sleep_micros, name = "max_total_sleep_micros";
            break;
        default:
            return skip_field(r, number, wire_type, depth);
    }
    return labelled(merge_optional_uint64(*field, r, wire_type), "ResourceLimits", name);
}

DecodeStatus merge_field(FixedDateTime& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_int64(m.unix_seconds, r, wire_type), "FixedDateTime",
                            "unix_seconds");
        case 2:
            return labelled(merge_uint32(m.microsecond, r, wire_type), "FixedDateTime",
                            "microsecond");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(SandboxTimeZone& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    DecodeStatus s;
    switch (number) {
        case 1:
            s = merge_oneof_message<1>(m.zone, r, wire_type, depth);
            break;
        case 2:
            s = merge_oneof<2>(m.zone,
                               [&](std::string& v) { return merge_string(v, r, wire_type); });
            break;
        case 3:
            s = merge_oneof_message<3>(m.zone, r, wire_type, depth);
            break;
        default:
            return skip_field(r, number, wire_type, depth);
    }
    return labelled(std::move(s), "SandboxTimeZone", "zone");
}

DecodeStatus merge_field(SystemSleep& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    if (number == 1)
        return labelled(merge_optional_uint64(m.max_micros, r, wire_type), "SystemSleep",
                        "max_micros");
    return skip_field(r, number, wire_type, depth);
}

DecodeStatus merge_field(SleepMode& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    DecodeStatus s;
    switch (number) {
        case 1:
            s = merge_oneof_message<1>(m.mode, r, wire_type, depth);
            break;
        case 2:
            s = merge_oneof_message<2>(m.mode, r, wire_type, depth);
            break;
        case 3:
            s = merge_oneof_message<3>(m.mode, r, wire_type, depth);
            break;
        default:
            return skip_field(r, number, wire_type, depth);
    }
    return labelled(std::move(s), "SleepMode", "mode");
}

DecodeStatus merge_field(RandomSeed& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    auto& value = m.value;
    DecodeStatus s;
    switch (number) {
        case 1:
            s = merge_oneof<1>(value, [&](Bytes& v) { return merge_bytes(v, r, wire_type); });
            break;
        case 2:
            s = merge_oneof<2>(value, [&](double& v) { return merge_double(v, r, wire_type); });
            break;
        case 3:
            s = merge_oneof<3>(value,
                               [&](std::string& v) { return merge_string(v, r, wire_type); });
            break;
        case 4:
            s = merge_oneof<4>(value, [&](Bytes& v) { return merge_bytes(v, r, wire_type); });
            break;
        default:
            return skip_field(r, number, wire_type, depth);
    }
    return labelled(std::move(s), "RandomSeed", "value");
}

DecodeStatus merge_field(OsPolicy& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_oneof_message<1>(m.datetime, r, wire_type, depth), "OsPolicy",
                            "datetime");
        case 2:
            return labelled(merge_oneof_message<2>(m.datetime, r, wire_type, depth), "OsPolicy",
                            "datetime");
        case 3:
            return labelled(merge_oneof_message<3>(m.datetime, r, wire_type, depth), "OsPolicy",
                            "datetime");
        case 4:
            return labelled(merge_message(m.timezone, r, wire_type, depth), "OsPolicy", "timezone");
        case 5:
            return labelled(merge_message(m.sleep, r, wire_type, depth), "OsPolicy", "sleep");
        case 6:
            return labelled(merge_oneof_message<1>(m.random_start, r, wire_type, depth), "OsPolicy",
                            "random_start");
        case 7:
            return labelled(merge_oneof_message<2>(m.random_start, r, wire_type, depth), "OsPolicy",
                            "random_start");
        case 8:
            return labelled(merge_oneof_message<3>(m.random_start, r, wire_type, depth), "OsPolicy",
                            "random_start");
        case 9:
            return labelled(merge_oneof_message<1>(m.process_time, r, wire_type, depth), "OsPolicy",
                            "process_time");
        case 10:
            return labelled(merge_oneof_message<2>(m.process_time, r, wire_type, depth), "OsPolicy",
                            "process_time");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

DecodeStatus merge_field(Configure& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    constexpr std::string_view C = "Configure";
    switch (number) {
        case 1:
            return labelled(merge_string(m.script_name, r, wire_type), C, "script_name");
        case 2:
            return labelled(merge_message(m.limits, r, wire_type, depth), C, "limits");
        case 3:
            return labelled(merge_bool(m.type_check, r, wire_type), C, "type_check");
        case 4:
            return labelled(merge_optional_string(m.type_check_stubs, r, wire_type), C,
                            "type_check_stubs");
        case 5:
            return labelled(merge_string(m.orvik_version, r, wire_type), C, "orvik_version");
        case 6:
            return labelled(merge_optional_uint32(m.assert_message_annotations, r, wire_type), C,
                            "assert_message_annotations");
        case 7:
            return labelled(merge_uint32(m.type_check_format, r, wire_type), C,
                            "type_check_format");
        case 8:
            return labelled(merge_bool(m.type_check_color, r, wire_type), C, "type_check_color");
        case 9:
            return labelled(merge_uint32(m.protocol_version, r, wire_type), C, "protocol_version");
        case 10:
            return labelled(merge_optional_uint32(m.print_flush_interval_ms, r, wire_type), C,
                            "print_flush_interval_ms");
        case 11:
            return labelled(merge_message(m.os_policy, r, wire_type, depth), C, "os_policy");
        case 12:
            return labelled(merge_uint32(m.persistence, r, wire_type), C, "persistence");
        case 13:
            return labelled(merge_optional_string(m.profile, r, wire_type), C, "profile");
        case 14:
            return labelled(merge_optional_uint32(m.execution_clock, r, wire_type), C,
                            "execution_clock");
        case 15:
            return labelled(merge_oneof_message<1>(m.first, r, wire_type, depth), C, "first");
        case 16:
            return labelled(merge_oneof_message<2>(m.first, r, wire_type, depth), C, "first");
        case 17:
            return labelled(merge_bool(m.accepts_streamed_calls, r, wire_type), C,
                            "accepts_streamed_calls");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

}  // namespace orvik::proto::wire
