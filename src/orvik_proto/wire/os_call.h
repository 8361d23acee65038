// Operating-system calls on the wire: the `OsCall` message that carries a pending operation to
// the host inside a suspension, and the conversions between it and the interpreter's
// `OsFunction`. Every failure of a conversion from the wire is a `WireError`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvik_proto/wire/arena.h"
#include "orvik_proto/wire/call_position.h"
#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/wire_error.h"
#include "orvik_types/os_call.h"

namespace orvik::proto::wire {

namespace os_msg {
struct WriteText {
    std::string path;
    std::string text;
};
struct WriteBytes {
    std::string path;
    std::string data;
};
struct Open {
    std::string path;
    std::string mode;
};
struct Mkdir {
    std::string path;
    bool parents = false;
    bool exist_ok = false;
};
struct Rename {
    std::string src;
    std::string dst;
};
struct Getenv {
    std::string key;
    uint32_t default_root = 0;  // the default value's root within OsCall.values
};
struct DateTimeNow {
    std::optional<TimeZone> tz;
};
struct Urandom {
    uint64_t size = 0;
};
struct TimeCall {
    std::string caller;
};
struct Sleep {
    double seconds = 0;
};
struct AsyncSleep {
    double delay = 0;
};
struct Import {
    std::string module;
    std::vector<std::string> search_path;
};
struct ImportStubs {
    std::vector<std::string> modules;
};
struct Scan {
    std::string path;
    std::optional<uint32_t> max_depth;
    bool follow_symlinks = false;
    std::vector<std::string> pattern;
    std::optional<bool> case_sensitive;
    bool recurse_symlinks = false;
};
struct GetTypeHints {
    // oneof target, index = field number: 1 function_name, 2 class_id
    std::variant<std::monostate, std::string, std::string> target;
};
struct CreateExclusive {
    std::string path;
    std::string mode;
    uint32_t permissions = 0;
};
struct WriteBytesAt {
    std::string path;
    uint64_t offset = 0;
    std::string data;
};
}  // namespace os_msg

struct OsCall {
    static constexpr uint32_t OUTCOME_FIELD = 3;  // as the outcome of a response
    uint32_t call_id = 0;                         // 1
    // oneof call: the variant index is the arm's field number minus 1 (0: not set). Arms 2 to 13
    // are bare path strings.
    using Call =
        std::variant<std::monostate,  // -
                     std::string, std::string, std::string,
                     std::string,  // 2 exists, 3 is_file, 4 is_dir, 5 is_symlink
                     std::string, std::string, std::string,
                     std::string,  // 6 read_text, 7 read_bytes, 8 stat, 9 iterdir
                     std::string, std::string, std::string,
                     std::string,  // 10 resolve, 11 absolute, 12 unlink, 13 rmdir
                     os_msg::WriteText, os_msg::WriteText,    // 14 write_text, 15 append_text
                     os_msg::WriteBytes, os_msg::WriteBytes,  // 16 write_bytes, 17 append_bytes
                     os_msg::Open, os_msg::Mkdir, os_msg::Rename,  // 18, 19, 20
                     os_msg::Getenv, Empty, Empty,  // 21 getenv, 22 get_environ, 23 date_today
                     os_msg::DateTimeNow, os_msg::Urandom, os_msg::TimeCall,  // 24, 25, 26 time
                     os_msg::Sleep, os_msg::AsyncSleep,  // 27 sleep, 28 async_sleep
                     os_msg::Sleep, os_msg::AsyncSleep,  // 29 system_sleep, 30 async_system_sleep
                     os_msg::Import, os_msg::ImportStubs, os_msg::Scan,  // 31 import, 32, 33
                     os_msg::GetTypeHints, os_msg::CreateExclusive,      // 34, 35
                     os_msg::WriteBytesAt>;                              // 36
    Call call;
    std::optional<Arena> values;           // 50: only for getenv
    bool allow_eager_await = false;        // 51
    std::optional<CallPosition> position;  // 52

    template <class Sink>
    void fields(Sink& s) const;
};

extern template void OsCall::fields<Measurer>(Measurer&) const;
extern template void OsCall::fields<Writer>(Writer&) const;

DecodeStatus merge_field(OsCall& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);

// The message for a pending call; never fails.
OsCall os_call_to_wire(uint32_t call_id, types::OsFunction call, bool allow_eager_await,
                       const types::Annotation& position);

// The call id and the operation back from the message. `allow_eager_await` and `position` are not
// part of the result.
std::expected<std::pair<uint32_t, types::OsFunction>, WireError> os_call_from_wire(OsCall call);

}  // namespace orvik::proto::wire
