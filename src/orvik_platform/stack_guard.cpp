#include "orvik_platform/stack_guard.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "orvik_platform/panic.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define ORVIK_ASAN 1
#else
#define ORVIK_ASAN 0
#endif

namespace orvik::platform::detail {
namespace {

struct Switch {
    void (*fn)(void*);
    void* arg;
    std::exception_ptr error;
    ucontext_t caller;
    ucontext_t segment;
    // The caller's stack, for the sanitizer's bookkeeping of the switch back.
    const void* caller_bottom = nullptr;
    size_t caller_size = 0;
};

thread_local Switch* pending = nullptr;

// The segments this thread has used and given back. A deep walk takes segment after segment on
// the way down and gives them all back on the way up; the next deep walk takes them again, so
// their pages are already in place.
class SegmentCache {
public:
    // At most this many (1 MiB each) wait for the next deep walk; the sanitizer's frames are a
    // few times larger, so the same depth takes more segments.
    static constexpr size_t kMaxKept = ORVIK_ASAN ? 256 : 64;

    ~SegmentCache() {
        for (void* memory : kept_) munmap(memory, mapped_size());
    }
    static size_t mapped_size() {
        static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        return kStackSegmentSize + page;  // a guard page below the segment
    }
    void* take() {
        if (kept_.empty()) return nullptr;
        void* memory = kept_.back();
        kept_.pop_back();
        return memory;
    }
    bool give_back(void* memory) {
        if (kept_.size() >= kMaxKept) return false;
        kept_.push_back(memory);
        return true;
    }

private:
    std::vector<void*> kept_;
};

thread_local SegmentCache segment_cache;

[[gnu::noinline]] void release_segment(void* memory) {
    if (!segment_cache.give_back(memory)) munmap(memory, SegmentCache::mapped_size());
}

// Out of line: run_on_new_stack calls getcontext, across which locals must not live.
[[gnu::noinline]] void* map_segment(size_t page) {
    if (void* memory = segment_cache.take()) return memory;
    void* memory = mmap(nullptr, SegmentCache::mapped_size(), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    ORVIK_ASSERT_MSG(memory != MAP_FAILED, "cannot map a stack segment: {}", strerror(errno));
    ORVIK_ASSERT(mprotect(memory, page, PROT_NONE) == 0);
#if ORVIK_ASAN
    // A fresh mapping may lie where an earlier one left marks in the sanitizer's shadow. A
    // segment from the cache is clean: every frame on it has returned.
    __asan_unpoison_memory_region(static_cast<char*>(memory) + page, kStackSegmentSize);
#endif
    return memory;
}

// First function on a new segment. No exception leaves it: the switch back is a context
// switch, not a return through the caller's frames.
void segment_entry() {
    Switch* s = pending;
#if ORVIK_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &s->caller_bottom, &s->caller_size);
#endif
    try {
        s->fn(s->arg);
    } catch (...) {
        s->error = std::current_exception();
    }
#if ORVIK_ASAN
    // This segment is finished: its fake stack goes with it.
    __sanitizer_start_switch_fiber(nullptr, s->caller_bottom, s->caller_size);
#endif
    // Returning resumes s->caller through uc_link.
}

}  // namespace

bool needs_new_stack() noexcept {
    if (stack_limit == UINTPTR_MAX) stack_limit = current_stack_bounds().low + kStackRedZone;
    return current_stack_pointer() < stack_limit;
}

void run_on_new_stack(void (*fn)(void*), void* arg) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory = map_segment(page);
    char* bottom = static_cast<char*>(memory) + page;

    Switch s{fn, arg, nullptr, {}, {}};
    ORVIK_ASSERT(getcontext(&s.segment) == 0);
    s.segment.uc_stack.ss_sp = bottom;
    s.segment.uc_stack.ss_size = kStackSegmentSize;
    s.segment.uc_link = &s.caller;
    makecontext(&s.segment, segment_entry, 0);
#if ORVIK_ASAN
    // The sanitizer's swapcontext clears the shadow of the target's whole stack on every switch
    // (remapping it, which costs far more than the walk); map_segment has seen to it already.
    // The size is only read back by that clearing: the context holds its stack pointer.
    s.segment.uc_stack.ss_size = 0;
#endif

    Switch* outer = pending;
    uintptr_t outer_limit = stack_limit;
    pending = &s;
    stack_limit = reinterpret_cast<uintptr_t>(bottom) + kStackRedZone;
#if ORVIK_ASAN
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, bottom, kStackSegmentSize);
#endif
    ORVIK_ASSERT(swapcontext(&s.caller, &s.segment) == 0);
#if ORVIK_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    stack_limit = outer_limit;
    pending = outer;
    release_segment(memory);
    if (s.error) std::rethrow_exception(s.error);
}

}  // namespace orvik::platform::detail

#undef ORVIK_ASAN
