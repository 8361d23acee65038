// The request messages: `ClientRequest`, the body of every request frame, and everything it
// carries, `Configure` and its sub-messages included.
//
// Decoded messages own copies of all their strings and bytes. Optional fields and message
// fields record their presence (std::optional); the other scalars default to zero, false or
// empty. A oneof is a std::variant whose index 0 is "not set"; for a oneof whose members are
// numbered from 1 the index is the field number, otherwise the comment beside it gives the
// mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "orvik_proto/wire/arena.h"
#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/exception.h"
#include "orvik_proto/wire/time_zone.h"

namespace orvik::proto::wire {

struct InstallDependencies {
    std::vector<std::string> requirements;
};

// A named input of a feed: a node of the request's `values`.
struct NamedRef {
    std::string name;
    uint32_t value = 0;
};

struct Feed {
    std::string code;
    std::vector<NamedRef> inputs;
    std::optional<Arena> values;
    bool skip_type_check = false;
    std::string cwd;
    std::vector<std::string> async_functions;
    bool stream_async_calls = false;
};

struct ModuleFile {
    std::string path;
    std::string source;
};

// The host does not handle an operating-system call.
struct NotHandled : Empty {};

// The answer to one external call.
struct ExtFunctionResult {
    // oneof kind, index = field number: 1 return_value (node id), 2 exception, 3 future (call
    // id), 4 error, 5 not_handled, 6 module_file
    std::variant<std::monostate, uint32_t, RaisedException, uint32_t, std::string, NotHandled,
                 ModuleFile>
        kind;
};

struct ResumeCall {
    uint32_t call_id = 0;
    std::optional<ExtFunctionResult> result;
    std::optional<Arena> values;
};

struct FutureResult {
    uint32_t call_id = 0;
    std::optional<ExtFunctionResult> result;
};

struct ResumeFutures {
    std::vector<FutureResult> results;
    std::optional<Arena> values;
};

struct ResumeNameLookup {
    std::optional<Arena> values;
    // oneof kind, index = field number - 1: 1 value (node id, field 2), 2 undefined (field 3),
    // 3 exception (field 4)
    std::variant<std::monostate, uint32_t, Empty, RaisedException> kind;
};

struct Dump : Empty {};
struct Reset : Empty {};
struct Shutdown : Empty {};
struct Noop : Empty {};

struct Load {
    Bytes state;  // the snapshot
};

struct AbortFeed {
    std::optional<RaisedException> exception;
};

// ---- Configure and its sub-messages

struct ResourceLimits {
    // Field 1 is not declared and is skipped like any unknown field.
    std::optional<uint64_t> max_memory_bytes;
    std::optional<uint64_t> gc_interval;
    std::optional<uint64_t> max_recursion_depth;
    std::optional<uint64_t> max_suspensions;
    std::optional<uint64_t> max_feed_duration_micros;
    std::optional<uint64_t> max_turn_duration_micros;
    std::optional<uint64_t> max_total_sleep_micros;
};

struct FixedDateTime {
    int64_t unix_seconds = 0;
    uint32_t microsecond = 0;
};

struct SandboxTimeZone {
    // oneof zone, index = field number: 1 utc, 2 named, 3 fixed
    std::variant<std::monostate, Empty, std::string, TimeZone> zone;
};

struct SystemSleep {
    std::optional<uint64_t> max_micros;
};

struct SleepMode {
    // oneof mode, index = field number: 1 system, 2 call_host, 3 zero
    std::variant<std::monostate, SystemSleep, Empty, Empty> mode;
};

struct RandomSeed {
    // oneof value, index = field number: 1 int (little-endian two's complement), 2 float,
    // 3 str, 4 bytes
    std::variant<std::monostate, Bytes, double, std::string, Bytes> value;
};

struct OsPolicy {
    // oneof datetime, index = field number: 1 datetime_system, 2 datetime_call_host,
    // 3 datetime_fixed
    std::variant<std::monostate, Empty, Empty, FixedDateTime> datetime;
    std::optional<SandboxTimeZone> timezone;  // 4
    std::optional<SleepMode> sleep;           // 5
    // oneof random_start, index = field number - 5: 1 random_system (6), 2 random_call_host (7),
    // 3 random_seed (8)
    std::variant<std::monostate, Empty, Empty, RandomSeed> random_start;
    // oneof process_time, index = field number - 8: 1 process_time_zero (9),
    // 2 process_time_elapsed (10)
    std::variant<std::monostate, Empty, Empty> process_time;
};

struct Configure {
    std::string script_name;                             // 1
    std::optional<ResourceLimits> limits;                // 2
    bool type_check = false;                             // 3
    std::optional<std::string> type_check_stubs;         // 4
    std::string orvik_version;                           // 5
    std::optional<uint32_t> assert_message_annotations;  // 6
    uint32_t type_check_format = 0;                      // 7
    bool type_check_color = false;                       // 8
    uint32_t protocol_version = 0;                       // 9
    std::optional<uint32_t> print_flush_interval_ms;     // 10
    std::optional<OsPolicy> os_policy;                   // 11
    uint32_t persistence = 0;                            // 12
    std::optional<std::string> profile;                  // 13
    std::optional<uint32_t> execution_clock;             // 14
    // oneof first, index = field number - 14: 1 feed (15), 2 load (16)
    std::variant<std::monostate, Feed, Load> first;
    bool accepts_streamed_calls = false;  // 17
};

// ---- The request

struct ClientRequest {
    // oneof kind, index = field number; index 0: a request with no kind (an empty body)
    using Kind =
        std::variant<std::monostate, Configure, InstallDependencies, Feed, ResumeCall,
                     ResumeNameLookup, ResumeFutures, Dump, Load, Reset, Shutdown, AbortFeed, Noop>;
    Kind kind;
    std::optional<std::string> traceparent;  // 20: carried, not acted on

    // The variant index of a kind's message type: ClientRequest::kind_index<Shutdown>() == 10.
    template <class T>
    static constexpr size_t kind_index() {
        return index_in<T>(static_cast<const Kind*>(nullptr));
    }

  private:
    template <class T, class... Ts>
    static constexpr size_t index_in(const std::variant<Ts...>*) {
        constexpr bool matches[] = {std::is_same_v<T, Ts>...};
        for (size_t i = 0; i < sizeof...(Ts); ++i)
            if (matches[i]) return i;
        return sizeof...(Ts);
    }
};

// The names of the kinds, by variant index ("" for none): "Configure", "Feed", ...
std::string_view request_kind_name(const ClientRequest::Kind& kind) noexcept;

// Decodes one frame body. Every buffer growth is charged to the active decode budget, so this
// is called inside a DecodeBudgetScope (decode_frame does that).
Decoded<ClientRequest> decode_client_request(std::span<const uint8_t> body);

DecodeStatus merge_field(ClientRequest& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(InstallDependencies& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(NamedRef& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(Feed& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(ModuleFile& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(ExtFunctionResult& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(ResumeCall& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(FutureResult& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(ResumeFutures& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(ResumeNameLookup& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(Load& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(AbortFeed& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(ResourceLimits& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(FixedDateTime& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(SandboxTimeZone& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(SystemSleep& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(SleepMode& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(RandomSeed& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);
DecodeStatus merge_field(OsPolicy& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);
DecodeStatus merge_field(Configure& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);

}  // namespace orvik::proto::wire
