// The host's side of the wire schema (tools/proto/orvik.proto): the requests it writes
// (encoded with the worker's codec templates) and the parts of the responses it reads. Fields
// the host never reads are skipped like unknown ones; so is a known field of another wire type,
// as Protocol Buffers readers do.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvik_proto/wire/codec.h"

namespace orvik_run::wire {

using orvik::proto::wire::Bytes;
using orvik::proto::wire::Decoded;
using orvik::proto::wire::DecodeStatus;
using orvik::proto::wire::Depth;
using orvik::proto::wire::Reader;
using orvik::proto::wire::WireType;

// ---------------------------------------------------------------------------------------------
// Values

// An empty message (`Empty`, `NotHandled`).
struct EmptyMessage {
    template <class Sink>
    void fields(Sink&) const {}
};

struct NodePair {
    uint32_t key = 0;
    uint32_t value = 0;
    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, key);
        s.uint32(2, value);
    }
};

struct NodePairs {
    std::vector<NodePair> pairs;
    template <class Sink>
    void fields(Sink& s) const {
        s.repeated_message(1, pairs);
    }
};

struct NodeList {
    std::vector<uint32_t> items;
    template <class Sink>
    void fields(Sink& s) const {
        s.packed_uint32(1, items);
    }
};

struct NamedTupleNode {
    std::string type_name;
    std::vector<std::string> field_names;
    std::vector<uint32_t> values;
    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, type_name);
        s.repeated_string(2, field_names);
        s.packed_uint32(3, values);
    }
};

struct FileHandle {
    std::string path;
    std::string mode;
    uint64_t position = 0;
    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, path);
        s.string(2, mode);
        s.uint64(3, position);
    }
};

struct Date {
    int32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
    template <class Sink>
    void fields(Sink& s) const {
        s.int32(1, year);
        s.uint32(2, month);
        s.uint32(3, day);
    }
};

struct DateTime {
    int32_t year = 0;
    uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
    std::optional<int32_t> offset_seconds;
    std::optional<std::string> timezone_name;
    template <class Sink>
    void fields(Sink& s) const {
        s.int32(1, year);
        s.uint32(2, month);
        s.uint32(3, day);
        s.uint32(4, hour);
        s.uint32(5, minute);
        s.uint32(6, second);
        s.uint32(7, microsecond);
        s.optional_int32(8, offset_seconds);
        s.optional_string(9, timezone_name);
    }
};

// The value nodes the host sends (`OrvikNode`), one member of the oneof set.
struct Node {
    // index: 0 none (2), 1 bool (4), 2 int (5), 3 float (7), 4 string (8), 5 bytes (9),
    // 6 dict (14), 7 date (17), 8 date_time (19), 9 list (11), 10 named_tuple (13),
    // 11 file_handle (28), 12 tuple (12)
    std::variant<EmptyMessage, bool, int64_t, double, std::string, std::string, NodePairs, Date,
                 DateTime, NodeList, NamedTupleNode, FileHandle, NodeList>
        kind;

    static Node none() { return make<0>(EmptyMessage{}); }
    static Node boolean(bool b) { return make<1>(b); }
    static Node integer(int64_t v) { return make<2>(v); }
    static Node floating(double v) { return make<3>(v); }
    static Node string(std::string v) { return make<4>(std::move(v)); }
    static Node bytes(std::string v) { return make<5>(std::move(v)); }
    static Node dict(NodePairs v) { return make<6>(std::move(v)); }
    static Node date(Date v) { return make<7>(v); }
    static Node date_time(DateTime v) { return make<8>(std::move(v)); }
    static Node list(NodeList v) { return make<9>(std::move(v)); }
    static Node named_tuple(NamedTupleNode v) { return make<10>(std::move(v)); }
    static Node file_handle(FileHandle v) { return make<11>(std::move(v)); }
    static Node tuple(NodeList v) { return make<12>(std::move(v)); }

    template <class Sink>
    void fields(Sink& s) const;

