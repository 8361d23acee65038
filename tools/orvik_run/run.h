// The runner's command: run one Python file as one feed through a worker and print what the
// program prints, its uncaught exception as CPython prints it (exit status 1), and the
// worker's own standard error after it. The behaviour is the reference host's `run`
// (tools/orvik_host.py run), which stays the reference: the differential test in tests/ holds
// the two to the same output.
#pragma once

#include <string>
#include <vector>

namespace orvik_run {

// The wire protocol version the runner speaks.
inline constexpr uint32_t kProtocolVersion = 9;

// args: the arguments that follow `run` on the reference host's command line; default_worker:
// the worker used without --worker. Returns the exit status.
int run_command(const std::vector<std::string>& args, const std::string& default_worker);

}  // namespace orvik_run
