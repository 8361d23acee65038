#include "orvik_alloc/alloc.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "orvik_platform/exit_code.h"

namespace orvik::alloc {

namespace detail {
constinit std::atomic<uint64_t> g_allocated_bytes{0};
constinit std::atomic<uint64_t> g_memory_limit{NO_LIMIT};
constinit thread_local int64_t t_pending = UNREGISTERED;
constinit thread_local uint32_t t_limit_exemptions = 0;

namespace {

constinit thread_local bool t_flushed = false;  // this thread's exit flush has run

// Publishes what a thread still has pending when it ends. Made by the thread's first slow path;
// after it has run, every operation of the thread publishes at once.
struct PendingFlush {
    PendingFlush() = default;
    ~PendingFlush() {
        t_flushed = true;
        const int64_t pending = t_pending;
        t_pending = UNREGISTERED;
        if (pending != UNREGISTERED) g_allocated_bytes.fetch_add(static_cast<uint64_t>(pending));
    }
};

// This thread's pending bytes, taken out for publication.
int64_t take_pending() noexcept {
    int64_t pending = t_pending;
    if (pending == UNREGISTERED) {
        pending = 0;
        if (!t_flushed) {
            [[maybe_unused]] thread_local PendingFlush flush;
        }
    }
    t_pending = t_flushed ? UNREGISTERED : 0;
    return pending;
}

}  // namespace

int64_t own_pending() noexcept {
    return t_pending == UNREGISTERED ? 0 : t_pending;
}

void charge_slow(uint64_t size) noexcept {
    const int64_t pending = take_pending();
    const uint64_t added = static_cast<uint64_t>(pending) + size;  // modulo 2^64
    const uint64_t previous = g_allocated_bytes.fetch_add(added);
    // The true sum, saturating at all ones (and at 0 below).
    const __int128 sum = static_cast<__int128>(static_cast<int64_t>(previous)) + pending +
                         static_cast<__int128>(size);
    const uint64_t count = sum < 0                                 ? 0
                           : sum > static_cast<__int128>(NO_LIMIT) ? NO_LIMIT
                                                                   : static_cast<uint64_t>(sum);
    if (count > g_memory_limit.load(std::memory_order_relaxed) && t_limit_exemptions == 0) [[unlikely]]
        allocation_failure_exit(FailureKind::Refused, size);
}

void credit_slow(uint64_t size) noexcept {
    const int64_t pending = take_pending();
    g_allocated_bytes.fetch_add(static_cast<uint64_t>(pending) - size);
}

}  // namespace detail

namespace {

constinit std::atomic<uint64_t> g_memory_baseline{NO_LIMIT};
constinit std::atomic<bool> g_limit_report_sent{false};
constinit std::atomic<bool> g_limit_report_written{false};

constexpr size_t HEAP_ALIGN = 16;  // what the C heap guarantees on x86-64

uint64_t saturating_add(uint64_t a, uint64_t b) noexcept {
    uint64_t sum = a + b;
    return sum < a ? NO_LIMIT : sum;
}

void* heap_alloc(size_t size, bool zeroed) noexcept {
    // A block of 0 bytes is still a distinct block.
    if (size == 0) size = 1;
    return zeroed ? std::calloc(size, 1) : std::malloc(size);
}

// Takes size + align bytes and returns the first align-aligned address at least 16 bytes into
// the block, with the block address stored in the 8 bytes below it.
void* over_aligned(size_t size, size_t align, uint64_t reported) noexcept {
    if (size > SIZE_MAX - align) allocation_failure_exit(FailureKind::Failed, reported);
    void* block = std::malloc(size + align);
    if (!block) allocation_failure_exit(FailureKind::Failed, reported);
    const auto address = reinterpret_cast<uintptr_t>(block);
    auto* p = reinterpret_cast<uint8_t*>(address + align - (address % align));
    std::memcpy(p - 8, &block, sizeof block);
    return p;
}

void* block_of(void* p) noexcept {
    void* block;
    std::memcpy(&block, static_cast<uint8_t*>(p) - 8, sizeof block);
    return block;
}

}  // namespace

void allocation_failure_exit(FailureKind kind, uint64_t size) noexcept {
    // Let the report itself allocate if it must.
    detail::g_memory_limit.store(NO_LIMIT, std::memory_order_relaxed);
    if (!g_limit_report_sent.exchange(true)) {
        char line[96];
        constexpr std::string_view head = "orvik worker: allocation of ";
        const std::string_view tail =
            kind == FailureKind::Refused ? " bytes exceeds the memory limit\n" : " bytes failed\n";
        char* p = line;
        std::memcpy(p, head.data(), head.size());
        p += head.size();
        p = std::to_chars(p, line + sizeof line, size).ptr;
        std::memcpy(p, tail.data(), tail.size());
        p += tail.size();
        // One write; a failure to report is ignored.
        [[maybe_unused]] ssize_t written = ::write(2, line, static_cast<size_t>(p - line));
        g_limit_report_written.store(true);
    } else {
        // Another thread is reporting: let its line out before the process ends, but do not
        // wait for ever (the reporter may be the one that failed again).
        for (int i = 0; i < 1000 && !g_limit_report_written.load(); ++i) {
            timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ::_exit(static_cast<int>(platform::ExitCode::AllocationFailed));
}

namespace {

void* counted_alloc(size_t size, size_t align, bool zeroed) noexcept {
    charge(size);
    if (align <= HEAP_ALIGN) {
        void* p = heap_alloc(size, zeroed);
        if (!p) allocation_failure_exit(FailureKind::Failed, size);
        return p;
    }
    void* p = over_aligned(size, align, size);
    if (zeroed) std::memset(p, 0, size);
    return p;
}

}  // namespace

void* alloc(size_t size, size_t align) noexcept {
    return counted_alloc(size, align, false);
}

void* alloc_zeroed(size_t size, size_t align) noexcept {
    return counted_alloc(size, align, true);
}

void dealloc(void* p, size_t size, size_t align) noexcept {
    if (!p) return;
    credit(size);
    std::free(align <= HEAP_ALIGN ? p : block_of(p));
}

void* realloc(void* p, size_t align, size_t old_size, size_t new_size) noexcept {
    if (new_size >= old_size)
        charge(new_size - old_size);
    else
        credit(old_size - new_size);
    if (align <= HEAP_ALIGN) {
        void* q = std::realloc(p, new_size ? new_size : 1);
        if (!q) allocation_failure_exit(FailureKind::Failed, new_size);
        return q;
    }
    void* q = over_aligned(new_size, align, new_size);
    std::memcpy(q, p, old_size < new_size ? old_size : new_size);
    std::free(block_of(p));
    return q;
}

namespace detail {

void* over_aligned_with_header(size_t size, size_t align) noexcept {
    // At least 16 bytes lie below the pointer: the block address takes the 8 just below it and
    // the size the 8 below those.
    auto* p = static_cast<uint8_t*>(over_aligned(size, align, size));
    const uint64_t recorded = size;
    std::memcpy(p - 16, &recorded, sizeof recorded);
    return p;
}

void free_over_aligned(void* p) noexcept {
    std::free(block_of(p));
}

}  // namespace detail

uint64_t limit_for(uint64_t baseline, const SessionLimits& limits) noexcept {
    if (!limits.max_memory_bytes) return NO_LIMIT;
    const uint64_t headroom = limits.type_check ? TYPE_CHECK_HEADROOM : DEFAULT_HEADROOM;
    return saturating_add(baseline, saturating_add(*limits.max_memory_bytes, headroom));
}

std::expected<void, std::string_view> update_memory_limit(const SessionLimits& limits) noexcept {
    const uint64_t count = allocated_bytes();
    if (count == 0) return std::unexpected("orvik-alloc is not installed as the global allocator");
    uint64_t baseline = g_memory_baseline.load();
    while (count < baseline && !g_memory_baseline.compare_exchange_weak(baseline, count)) {
    }
    const uint64_t floor = count < baseline ? count : baseline;
    detail::g_memory_limit.store(limit_for(floor, limits), std::memory_order_relaxed);
    return {};
}

uint64_t memory_in_use() noexcept {
    const uint64_t count = allocated_bytes();
    const uint64_t baseline = g_memory_baseline.load();
    return count > baseline ? count - baseline : 0;
}

void raise_memory_baseline(uint64_t bytes) noexcept {
    uint64_t baseline = g_memory_baseline.load();
    while (baseline != NO_LIMIT &&
           !g_memory_baseline.compare_exchange_weak(baseline, saturating_add(baseline, bytes))) {
    }
}

void lower_memory_baseline(uint64_t bytes) noexcept {
    uint64_t baseline = g_memory_baseline.load();
    while (baseline != NO_LIMIT && !g_memory_baseline.compare_exchange_weak(
                                       baseline, baseline > bytes ? baseline - bytes : 0)) {
    }
}

uint64_t allocated_bytes() noexcept {
    // own_pending: a thread that has not counted anything yet holds the UNREGISTERED marker.
    return detail::count_with(detail::own_pending());
}
uint64_t memory_limit() noexcept {
    return detail::g_memory_limit.load(std::memory_order_relaxed);
}
uint64_t memory_baseline() noexcept {
    return g_memory_baseline.load();
}

}  // namespace orvik::alloc
