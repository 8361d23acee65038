// The process entry of nax-orvik-worker. The command line is ignored.
#include "nax_orvik_worker/worker.h"
#include "orvik_platform/io.h"
#include "orvik_platform/panic.h"

int main() {
    nax_orvik_worker::keep_freed_memory();
    nax_orvik_worker::route_library_allocations();
    // A closed standard output must fail a write (exit code 3), not end the process by a signal.
    orvik::platform::ignore_sigpipe();
    orvik::platform::install_terminate_handler();
    return static_cast<int>(nax_orvik_worker::worker_main());
}
