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
#include <cstdlib>
#include <cstring>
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
// g_allocated_bytes holds the published count; each thread adds its own pending bytes.
extern std::atomic<uint64_t> g_allocated_bytes;
extern std::atomic<uint64_t> g_memory_limit;
// This thread's net allocated bytes not yet added to g_allocated_bytes, within +-PUBLISH_BATCH;
// UNREGISTERED until the thread's first slow path has arranged its flush at thread exit (and
// again after that flush), so that every operation then takes the slow path.
extern constinit thread_local int64_t t_pending;
inline constexpr int64_t PUBLISH_BATCH = 65'536;
// How many `LimitExemption` scopes are open on this thread.
extern constinit thread_local uint32_t t_limit_exemptions;
inline constexpr int64_t UNREGISTERED = INT64_MIN / 2;

// True when pending lies within +-PUBLISH_BATCH (one comparison).
constexpr bool within_batch(int64_t pending) noexcept {
    return static_cast<uint64_t>(pending + PUBLISH_BATCH) <=
           static_cast<uint64_t>(2 * PUBLISH_BATCH);
}

// Publishes the pending bytes plus this allocation with one atomic add and checks the limit.
void charge_slow(uint64_t size) noexcept;
// Publishes the pending bytes minus this release with one atomic add.
void credit_slow(uint64_t size) noexcept;
// This thread's pending bytes (0 while UNREGISTERED).
int64_t own_pending() noexcept;

// The published count plus pending bytes, clamped at 0 (another thread's bytes may still be
// pending when this one frees them).
inline uint64_t count_with(int64_t pending) noexcept {
    const int64_t count =
        static_cast<int64_t>(g_allocated_bytes.load(std::memory_order_relaxed)) + pending;
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}
}  // namespace detail

// Writes the one report line (only the first caller ever does) and ends the process with exit
// code 65 at once.
[[noreturn]] void allocation_failure_exit(FailureKind kind, uint64_t size) noexcept;

// Counts size more bytes in use; refuses when the count would exceed the limit.
//
// The count is kept per thread and published to the shared word in batches of up to 64 KiB
// (one atomic add per batch instead of one per allocation, which would cost about half as much
// again as malloc itself). Every allocation is still checked against the shared count plus its
// own thread's pending bytes, so a thread is refused exactly at the limit; what other threads
// have not published yet (at most 64 KiB each) is not seen.
inline void charge(uint64_t size) noexcept {
    using namespace detail;
    if (size <= static_cast<uint64_t>(PUBLISH_BATCH)) [[likely]] {
        const int64_t pending = t_pending + static_cast<int64_t>(size);
        if (within_batch(pending) &&
            count_with(pending) <= g_memory_limit.load(std::memory_order_relaxed)) [[likely]] {
            t_pending = pending;
            return;
        }
    }
    charge_slow(size);
}

// Counts size fewer bytes in use.
inline void credit(uint64_t size) noexcept {
    using namespace detail;
    if (size <= static_cast<uint64_t>(PUBLISH_BATCH)) [[likely]] {
        const int64_t pending = t_pending - static_cast<int64_t>(size);
        if (within_batch(pending)) [[likely]] {
            t_pending = pending;
            return;
        }
    }
    credit_slow(size);
}

// While one is alive, this thread's allocations are still counted but never refused for the
// limit (a C heap failure still ends the process). For the paths that give memory back: freeing
// a structure needs a little bookkeeping of its own (the pending children, the free list), and a
// release must never end the worker because the run has just met its limit.
class LimitExemption {
public:
    LimitExemption() noexcept { ++detail::t_limit_exemptions; }
    ~LimitExemption() { --detail::t_limit_exemptions; }
    LimitExemption(const LimitExemption&) = delete;
    LimitExemption& operator=(const LimitExemption&) = delete;
};

// size bytes aligned to align (a power of two), never null. Blocks from the C heap are 16-byte
// aligned; a larger alignment is over-allocated and the block address kept just below the
// pointer handed out.
void* alloc(size_t size, size_t align) noexcept;
void* alloc_zeroed(size_t size, size_t align) noexcept;
void dealloc(void* p, size_t size, size_t align) noexcept;
// The pointer to use from now on. A growth is charged (and refused) as the difference.
void* realloc(void* p, size_t align, size_t old_size, size_t new_size) noexcept;

namespace detail {
inline constexpr size_t HEADER = 16;  // the size header of operator new's blocks
void* over_aligned_with_header(size_t size, size_t align) noexcept;
void free_over_aligned(void* p) noexcept;
}  // namespace detail

// The blocks behind operator new: the requested size is kept in the 16 bytes below the
// pointer (for an over-aligned block, below the block address that sits just under it).
inline void* alloc_with_header(size_t size, size_t align) noexcept {
    charge(size);
    if (align > detail::HEADER) [[unlikely]]
        return detail::over_aligned_with_header(size, align);
    if (size > SIZE_MAX - detail::HEADER) [[unlikely]]
        allocation_failure_exit(FailureKind::Failed, size);
    auto* block = static_cast<uint8_t*>(std::malloc(size + detail::HEADER));
    if (!block) [[unlikely]]
        allocation_failure_exit(FailureKind::Failed, size);
    const uint64_t recorded = size;
    std::memcpy(block, &recorded, sizeof recorded);
    return block + detail::HEADER;
}

inline void dealloc_with_header(void* p, size_t align) noexcept {
    if (!p) return;
    auto* bytes = static_cast<uint8_t*>(p);
    uint64_t size;
    std::memcpy(&size, bytes - detail::HEADER, sizeof size);
    credit(size);
    if (align > detail::HEADER) [[unlikely]]
        detail::free_over_aligned(p);
    else
        std::free(bytes - detail::HEADER);
}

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

// The count as this thread sees it: published bytes plus its own pending ones.
uint64_t allocated_bytes() noexcept;
uint64_t memory_limit() noexcept;
uint64_t memory_baseline() noexcept;  // NO_LIMIT while unset

}  // namespace orvik::alloc
