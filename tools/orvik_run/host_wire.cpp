#include "orvik_run/host_wire.h"

#include <bit>

namespace orvik_run::wire {

namespace pw = orvik::proto::wire;
using pw::Measurer;
using pw::Writer;

// ---------------------------------------------------------------------------------------------
// Encoding

template <class Sink>
void Node::fields(Sink& s) const {
    switch (kind.index()) {
        case 0:
            s.message(2, EmptyMessage{});
            break;
        case 1:
            s.present_bool(4, std::get<1>(kind));
            break;
        case 2:
            s.present_uint64(5, pw::zigzag(std::get<2>(kind)));
            break;
        case 3:
            s.present_float64(7, std::get<3>(kind));
            break;
        case 4:
            s.present_string(8, std::get<4>(kind));
            break;
        case 5:
            s.present_string(9, std::get<5>(kind));
            break;
        case 6:
            s.message(14, std::get<6>(kind));
            break;
        case 7:
            s.message(17, std::get<7>(kind));
            break;
        case 8:
            s.message(19, std::get<8>(kind));
            break;
        case 9:
            s.message(11, std::get<9>(kind));
            break;
        case 10:
            s.message(13, std::get<10>(kind));
            break;
        case 11:
            s.message(28, std::get<11>(kind));
            break;
        case 12:
            s.message(12, std::get<12>(kind));
            break;
    }
}

template <class Sink>
void ExtFunctionResult::fields(Sink& s) const {
    switch (kind.index()) {
        case 0:
            s.present_uint64(1, std::get<0>(kind));
            break;
        case 1:
            s.message(2, std::get<1>(kind));
            break;
        case 2:
            s.present_uint64(3, std::get<2>(kind));
            break;
        case 3:
            s.present_string(4, std::get<3>(kind));
            break;
        case 4:
            s.message(5, std::get<4>(kind));
            break;
        case 5:
            s.message(6, std::get<5>(kind));
            break;
    }
}

template <class Sink>
void ClientRequest::fields(Sink& s) const {
    switch (kind.index()) {
        case 0:
            s.message(1, std::get<0>(kind));
            break;
        case 1:
            s.message(3, std::get<1>(kind));
            break;
        case 2:
            s.message(4, std::get<2>(kind));
            break;
        case 3:
            s.message(5, std::get<3>(kind));
            break;
        case 4:
            s.message(6, std::get<4>(kind));
            break;
    }
}

void Arena::add(const Node& node) {
    nodes.push_back(pw::encode_to_bytes(node));
    node_count = static_cast<uint32_t>(nodes.size());
}

Bytes encode(const ClientRequest& request) {
    return pw::encode_to_bytes(request);
}

// ---------------------------------------------------------------------------------------------
// Decoding

namespace {

using pw::labelled;
using pw::skip_field;

// A known field of an unexpected wire type is read as an unknown one.
bool is(WireType actual, WireType expected) {
    return actual == expected;
}
constexpr WireType VARINT = WireType::Varint;
constexpr WireType DELIMITED = WireType::LengthDelimited;
constexpr WireType FIXED64 = WireType::SixtyFourBit;

struct CodeLocIn {
    CodeLoc& loc;
};
struct StackFrameIn {
    StackFrame& frame;
};
struct ExceptionIn {
    RaisedException& exception;
};
struct ExceptionOutcomeIn {
    RaisedException& exception;
};
struct PrintOutputIn {
    std::vector<PrintChunk>& chunks;
};
struct PrintChunkIn {
    PrintChunk& chunk;
};
struct FunctionCallIn {
    FunctionCall& call;
};
struct ResolveFuturesIn {
    std::vector<uint32_t>& ids;
};
struct TextIn {
    std::string& text;  // field 1 of the message
};
struct TimeZoneIn {
    TimeZone& tz;
};
struct DateTimeNowIn {
    std::optional<TimeZone>& tz;
};
struct GetenvIn {
    OsCall& call;
};
struct CallerIn {
    std::string& caller;
};
struct SleepIn {
    double& delay;
};
struct ImportIn {
    OsCall& call;
};
struct ArenaIn {
    Arena& arena;
};
struct OpenIn {
    OsCall& call;
};
struct ScanIn {
    OsCall& call;
};
struct SkipAll {};
struct OsCallIn {
    OsCall& call;
};
struct ResponseIn {
    ServerResponse& response;
};

template <class M>
DecodeStatus nested(M m, Reader& r, WireType wt, Depth depth) {
    return pw::merge_message(m, r, wt, depth);
}

DecodeStatus merge_field(SkipAll&, uint32_t number, WireType wt, Reader& r, Depth depth) {
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(CodeLocIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, VARINT)) return pw::merge_uint32(m.loc.line, r, wt);
    if (number == 2 && is(wt, VARINT)) return pw::merge_uint32(m.loc.column, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(StackFrameIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    StackFrame& f = m.frame;
    switch (number) {
        case 1:
            if (is(wt, DELIMITED)) return labelled(pw::merge_string(f.filename, r, wt), "StackFrame", "filename");
            break;
        case 2:
            if (is(wt, DELIMITED)) return nested(CodeLocIn{f.start}, r, wt, depth);
            break;
        case 3:
            if (is(wt, DELIMITED)) return nested(CodeLocIn{f.end}, r, wt, depth);
            break;
        case 4:
            if (is(wt, DELIMITED)) return labelled(pw::merge_optional_string(f.frame_name, r, wt), "StackFrame", "frame_name");
            break;
        case 5:
            if (is(wt, DELIMITED)) return labelled(pw::merge_optional_string(f.preview_line, r, wt), "StackFrame", "preview_line");
            break;
        case 6:
            if (is(wt, VARINT)) return pw::merge_bool(f.hide_caret, r, wt);
            break;
        case 7:
            if (is(wt, VARINT)) return pw::merge_bool(f.hide_frame_name, r, wt);
            break;
    }
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(ExceptionIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    RaisedException& e = m.exception;
    switch (number) {
        case 1:
            if (is(wt, DELIMITED)) return labelled(pw::merge_string(e.exc_type, r, wt), "RaisedException", "exc_type");
            break;
        case 2:
            if (is(wt, DELIMITED)) return labelled(pw::merge_optional_string(e.message, r, wt), "RaisedException", "message");
            break;
        case 3:
            if (is(wt, DELIMITED)) {
                if (auto s = pw::reserve_charged(e.traceback); !s) return s;
                return nested(StackFrameIn{e.traceback.emplace_back()}, r, wt, depth);
            }
            break;
    }
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(ExceptionOutcomeIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return nested(ExceptionIn{m.exception}, r, wt, depth);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(PrintChunkIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, VARINT)) return pw::merge_int32(m.chunk.stream, r, wt);
    if (number == 2 && is(wt, DELIMITED)) return labelled(pw::merge_string(m.chunk.text, r, wt), "PrintChunk", "text");
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(PrintOutputIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) {
        if (auto s = pw::reserve_charged(m.chunks); !s) return s;
        return nested(PrintChunkIn{m.chunks.emplace_back()}, r, wt, depth);
    }
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(FunctionCallIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return labelled(pw::merge_string(m.call.function_name, r, wt), "FunctionCall", "function_name");
    if (number == 4 && is(wt, VARINT)) return pw::merge_uint32(m.call.call_id, r, wt);
    return skip_field(r, number, wt, depth);
}

// A repeated uint32, packed or not.
DecodeStatus merge_ids(std::vector<uint32_t>& ids, Reader& r, WireType wt) {
    if (wt == WireType::Varint) {
        auto v = r.read_varint();
        if (!v) return std::unexpected(std::move(v.error()));
        return pw::push_charged(ids, static_cast<uint32_t>(*v));
    }
    auto body = r.read_length_delimited();
    if (!body) return std::unexpected(std::move(body.error()));
    Reader inner(*body);
    while (inner.remaining() > 0) {
        auto v = inner.read_varint();
        if (!v) return std::unexpected(std::move(v.error()));
        if (auto s = pw::push_charged(ids, static_cast<uint32_t>(*v)); !s) return s;
    }
    return {};
}

DecodeStatus merge_field(ResolveFuturesIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && (is(wt, VARINT) || is(wt, DELIMITED))) return merge_ids(m.ids, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(TextIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return pw::merge_string(m.text, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(TimeZoneIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, VARINT)) return pw::merge_int32(m.tz.offset_seconds, r, wt);
    if (number == 2 && is(wt, DELIMITED)) return pw::merge_optional_string(m.tz.name, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(DateTimeNowIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) {
        if (!m.tz) m.tz.emplace();
        return nested(TimeZoneIn{*m.tz}, r, wt, depth);
    }
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(GetenvIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return pw::merge_string(m.call.key, r, wt);
    if (number == 2 && is(wt, VARINT)) return pw::merge_uint32(m.call.default_root, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(CallerIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return pw::merge_string(m.caller, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(SleepIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, FIXED64)) return pw::merge_double(m.delay, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(ImportIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return pw::merge_string(m.call.module, r, wt);
    if (number == 2 && is(wt, DELIMITED)) return pw::merge_repeated_string(m.call.search_path, r, wt);
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(ArenaIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, VARINT)) return pw::merge_uint32(m.arena.node_count, r, wt);
    if (number == 2 && is(wt, DELIMITED)) {
        if (auto s = pw::reserve_charged(m.arena.nodes); !s) return s;
        return pw::merge_bytes(m.arena.nodes.emplace_back(), r, wt);
    }
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(OpenIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return labelled(pw::merge_string(m.call.path, r, wt), "Open", "path");
    if (number == 2 && is(wt, DELIMITED)) return labelled(pw::merge_string(m.call.mode, r, wt), "Open", "mode");
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(ScanIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1 && is(wt, DELIMITED)) return labelled(pw::merge_string(m.call.path, r, wt), "Scan", "path");
    if (number == 2 && is(wt, VARINT)) {
        uint32_t depth_value = 0;
        if (auto s = pw::merge_uint32(depth_value, r, wt); !s) return s;
        m.call.max_depth = depth_value;
        return {};
    }
    if (number == 3 && is(wt, VARINT)) return pw::merge_bool(m.call.follow_symlinks, r, wt);
    return skip_field(r, number, wt, depth);
}

// Members of the oneof `call` other than the ones read are skipped; the last member present is
// the call's kind, as for any oneof.
DecodeStatus merge_field(OsCallIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    OsCall& c = m.call;
    auto member = [&](auto&& merge) -> DecodeStatus {
        if (c.kind != number) {
            // Another member replaces the one set: its fields start from defaults.
            OsCall fresh;
            fresh.call_id = c.call_id;
            fresh.values = std::move(c.values);
            c = std::move(fresh);
        }
        if (auto s = merge(); !s) return s;
        c.kind = number;
        return {};
    };
    if (number == 1 && is(wt, VARINT)) return pw::merge_uint32(c.call_id, r, wt);
    if (number == 50 && is(wt, DELIMITED)) {
        if (!c.values) c.values.emplace();
        return nested(ArenaIn{*c.values}, r, wt, depth);
    }
    if (number >= 2 && number <= 13 && is(wt, DELIMITED))
        return member([&] { return pw::merge_string(c.path, r, wt); });
    if (number >= 14 && number <= 36 && is(wt, DELIMITED)) {
        switch (number) {
            case OsCall::GETENV:
                return member([&] { return nested(GetenvIn{c}, r, wt, depth); });
            case OsCall::DATE_TIME_NOW:
                return member([&] { return nested(DateTimeNowIn{c.tz}, r, wt, depth); });
            case OsCall::TIME:
                return member([&] { return nested(CallerIn{c.caller}, r, wt, depth); });
            case OsCall::SLEEP:
            case OsCall::SYSTEM_SLEEP:
            case OsCall::ASYNC_SLEEP:
            case OsCall::ASYNC_SYSTEM_SLEEP:
                return member([&] { return nested(SleepIn{c.delay}, r, wt, depth); });
            case OsCall::IMPORT_MODULE:
                return member([&] { return nested(ImportIn{c}, r, wt, depth); });
            case OsCall::OPEN:
                return member([&] { return nested(OpenIn{c}, r, wt, depth); });
            case OsCall::SCAN:
                return member([&] { return nested(ScanIn{c}, r, wt, depth); });
            default:
                return member([&] { return nested(SkipAll{}, r, wt, depth); });
        }
    }
    return skip_field(r, number, wt, depth);
}

DecodeStatus merge_field(ResponseIn& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    ServerResponse& resp = m.response;
    if (number == 24 && is(wt, VARINT)) return pw::merge_uint64(resp.feed_execution_time_micros, r, wt);
    bool outcome_member = (number >= 1 && number <= 11) || number == 14 || number == 15;
    if (!outcome_member || !is(wt, DELIMITED)) return skip_field(r, number, wt, depth);
    if (resp.outcome != number) {
        // Another member of the oneof replaces the one set.
        ServerResponse fresh;
        fresh.feed_execution_time_micros = resp.feed_execution_time_micros;
        resp = std::move(fresh);
    }
    DecodeStatus status;
    switch (number) {
        case ServerResponse::PRINT:
            status = nested(PrintOutputIn{resp.print}, r, wt, depth);
            break;
        case ServerResponse::FUNCTION_CALL:
            status = nested(FunctionCallIn{resp.function_call}, r, wt, depth);
            break;
        case ServerResponse::OS_CALL:
            status = nested(OsCallIn{resp.os_call}, r, wt, depth);
            break;
        case ServerResponse::RESOLVE_FUTURES:
            status = nested(ResolveFuturesIn{resp.pending_call_ids}, r, wt, depth);
            break;
        case ServerResponse::EXCEPTION:
            status = nested(ExceptionOutcomeIn{resp.exception}, r, wt, depth);
            break;
        case ServerResponse::TYPE_CHECK_REPORT:
        case ServerResponse::ERROR_TEXT:
        case ServerResponse::CONFIGURATION_ERROR:
            status = nested(TextIn{resp.text}, r, wt, depth);
            break;
        default:
            status = nested(SkipAll{}, r, wt, depth);
            break;
    }
    if (!status) return status;
    resp.outcome = number;
    return {};
}

}  // namespace

std::string_view outcome_name(uint32_t outcome) noexcept {
    switch (outcome) {
        case ServerResponse::PRINT:
            return "print";
        case ServerResponse::FUNCTION_CALL:
            return "function_call";
        case ServerResponse::OS_CALL:
            return "os_call";
        case ServerResponse::NAME_LOOKUP:
            return "name_lookup";
        case ServerResponse::RESOLVE_FUTURES:
            return "resolve_futures";
        case ServerResponse::COMPLETE:
            return "complete";
        case ServerResponse::EXCEPTION:
            return "exception";
        case ServerResponse::TYPE_CHECK_REPORT:
            return "type_check_report";
        case ServerResponse::DUMP:
            return "dump";
        case ServerResponse::ACK:
            return "ack";
        case ServerResponse::ERROR_TEXT:
            return "error_text";
        case ServerResponse::CONFIGURATION_ERROR:
            return "configuration_error";
        case ServerResponse::ASYNC_CALLS:
            return "async_calls";
        default:
            return "None";
    }
}

std::expected<ServerResponse, std::string> decode_response(std::span<const uint8_t> body) {
    pw::DecodeBudgetScope budget;
    ServerResponse response;
    ResponseIn in{response};
    Reader reader(body);
    if (auto s = pw::merge_top_level(in, reader); !s) return std::unexpected(s.error().to_string());
    return response;
}

template void Node::fields<Measurer>(Measurer&) const;
template void Node::fields<Writer>(Writer&) const;

}  // namespace orvik_run::wire
