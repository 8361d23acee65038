#include "nax_orvik_worker/worker.h"

#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <string>

#include <fmt/format.h>
#include <gmp.h>

#include "orvik_alloc/alloc.h"
#include "orvik_platform/exit_code.h"
#include "orvik_platform/io.h"
#include "orvik_platform/panic.h"
#include "orvik_platform/thread.h"
#include "orvik_proto/wire/frame.h"

namespace nax_orvik_worker {

namespace platform = orvik::platform;
namespace wire = orvik::proto::wire;
using orvik::platform::ExitCode;
using orvik::proto::worker::RequestOutcome;
using orvik::proto::worker::WorkerSession;

namespace {

constexpr int STDIN = 0;
constexpr int STDOUT = 1;
constexpr int STDERR = 2;

// One of the worker's own lines on standard error. Failing to write it is a broken invariant.
void write_stderr_line(std::string_view text) {
    std::string line = fmt::format("{}\n", text);
    if (!platform::write_all(STDERR, line))
        platform::panic(fmt::format("failed printing to stderr: {}", std::strerror(errno)));
}

// The panic path's last response: the bare error text, unless a frame is half written.
void panic_frame_sink(std::string_view text) noexcept {
    if (!wire::response_stream_idle()) return;
    (void)wire::write_response_frame(STDOUT, wire::error_text_response(text));
}

// The worker's report of an error after which the process ends.
void report_fatal(const WorkerSession& session, std::string_view text) {
    write_stderr_line(fmt::format("nax-orvik-worker fatal error: {}", text));
    (void)wire::write_response_frame(STDOUT,
                                     orvik::proto::worker::session_error_response(session, text));
}

// Recomputes the memory limit; false when the allocator is not the process's allocator.
bool recompute_memory_limit(const orvik::alloc::SessionLimits& limits) {
    auto updated = orvik::alloc::update_memory_limit(limits);
    if (updated) return true;
    write_stderr_line(
        fmt::format("nax-orvik-worker: cannot set the memory limit: {}", updated.error()));
    return false;
}

class StdoutSink final : public orvik::proto::worker::ResponseSink {
  public:
    std::expected<void, wire::FrameError> send(const wire::ServerResponse& response) override {
        return wire::write_response_frame(STDOUT, response);
    }
    void update_memory_limit(const orvik::alloc::SessionLimits& limits) override {
        (void)recompute_memory_limit(limits);
    }
};

SessionFactory g_make_session = nullptr;

uint32_t worker_thread_body(void*) noexcept {
    return run_worker_loop(g_make_session);
}

std::unique_ptr<WorkerSession> make_worker_session() {
    return std::make_unique<WorkerSession>();
}

}  // namespace

uint32_t run_worker_loop(SessionFactory make_session) {
    platform::set_panic_frame_sink(&panic_frame_sink);
    wire::FrameReader reader(STDIN);
    std::unique_ptr<WorkerSession> session = make_session();
    StdoutSink sink;
    if (!recompute_memory_limit(session->session_limits())) return code(ExitCode::StartupFailed);

    for (;;) {
        auto next = reader.next();
        if (!next) {
            wire::FrameError& error = next.error();
            if (auto* decode = std::get_if<wire::FrameError::Decode>(&error.kind)) {
                // The session is untouched and the limit not recomputed.
                auto answer = orvik::proto::worker::protocol_violation_response(
                    fmt::format("malformed request: {}", decode->error.to_string()));
                if (!wire::write_response_frame(STDOUT, answer))
                    return code(ExitCode::ResponseWriteFailed);
                continue;
            }
            report_fatal(*session, fmt::format("malformed request frame: {}", error.to_string()));
            return code(ExitCode::BadFrame);
        }
        if (!*next) return code(ExitCode::Ok);

        auto handled = session->handle_request(std::move(**next), sink);
        if (!recompute_memory_limit(session->session_limits()))
            return code(ExitCode::StartupFailed);
        if (!handled) {
            if (auto* large = std::get_if<wire::FrameError::TooLarge>(&handled.error().kind)) {
                report_fatal(*session,
                             fmt::format("response frame of {} bytes exceeds maximum of {} bytes",
                                         large->len, large->max));
                return code(ExitCode::BadFrame);
            }
            return code(ExitCode::ResponseWriteFailed);
        }
        switch (*handled) {
            case RequestOutcome::Continue:
                break;
            case RequestOutcome::Stop:
                return code(ExitCode::Ok);
            case RequestOutcome::StopAfterError:
                return code(ExitCode::HandlerStopped);
        }
    }
}

namespace {

// GMP passes the old size to realloc and the size to free, so its blocks need no header. Its
// blocks are 16-byte aligned, like malloc's.
constexpr size_t GMP_ALIGN = 16;
void* gmp_alloc(size_t size) {
    return orvik::alloc::alloc(size, GMP_ALIGN);
}
void* gmp_realloc(void* p, size_t old_size, size_t new_size) {
    return orvik::alloc::realloc(p, GMP_ALIGN, old_size, new_size);
}
void gmp_free(void* p, size_t size) {
    orvik::alloc::dealloc(p, size, GMP_ALIGN);
}

}  // namespace

void route_library_allocations() noexcept {
    mp_set_memory_functions(&gmp_alloc, &gmp_realloc, &gmp_free);
}

void keep_freed_memory() noexcept {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

uint32_t worker_main(size_t stack_size, SessionFactory make_session) {
    g_make_session = make_session;
    auto result = platform::run_on_thread("orvik-worker", stack_size, &worker_thread_body, nullptr);
    if (!result) {
        write_stderr_line(
            fmt::format("nax-orvik-worker: cannot start the worker thread: {}", result.error()));
        return code(ExitCode::StartupFailed);
    }
    return *result;
}

uint32_t worker_main() {
    return worker_main(WORKER_STACK_SIZE, &make_worker_session);
}

}  // namespace nax_orvik_worker