  private:
    template <size_t I, class T>
    static Node make(T&& value) {
        Node node;
        node.kind.template emplace<I>(std::forward<T>(value));
        return node;
    }
};

// An `Arena`: the node count and each node's encoded body. Nodes received from the worker are
// kept as the bytes they came in and sent back unchanged.
struct Arena {
    uint32_t node_count = 0;
    std::vector<Bytes> nodes;

    void add(const Node& node);
    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, node_count);
        for (const Bytes& node : nodes)
            s.present_bytes(2, node);
    }
};

// ---------------------------------------------------------------------------------------------
// Exceptions

struct CodeLoc {
    uint32_t line = 0;
    uint32_t column = 0;  // in characters of the line, from 1
};

struct StackFrame {
    std::string filename;
    CodeLoc start;
    CodeLoc end;
    std::optional<std::string> frame_name;
    std::optional<std::string> preview_line;
    bool hide_caret = false;
    bool hide_frame_name = false;
};

struct RaisedException {
    std::string exc_type;
    std::optional<std::string> message;
    std::vector<StackFrame> traceback;  // read from the worker; never sent

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, exc_type);
        s.optional_string(2, message);
    }
};

// ---------------------------------------------------------------------------------------------
// Requests

struct ResourceLimits {
    std::optional<uint64_t> max_memory_bytes;
    std::optional<uint64_t> max_recursion_depth;
    std::optional<uint64_t> max_feed_duration_micros;
    template <class Sink>
    void fields(Sink& s) const {
        s.optional_uint64(2, max_memory_bytes);
        s.optional_uint64(4, max_recursion_depth);
        s.optional_uint64(6, max_feed_duration_micros);
    }
};

struct Configure {
    std::string script_name;
    std::optional<ResourceLimits> limits;
    bool type_check = false;
    uint32_t type_check_format = 0;
    uint32_t protocol_version = 0;
    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, script_name);
        if (limits) s.message(2, *limits);
        s.boolean(3, type_check);
        s.uint32(7, type_check_format);
        s.uint32(9, protocol_version);
    }
};

struct Feed {
    std::string code;
    bool skip_type_check = false;
    std::string cwd;
    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, code);
        s.boolean(4, skip_type_check);
        s.string(5, cwd);
    }
};

struct ModuleFile {
    std::string path;
    std::string source;
    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, path);
        s.string(2, source);
    }
};

// The answer to one external call; the oneof's member set.
struct ExtFunctionResult {
    // index + 1 = field number: 1 return_value, 2 exception, 3 future, 4 error, 5 not_handled,
    // 6 module_file
    std::variant<uint32_t, RaisedException, uint32_t, std::string, EmptyMessage, ModuleFile> kind;

    static ExtFunctionResult return_value(uint32_t node) { return make<0>(node); }
    static ExtFunctionResult exception(RaisedException e) { return make<1>(std::move(e)); }
    static ExtFunctionResult future(uint32_t call_id) { return make<2>(call_id); }
    static ExtFunctionResult error(std::string text) { return make<3>(std::move(text)); }
    static ExtFunctionResult not_handled() { return make<4>(EmptyMessage{}); }
    static ExtFunctionResult module_file(ModuleFile m) { return make<5>(std::move(m)); }

    template <class Sink>
    void fields(Sink& s) const;

  private:
    template <size_t I, class T>
    static ExtFunctionResult make(T&& value) {
        ExtFunctionResult result;
        result.kind.template emplace<I>(std::forward<T>(value));
        return result;
    }
};

struct ResumeCall {
    uint32_t call_id = 0;
    ExtFunctionResult result = ExtFunctionResult::not_handled();
    std::optional<Arena> values;
    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, call_id);
        s.message(2, result);
        if (values) s.message(3, *values);
    }
};

struct FutureResult {
    uint32_t call_id = 0;
    ExtFunctionResult result = ExtFunctionResult::return_value(0);
    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, call_id);
        s.message(2, result);
    }
};

