// Threads with a chosen stack size and name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace orvik::platform {

// Runs body on a new thread with the given stack size and OS thread name, waits for it and
// returns its result. Fails with the operating system's error text when the thread cannot be
// created.
std::expected<uint32_t, std::string> run_on_thread(const char* name, size_t stack_size,
                                                   uint32_t (*body)(void*), void* arg);

// The current thread's stack, [low, high). Read once per thread and cached.
struct StackBounds {
    uintptr_t low = 0;
    uintptr_t high = 0;
};
const StackBounds& current_stack_bounds() noexcept;

// The address of a local of the caller: how deep the stack is now.
[[gnu::always_inline]] inline uintptr_t current_stack_pointer() noexcept {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

}  // namespace orvik::platform
