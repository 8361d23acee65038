// Stack growth on demand for deep recursion (the parser's nested blocks and expressions).
//
// Before a call that may recurse deeply, the remaining stack of the current thread is measured;
// when less than 100 KiB remain, the call runs on a freshly mapped 1 MiB segment and its result
// is handed back. Segments nest: deep enough recursion moves from segment to segment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "orvik_platform/thread.h"

namespace orvik::platform {

inline constexpr size_t kStackRedZone = 100 * 1024;
inline constexpr size_t kStackSegmentSize = 1024 * 1024;

namespace detail {

// The lowest stack address a call may start below without growing: the low end of the stack
// in use plus the red zone. UINTPTR_MAX until first read on a thread.
inline thread_local constinit uintptr_t stack_limit = UINTPTR_MAX;

// Reads the thread's stack bounds when not done yet; true when growth is needed now.
bool needs_new_stack() noexcept;
// Runs fn(arg) on a new segment and returns when it has finished. An exception thrown by fn
// is caught on the segment and rethrown here, after the switch back.
void run_on_new_stack(void (*fn)(void*), void* arg);

template <class F>
auto grow_slow(F& f) -> decltype(f()) {
    using R = decltype(f());
    static_assert(!std::is_reference_v<R>, "return a value from a stack-guarded call");
    if (!needs_new_stack()) return f();
    if constexpr (std::is_void_v<R>) {
        run_on_new_stack([](void* p) { (*static_cast<F*>(p))(); }, &f);
    } else {
        struct Call {
            F* f;
            std::optional<R> result;
        } call{&f, std::nullopt};
        run_on_new_stack([](void* p) {
            auto* c = static_cast<Call*>(p);
            c->result.emplace((*c->f)());
        }, &call);
        return std::move(*call.result);
    }
}

}  // namespace detail

// True when fewer than `margin` bytes (at least the red zone) remain below the caller on the
// current stack or segment: for deep walks that stop with an error instead of growing.
inline bool stack_nearly_exhausted(size_t margin) noexcept {
    if (detail::stack_limit == UINTPTR_MAX) detail::needs_new_stack();
    const uintptr_t low = detail::stack_limit - kStackRedZone;
    return current_stack_pointer() < low + std::max(margin, kStackRedZone);
}

// Runs f() and returns its result, on a new stack segment when the current one is nearly used
// up. Costs one thread-local load and a compare when no growth is needed.
template <class F>
[[gnu::always_inline]] inline auto grow_stack_if_needed(F&& f) -> decltype(f()) {
    if (current_stack_pointer() >= detail::stack_limit) [[likely]] return f();
    return detail::grow_slow(f);
}

}  // namespace orvik::platform
