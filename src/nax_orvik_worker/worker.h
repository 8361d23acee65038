// The worker process: its one worker thread and the request loop that runs on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orvik_proto/worker/session.h"

namespace nax_orvik_worker {

// The worker thread's stack: every request runs on it.
inline constexpr size_t WORKER_STACK_SIZE = 16'777'216;  // 16 MiB

using SessionFactory = std::unique_ptr<orvik::proto::worker::WorkerSession> (*)();

// Routes the C libraries that allocate (GMP) through the counting allocator. Called first thing
// in main, before any of them has allocated.
void route_library_allocations() noexcept;

// Keeps freed memory in the C heap for the next allocation: the worker lives long and its feeds
// build and drop large values again and again, and memory handed back to the system is faulted
// in afresh, page by page, on its next use. Blocks below 64 MiB come from the heap rather than
// from a mapping of their own, and the heap is trimmed only past 256 MiB of free space at its
// top. Called first thing in main.
void keep_freed_memory() noexcept;

// Starts the thread "orvik-worker" with a stack of WORKER_STACK_SIZE bytes, runs the request
// loop on it and returns the exit code. Writes "nax-orvik-worker: cannot start the worker
// thread: <error>" and returns 1 when the thread cannot be created.
uint32_t worker_main();

// The same with a chosen stack size and session, for test tools.
uint32_t worker_main(size_t stack_size, SessionFactory make_session);

// The request loop over standard input and output: installs the panic frame sink, creates the
// session, keeps the memory limit in step with it, reads, answers and returns the exit code.
uint32_t run_worker_loop(SessionFactory make_session);

}  // namespace nax_orvik_worker
