// The response message: every frame the worker writes carries one `ServerResponse`.
//
// The oneof `outcome` is a std::variant of outcome types; each outcome type names its field
// number (OUTCOME_FIELD) and lists its fields with a `fields` template (codec.h). A new outcome
// is a new type with those two members, added to `Outcome`; the encoder needs no other edit.
// The usage fields follow the outcome, in ascending number order.
//
// Every outcome of the protocol is here; `os_call` (number 3) is the `OsCall` message of the
// operating-system calls (os_call.h). Numbers 12 and 13 of the oneof and the fields 28 and 31
// belong to the message but are never sent, so they are left out.
//
// The response owns what it carries: texts, byte strings, id lists and value graphs are moved
// in by the builders and released with it once written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/exception.h"
#include "orvik_proto/wire/os_call.h"
#include "orvik_proto/wire/arena.h"
#include "orvik_proto/wire/call_position.h"
#include "orvik_types/graph.h"

namespace orvik::proto::wire {

// A 16-byte id (`Uuid`): field 1, the bytes, always written.
struct UuidMessage {
    const types::Uuid& id;

    template <class Sink>
    void fields(Sink& s) const {
        s.bytes(1, id);
    }
};

// A key and a value node id (`NodePair`).
struct NodePairMessage {
    const types::NodePair& pair;

    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, pair.key);
        s.uint32(2, pair.value);
    }
};

// One piece of print output.
struct PrintChunk {
    int32_t stream = 0;  // 1 standard output, 2 standard error
    std::string text;

    template <class Sink>
    void fields(Sink& s) const {
        s.int32(1, stream);
        s.string(2, text);
    }
};

// Print output of a running feed, sent before the request's answer.
struct PrintOutput {
    static constexpr uint32_t OUTCOME_FIELD = 1;
    std::vector<PrintChunk> chunks;

    template <class Sink>
    void fields(Sink& s) const {
        s.repeated_message(1, chunks);
    }
};

// A call of a host function: the feed's suspension (outcome 2) and each entry of `AsyncCalls`.
struct FunctionCall {
    static constexpr uint32_t OUTCOME_FIELD = 2;
    std::string function_name;
    std::vector<uint32_t> args;           // node ids in `values`, packed
    std::vector<types::NodePair> kwargs;  // name and value node ids in `values`
    uint32_t call_id = 0;
    std::optional<types::Uuid> object_id;
    bool allow_eager_await = false;
    types::OrvikGraph values;  // always written, also without nodes
    std::optional<CallPosition> position;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, function_name);
        s.packed_uint32(2, args);
        for (const types::NodePair& pair : kwargs)
            s.message(3, NodePairMessage{pair});
        s.uint32(4, call_id);
        if (object_id) s.message(5, UuidMessage{*object_id});
        s.boolean(6, allow_eager_await);
        s.message(7, ArenaOut{values.nodes()});
        if (position) s.message(8, *position);
    }
};

// The feed is suspended at a name that only the host can resolve.
struct NameLookup {
    static constexpr uint32_t OUTCOME_FIELD = 4;
    std::string name;
    std::optional<types::Uuid> object_id;
    std::optional<CallPosition> position;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, name);
        if (object_id) s.message(2, UuidMessage{*object_id});
        if (position) s.message(3, *position);
    }
};

// The feed waits for the results of host futures.
struct ResolveFutures {
    static constexpr uint32_t OUTCOME_FIELD = 5;
    std::vector<uint32_t> pending_call_ids;  // packed
    std::optional<CallPosition> position;

    template <class Sink>
    void fields(Sink& s) const {
        s.packed_uint32(1, pending_call_ids);
        if (position) s.message(2, *position);
    }
};

// The feed ended with a result value.
struct Complete {
    static constexpr uint32_t OUTCOME_FIELD = 6;
    uint32_t root = 0;
    types::OrvikGraph values;  // always written

    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, root);
        s.message(2, ArenaOut{values.nodes()});
    }
};

// The request was carried out and there is nothing to report.
struct Ack {
    static constexpr uint32_t OUTCOME_FIELD = 10;
    template <class Sink>
    void fields(Sink&) const {}
};

