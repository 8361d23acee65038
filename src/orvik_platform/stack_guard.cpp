#include "orvik_platform/stack_guard.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvik_platform/panic.h"

#if defined(__SANITIZE_ADDRESS__)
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
    const size_t mapped = kStackSegmentSize + page;  // a guard page below the segment
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    ORVIK_ASSERT_MSG(memory != MAP_FAILED, "cannot map a stack segment: {}", strerror(errno));
    ORVIK_ASSERT(mprotect(memory, page, PROT_NONE) == 0);
    char* bottom = static_cast<char*>(memory) + page;

    Switch s{fn, arg, nullptr, {}, {}};
    ORVIK_ASSERT(getcontext(&s.segment) == 0);
    s.segment.uc_stack.ss_sp = bottom;
    s.segment.uc_stack.ss_size = kStackSegmentSize;
    s.segment.uc_link = &s.caller;
    makecontext(&s.segment, segment_entry, 0);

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
    munmap(memory, mapped);
    if (s.error) std::rethrow_exception(s.error);
}

}  // namespace orvik::platform::detail
