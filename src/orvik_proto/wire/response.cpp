#include "orvik_proto/wire/response.h"

namespace orvik::proto::wire {

void ServerResponse::set_usage(const UsageFigures& usage) {
    total_execution_time_micros = usage.total_execution_time_micros;
    feed_execution_time_micros = usage.feed_execution_time_micros;
    max_suspensions = usage.max_suspensions;
    max_feed_duration_micros = usage.max_feed_duration_micros;
    max_turn_duration_micros = usage.max_turn_duration_micros;
    max_total_sleep_micros = usage.max_total_sleep_micros;
}

ServerResponse runtime_error_response(std::string_view text) {
    RaisedException e;
    e.exc_type = "RuntimeError";
    e.message = std::string(text);
    ServerResponse r;
    r.outcome = ExceptionOutcome{std::move(e)};
    return r;
}

ServerResponse ack_response() {
    ServerResponse r;
    r.outcome = Ack{};
    return r;
}

ServerResponse error_text_response(std::string_view text) {
    ServerResponse r;
    r.outcome = ErrorText{std::string(text)};
    return r;
}

}  // namespace orvik::proto::wire