// An exception: a feed raised one, or a request is refused with a RuntimeError.
struct ExceptionOutcome {
    static constexpr uint32_t OUTCOME_FIELD = 7;
    std::optional<RaisedException> exception;  // the worker always sets it

    template <class Sink>
    void fields(Sink& s) const {
        if (exception) s.message(1, *exception);
    }
};

// The type check found diagnostics and the feed did not run.
struct TypeCheckReport {
    static constexpr uint32_t OUTCOME_FIELD = 8;
    std::string text;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, text);
    }
};

// The snapshot made by a Dump, in the form Load takes back.
struct DumpOutput {
    static constexpr uint32_t OUTCOME_FIELD = 9;
    Bytes state;

    template <class Sink>
    void fields(Sink& s) const {
        s.bytes(1, state);
    }
};

// An error after which the worker stops.
struct ErrorText {
    static constexpr uint32_t OUTCOME_FIELD = 11;
    std::string message;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, message);
    }
};

// A Configure whose settings are refused.
struct ConfigurationError {
    static constexpr uint32_t OUTCOME_FIELD = 14;
    std::string message;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, message);
    }
};

// Calls of asynchronous host functions that the feed made without suspending; the worker puts
// exactly one call in each response.
struct AsyncCalls {
    static constexpr uint32_t OUTCOME_FIELD = 15;
    std::vector<FunctionCall> calls;

    template <class Sink>
    void fields(Sink& s) const {
        s.repeated_message(1, calls);
    }
};

// The usage figures of a session, attached to answers by the request handler.
struct UsageFigures {
    uint64_t total_execution_time_micros = 0;
    uint64_t feed_execution_time_micros = 0;
    uint64_t max_suspensions = 0;
    std::optional<uint64_t> max_feed_duration_micros;
    std::optional<uint64_t> max_turn_duration_micros;
    std::optional<uint64_t> max_total_sleep_micros;
};

struct ServerResponse {
    using Outcome =
        std::variant<std::monostate, PrintOutput, FunctionCall, OsCall, NameLookup,
                     ResolveFutures, Complete, ExceptionOutcome, TypeCheckReport, DumpOutput, Ack,
                     ErrorText, ConfigurationError, AsyncCalls>;
    Outcome outcome;  // monostate: no outcome is written

    uint64_t total_execution_time_micros = 0;               // 20
    std::optional<uint64_t> max_suspensions;                // 22
    std::optional<std::string> script_name;                 // 23
    uint64_t feed_execution_time_micros = 0;                // 24
    std::optional<uint64_t> max_feed_duration_micros;       // 25
    std::optional<uint64_t> max_turn_duration_micros;       // 26
    std::optional<uint64_t> max_total_sleep_micros;         // 27
    std::optional<bool> feed_pending;                       // 29
    std::optional<int32_t> execution_clock;                 // 30

    // Sets fields 20, 22, 24 to 27 from the figures.
    void set_usage(const UsageFigures& usage);

    // The exact number of bytes `encode` writes.
    size_t encoded_len() const { return measured_len(*this); }
    // Writes the encoding; the writer has room for exactly encoded_len() bytes.
    void encode(Writer& w) const { fields(w); }

    template <class Sink>
    void fields(Sink& s) const {
        std::visit(
            [&s](const auto& o) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(o)>, std::monostate>)
                    s.message(std::decay_t<decltype(o)>::OUTCOME_FIELD, o);
            },
            outcome);
        s.uint64(20, total_execution_time_micros);
        s.optional_uint64(22, max_suspensions);
        s.optional_string(23, script_name);
        s.uint64(24, feed_execution_time_micros);
        s.optional_uint64(25, max_feed_duration_micros);
        s.optional_uint64(26, max_turn_duration_micros);
        s.optional_uint64(27, max_total_sleep_micros);
        s.optional_bool(29, feed_pending);
        s.optional_int32(30, execution_clock);
    }
};

// The `exception` outcome of a RuntimeError with this message, no traceback and no data;
// nothing else set.
ServerResponse runtime_error_response(std::string_view text);

// The `ack` outcome; nothing else set.
ServerResponse ack_response();

// The `error_text` outcome carrying the text; nothing else set.
ServerResponse error_text_response(std::string_view text);

}  // namespace orvik::proto::wire
