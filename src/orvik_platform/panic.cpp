#include "orvik_platform/panic.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "orvik_platform/io.h"

namespace orvik::platform {
namespace {

std::atomic<PanicFrameSink> g_sink{nullptr};
std::atomic<bool> g_panicking{false};
thread_local const char* t_thread_name = nullptr;

}  // namespace

void set_panic_frame_sink(PanicFrameSink sink) noexcept {
    g_sink.store(sink);
}

void set_panic_thread_name(const char* name) noexcept {
    t_thread_name = name;
}

void panic(std::string_view message, std::source_location where) noexcept {
    // A panic while panicking (in the sink, the formatting, or on a second thread) ends the
    // process silently: the first report is the one that counts.
    if (g_panicking.exchange(true)) ::_exit(kPanicExitCode);

    std::string location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
    std::string frame_text = fmt::format("worker panicked: panicked at {}:\n{}", location, message);
    if (PanicFrameSink sink = g_sink.load()) sink(frame_text);

    const char* thread = t_thread_name ? t_thread_name : "<unnamed>";
    std::string report =
        fmt::format("\nthread '{}' panicked at {}:\n{}\n", thread, location, message);
    write_all(2, report);  // nothing more can be done if this fails
    ::_exit(kPanicExitCode);
}

namespace detail {

void assert_failed(const char* condition, std::source_location where) noexcept {
    panic(fmt::format("assertion failed: {}", condition), where);
}

void assert_failed_msg(const char* condition, std::string message,
                       std::source_location where) noexcept {
    (void)condition;
    panic(message, where);
}

void unreachable(std::string message, std::source_location where) noexcept {
    panic(fmt::format("internal error: entered unreachable code: {}", message), where);
}

}  // namespace detail

void install_terminate_handler() noexcept {
    std::set_terminate([] {
        std::string what = "std::terminate called";
        if (std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what = fmt::format("uncaught C++ exception: {}", ex.what());
            } catch (...) {
                what = "uncaught C++ exception of unknown type";
            }
        }
        panic(what, std::source_location::current());
    });
}

}  // namespace orvik::platform
