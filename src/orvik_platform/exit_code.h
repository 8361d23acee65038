// The process exit codes of the worker.
#pragma once

#include <cstdint>

namespace orvik::platform {

enum class ExitCode : uint32_t {
    Ok = 0,                   // input ended between frames, or the host sent Shutdown
    StartupFailed = 1,        // no worker thread, or the counting allocator is not installed
    ResponseWriteFailed = 3,  // a response frame could not be written
    HandlerStopped = 4,       // an error answer after which the worker does not go on
    AllocationFailed = 65,    // an allocation was refused by the memory limit, or failed
    BadFrame = 76,            // a request frame could not be read, or a response was too large
    Panic = 101,              // a broken invariant
};

constexpr uint32_t code(ExitCode c) noexcept {
    return static_cast<uint32_t>(c);
}

}  // namespace orvik::platform