struct ResumeFutures {
    std::vector<FutureResult> results;
    Arena values;
    template <class Sink>
    void fields(Sink& s) const {
        s.repeated_message(1, results);
        s.message(2, values);
    }
};

// A name lookup answered as undefined.
struct ResumeNameLookupUndefined {
    template <class Sink>
    void fields(Sink& s) const {
        s.message(3, EmptyMessage{});
    }
};

struct ClientRequest {
    // index + 1 = field number of the kind: 1 configure, 3 feed, 4 resume_call,
    // 5 resume_name_lookup, 6 resume_futures
    std::variant<Configure, Feed, ResumeCall, ResumeNameLookupUndefined, ResumeFutures> kind;

    template <class Sink>
    void fields(Sink& s) const;
};

// The request's frame body.
Bytes encode(const ClientRequest& request);

// ---------------------------------------------------------------------------------------------
// Responses

struct PrintChunk {
    int32_t stream = 0;  // 2 standard error, anything else standard output
    std::string text;
};

struct FunctionCall {
    std::string function_name;
    uint32_t call_id = 0;
};

struct TimeZone {
    int32_t offset_seconds = 0;
    std::optional<std::string> name;
};

// An operating-system call: its kind (the field number of the oneof member, 0 when none) and
// the arguments of the kinds this host answers.
struct OsCall {
    uint32_t call_id = 0;
    uint32_t kind = 0;
    std::string path;         // 2 to 13: the bare path arms; open
    std::string mode;         // open
    std::optional<uint32_t> max_depth;  // scan
    bool follow_symlinks = false;       // scan
    std::string key;          // getenv
    uint32_t default_root = 0;  // getenv
    std::optional<TimeZone> tz;  // date_time_now
    std::string caller;       // time
    double delay = 0;         // sleep, system_sleep (their seconds), async_sleep, async_system_sleep
    std::string module;       // import_module
    std::vector<std::string> search_path;  // import_module
    std::optional<Arena> values;

    // The oneof member names by field number ("exists", "getenv", ...).
    static constexpr uint32_t EXISTS = 2, IS_FILE = 3, IS_DIR = 4, IS_SYMLINK = 5, READ_TEXT = 6,
                              READ_BYTES = 7, STAT = 8, ITERDIR = 9, RESOLVE = 10, OPEN = 18, GETENV = 21,
                              GET_ENVIRON = 22, DATE_TODAY = 23, DATE_TIME_NOW = 24, TIME = 26, SLEEP = 27,
                              ASYNC_SLEEP = 28, SYSTEM_SLEEP = 29, ASYNC_SYSTEM_SLEEP = 30, IMPORT_MODULE = 31,
                              SCAN = 33;
};

struct ServerResponse {
    // The oneof `outcome`'s field number, 0 when none is set.
    uint32_t outcome = 0;
    std::vector<PrintChunk> print;           // 1
    FunctionCall function_call;              // 2
    OsCall os_call;                          // 3
    std::vector<uint32_t> pending_call_ids;  // 5 resolve_futures
    RaisedException exception;               // 7
    std::string text;                        // 8 type_check_report, 11 error_text,
                                             // 14 configuration_error
    uint64_t feed_execution_time_micros = 0;

    static constexpr uint32_t PRINT = 1, FUNCTION_CALL = 2, OS_CALL = 3, NAME_LOOKUP = 4,
                              RESOLVE_FUTURES = 5, COMPLETE = 6, EXCEPTION = 7,
                              TYPE_CHECK_REPORT = 8, DUMP = 9, ACK = 10, ERROR_TEXT = 11,
                              CONFIGURATION_ERROR = 14, ASYNC_CALLS = 15;
};

// The oneof member's name as the schema spells it ("print", "os_call", ...), "None" for none.
std::string_view outcome_name(uint32_t outcome) noexcept;

// Decodes one frame body; the error is the decode error's text.
std::expected<ServerResponse, std::string> decode_response(std::span<const uint8_t> body);

}  // namespace orvik_run::wire
