// The counting allocator: every heap allocation of the process is counted against a memory
// limit that follows the session's configured maximum.
//
// The count is the sum of the sizes requested by all live allocations (headers and alignment
// padding are not counted). An allocation that would push the count above the limit word is
// refused; a refused allocation, or one the C heap cannot satisfy, ends the process with exit
// code 65 after one line on standard error ("orvik worker: allocation of N bytes exceeds the
// memory limit" or "... bytes failed"). Nothing here ever returns null.
//
// Two ways in:
//   - the global operator new and delete of C++, replaced in every form by global_new.cpp, an
//     object library linked straight into the worker (and into the tests that exercise it), so
//     that the linker cannot pick the runtime's definitions instead. They keep the requested size
//     in a header, so an unsized delete is counted right;
//   - `alloc`, `dealloc` and `realloc`, which take the size and alignment from the caller (no
//     header), for C libraries whose memory hooks pass the old size along (GMP's
//     mp_set_memory_functions, PCRE2's general context).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace orvik::alloc {

inline constexpr uint64_t NO_LIMIT = ~uint64_t{0};
inline constexpr uint64_t TYPE_CHECK_HEADROOM = 33'554'432;  // 32 MiB
inline constexpr uint64_t DEFAULT_HEADROOM = 4'194'304;      // 4 MiB

// What the memory limit is computed from.
struct SessionLimits {
    std::optional<uint64_t> max_memory_bytes;  // absent: unlimited
    bool type_check = false;
};

enum class FailureKind { Refused, Failed };

namespace detail {
// Process-wide state; constant-initialised, so usable before any static constructor runs.
extern std::atomic<uint64_t> g_allocated_bytes;
extern std::atomic<uint64_t> g_memory_limit;
}  // namespace detail

// Writes the one report line (only the first caller ever does) and ends the process with exit
// code 65 at once.
[[noreturn]] void allocation_failure_exit(FailureKind kind, uint64_t size) noexcept;

// Counts size more bytes in use; refuses when the count would exceed the limit.
inline void charge(uint64_t size) noexcept {
    const uint64_t previous = detail::g_allocated_bytes.fetch_add(size);
    uint64_t sum = previous + size;
    if (sum < previous) sum = NO_LIMIT;  // saturate
    if (sum > detail::g_memory_limit.load(std::memory_order_relaxed)) [[unlikely]]
        allocation_failure_exit(FailureKind::Refused, size);
}

// Counts size fewer bytes in use.
inline void credit(uint64_t size) noexcept {
    detail::g_allocated_bytes.fetch_sub(size);
}

// size bytes aligned to align (a power of two), never null. Blocks from the C heap are 16-byte
// aligned; a larger alignment is over-allocated and the block address kept just below the
// pointer handed out.
void* alloc(size_t size, size_t align) noexcept;
void* alloc_zeroed(size_t size, size_t align) noexcept;
void dealloc(void* p, size_t size, size_t align) noexcept;
// The pointer to use from now on. A growth is charged (and refused) as the difference.
void* realloc(void* p, size_t align, size_t old_size, size_t new_size) noexcept;

// The blocks behind operator new: the requested size is kept in a header below the pointer.
void* alloc_with_header(size_t size, size_t align) noexcept;
void dealloc_with_header(void* p, size_t align) noexcept;

// Recomputes the limit: the baseline follows the lowest count seen at any recomputation, and the
// limit is baseline + max_memory_bytes + headroom (4 MiB, 32 MiB when type-checking), saturating;
// no maximum means no limit. Fails with "orvik-alloc is not installed as the global allocator"
// when nothing has ever been counted, leaving the limit as it was.
std::expected<void, std::string_view> update_memory_limit(const SessionLimits& limits) noexcept;

// The limit for a baseline and the session's limits (no side effects).
uint64_t limit_for(uint64_t baseline, const SessionLimits& limits) noexcept;

// allocated_bytes - baseline, 0 while the baseline is unset or above the count.
uint64_t memory_in_use() noexcept;
// Moves the baseline (saturating at all ones, stopping at 0); nothing while it is unset.
void raise_memory_baseline(uint64_t bytes) noexcept;
void lower_memory_baseline(uint64_t bytes) noexcept;

uint64_t allocated_bytes() noexcept;
uint64_t memory_limit() noexcept;
uint64_t memory_baseline() noexcept;  // NO_LIMIT while unset

}  // namespace orvik::alloc
