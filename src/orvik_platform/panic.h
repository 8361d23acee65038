// Broken internal invariants stop the worker.
//
// A panic is never used for a Python-level failure or for bad input: those are values
// (std::expected) that the caller decides on. A panic means the worker's own state can no
// longer be trusted, so the process ends at once without unwinding: the installed frame sink
// gets one chance to send a last "worker panicked: ..." response, a report naming the thread
// goes to standard error, and the process exits with code 101.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "orvik_platform/exit_code.h"

namespace orvik::platform {

inline constexpr int kPanicExitCode = static_cast<int>(ExitCode::Panic);

// Receives the full panic text ("worker panicked: panicked at FILE:LINE:COL:\nMSG") once, on
// the panicking thread, before the stderr report. It must not panic itself; if it does, the
// process exits 101 silently.
using PanicFrameSink = void (*)(std::string_view text) noexcept;

// Installs the sink (nullptr removes it). Process-wide.
void set_panic_frame_sink(PanicFrameSink sink) noexcept;

// Names the thread in the stderr report; the worker thread sets "orvik-worker".
void set_panic_thread_name(const char* name) noexcept;

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current()) noexcept;

// Installs std::set_terminate so that an escaped C++ exception or std::terminate becomes a
// panic carrying the exception's what().
void install_terminate_handler() noexcept;

namespace detail {
[[noreturn]] void assert_failed(const char* condition, std::source_location where) noexcept;
[[noreturn]] void assert_failed_msg(const char* condition, std::string message,
                                    std::source_location where) noexcept;
[[noreturn]] void unreachable(std::string message, std::source_location where) noexcept;
}  // namespace detail

}  // namespace orvik::platform

// ORVIK_ASSERT(cond): panics with "assertion failed: cond".
#define ORVIK_ASSERT(cond)                                                                    \
    do {                                                                                      \
        if (!(cond)) [[unlikely]]                                                             \
            ::orvik::platform::detail::assert_failed(#cond, std::source_location::current()); \
    } while (0)

// ORVIK_ASSERT_MSG(cond, "fmt", args...): panics with the formatted message.
#define ORVIK_ASSERT_MSG(cond, ...)                                                         \
    do {                                                                                    \
        if (!(cond)) [[unlikely]]                                                           \
            ::orvik::platform::detail::assert_failed_msg(#cond, ::fmt::format(__VA_ARGS__), \
                                                         std::source_location::current());  \
    } while (0)

// ORVIK_UNREACHABLE("fmt", args...): panics with
// "internal error: entered unreachable code: <message>".
#define ORVIK_UNREACHABLE(...)                                         \
    ::orvik::platform::detail::unreachable(::fmt::format(__VA_ARGS__), \
                                           std::source_location::current())
