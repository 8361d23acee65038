// The response message: every frame the worker writes carries one `ServerResponse`.
//
// The oneof `outcome` is a std::variant of outcome types; each outcome type names its field
// number (OUTCOME_FIELD) and lists its fields with a `fields` template (codec.h). A new outcome
// is a new type with those two members, appended to `Outcome`; the encoder needs no other edit.
// The usage fields follow the outcome, in ascending number order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/exception.h"

namespace orvik::proto::wire {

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

// An error after which the worker stops.
struct ErrorText {
    static constexpr uint32_t OUTCOME_FIELD = 11;
    std::string message;

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, message);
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
    using Outcome = std::variant<std::monostate, ExceptionOutcome, Ack, ErrorText>;
    Outcome outcome;  // monostate: no outcome is written

    uint64_t total_execution_time_micros = 0;          // 20
    std::optional<uint64_t> max_suspensions;           // 22
    std::optional<std::string> script_name;            // 23
    uint64_t feed_execution_time_micros = 0;           // 24
    std::optional<uint64_t> max_feed_duration_micros;  // 25
    std::optional<uint64_t> max_turn_duration_micros;  // 26
    std::optional<uint64_t> max_total_sleep_micros;    // 27
    std::optional<bool> feed_pending;                  // 29
    std::optional<int32_t> execution_clock;            // 30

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
