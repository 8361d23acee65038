// libFuzzer target over the whole road of a feed: the input becomes `Feed.code` of a session
// configured with small limits (parse, conversion, compilation, run, the answer's export). The
// first byte picks the form: odd, the remaining bytes as text (when they are UTF-8); even, each
// remaining byte one token of a soup of Python's keywords, operators, brackets, names, literals
// and line structure.
//
// Beyond "no crash, no leak, no undefined behaviour": every feed is answered, the session takes
// the next feed afterwards, and no allocation meets the allocator's hard ceiling (which ends the
// process with exit code 65: a limit the interpreter failed to check first).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "nax_orvik_worker/worker.h"
#include "orvik_alloc/alloc.h"
#include "orvik_platform/panic.h"
#include "orvik_platform/thread.h"
#include "orvik_types/unicode.h"
#include "orvik_proto/worker/session.h"

namespace {

namespace wire = orvik::proto::wire;
namespace worker = orvik::proto::worker;

// The session's limits: small enough that a hostile input ends quickly, large enough for real
// programs.
constexpr uint64_t kMaxMemory = 32 * 1024 * 1024;
constexpr uint64_t kMaxFeedMicros = 250'000;
constexpr uint64_t kMaxRecursion = 200;

constexpr std::string_view kTokens[] = {
    "\n", "\n", "\n", "    ", "  ", " ", " ", " ", "(", ")", "[", "]", "{", "}", ":", ",", ";", ".",
    "=", "==", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "//", "%", "**", "@", "&", "|", "^",
    "~", "<<", ">>", "+=", "-=", "*=", "//=", "**=", ":=", "->", "...", "\\\n", "#", "'", "\"",
    "'''", "f'", "b'", "r'", "{x}", "x", "y", "f", "self", "A", "__init__", "__repr__", "__eq__",
    "__iter__", "__next__", "__getitem__", "__len__", "__hash__", "0", "1", "2", "10", "-1", "255",
    "10**10", "1.5", "1e308", "1j", "0x7f", "'a'", "'abc'", "b'x'", "None", "True", "False",
    "and", "or", "not", "in", "is", "if", "elif", "else", "while", "for", "break", "continue",
    "return", "def", "class", "lambda", "yield", "try", "except", "finally", "raise", "with",
    "as", "assert", "del", "global", "nonlocal", "pass", "import", "from", "async", "await",
    "match", "case", "_", "print", "len", "range", "list", "dict", "set", "tuple", "str", "int",
    "repr", "sorted", "isinstance", "type", "Exception", "ValueError", "eval", "exec", "*args",
};
static_assert(std::size(kTokens) <= 256);

class DiscardingSink final : public worker::ResponseSink {
public:
    std::expected<void, wire::FrameError> send(const wire::ServerResponse& response) override {
        last_outcome = response.outcome.index();
        return {};
    }
    void update_memory_limit(const orvik::alloc::SessionLimits& limits) override {
        (void)orvik::alloc::update_memory_limit(limits);
    }
    size_t last_outcome = 0;
};

template <class T>
wire::ClientRequest request(T kind) {
    wire::ClientRequest r;
    r.kind = std::move(kind);
    return r;
}

wire::Feed feed_of(std::string code) {
    wire::Feed f;
    f.code = std::move(code);
    f.skip_type_check = true;
    return f;
}

// Answers one request; a failed send or a missing answer is a fault of the road.
size_t answer(worker::WorkerSession& session, wire::ClientRequest r) {
    DiscardingSink sink;
    sink.last_outcome = SIZE_MAX;
    auto handled = session.handle_request(std::move(r), sink);
    if (!handled || sink.last_outcome == SIZE_MAX) {
        std::fprintf(stderr, "the session gave no answer\n");
        std::abort();
    }
    (void)orvik::alloc::update_memory_limit(session.session_limits());
    return sink.last_outcome;
}

void run_feed(std::string code) {
    // What the process holds already (libFuzzer's corpus and tables grow to tens of megabytes) is
    // not the session's: the baseline moves above it, as it stands above a worker's start-up.
    const uint64_t outside = orvik::alloc::memory_in_use();
    orvik::alloc::raise_memory_baseline(outside);
    auto session = std::make_unique<worker::WorkerSession>();
    wire::Configure configure;
    configure.protocol_version = 9;
    configure.script_name = "fuzz.py";
    wire::ResourceLimits limits;
    limits.max_memory_bytes = kMaxMemory;
    limits.max_feed_duration_micros = kMaxFeedMicros;
    limits.max_recursion_depth = kMaxRecursion;
    configure.limits = limits;
    answer(*session, request(std::move(configure)));
    answer(*session, request(feed_of(std::move(code))));
    // Whatever the feed did, a session that is ready again takes the next feed.
    if (std::holds_alternative<worker::state::Ready>(session->state)) answer(*session, request(feed_of("6 * 7")));
    session.reset();
    (void)orvik::alloc::update_memory_limit(orvik::alloc::SessionLimits{});
    orvik::alloc::lower_memory_baseline(outside);
}

struct Job {
    std::string code;
};

uint32_t run_job(void* arg) {
    run_feed(std::move(static_cast<Job*>(arg)->code));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    nax_orvik_worker::route_library_allocations();
    orvik::platform::set_panic_frame_sink([](std::string_view text) noexcept {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::abort();
    });
    (void)orvik::alloc::update_memory_limit(orvik::alloc::SessionLimits{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 14) return 0;
    Job job;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        if (!orvik::types::is_valid_utf8(rest)) return 0;
        job.code = rest;
    } else {
        for (unsigned char c : rest) job.code += kTokens[c % std::size(kTokens)];
    }
    // The worker ends the process at the allocator's ceiling without a signal, so libFuzzer keeps
    // no crash file for it: with ORVIK_FUZZ_LAST_CODE set, each feed's code is written there first.
    if (const char* last = std::getenv("ORVIK_FUZZ_LAST_CODE")) {
        if (std::FILE* f = std::fopen(last, "wb")) {
            std::fwrite(job.code.data(), 1, job.code.size(), f);
            std::fclose(f);
        }
    }
    // On a thread with the worker's own stack, as the worker runs its feeds.
    auto done = orvik::platform::run_on_thread("orvik-worker", nax_orvik_worker::WORKER_STACK_SIZE, &run_job, &job);
    if (!done) {
        std::fprintf(stderr, "cannot start the worker thread: %s\n", done.error().c_str());
        std::abort();
    }
    return 0;
}
