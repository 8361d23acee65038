#include "orvik_platform/thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "orvik_platform/panic.h"

namespace orvik::platform {
namespace {

struct ThreadStart {
    uint32_t (*body)(void*);
    void* arg;
    const char* name;
    uint32_t result;
};

void* thread_entry(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
    // The thread names itself before its body runs. The OS name is limited to 15 bytes; a
    // longer name is still used in panic reports.
    pthread_setname_np(pthread_self(), std::string(start->name).substr(0, 15).c_str());
    set_panic_thread_name(start->name);
    start->result = start->body(start->arg);
    return nullptr;
}

}  // namespace

std::expected<uint32_t, std::string> run_on_thread(const char* name, size_t stack_size,
                                                   uint32_t (*body)(void*), void* arg) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(strerror(rc));
    if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
        pthread_attr_destroy(&attr);
        return std::unexpected(strerror(rc));
    }
    ThreadStart start{body, arg, name, 0};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, thread_entry, &start);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(strerror(rc));
    pthread_join(thread, nullptr);
    return start.result;
}

const StackBounds& current_stack_bounds() noexcept {
    thread_local StackBounds bounds = [] {
        StackBounds b;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                b.low = reinterpret_cast<uintptr_t>(addr);
                b.high = b.low + size;
            }
            pthread_attr_destroy(&attr);
        }
        ORVIK_ASSERT_MSG(b.high != 0, "cannot read the current thread's stack bounds");
        return b;
    }();
    return bounds;
}

}  // namespace orvik::platform
