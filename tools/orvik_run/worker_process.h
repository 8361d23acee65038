// One worker process: started with pipes for its standard input, output and error, spoken to in
// frames (a 4-byte little-endian length, then the body). Its standard error is collected while
// frames are read and waited for, so that a worker that writes much of it never blocks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvik_run {

class WorkerProcess {
  public:
    // Starts the program (looked for on PATH when the name has no slash), with this process's
    // environment, standard error apart and no other descriptors; the error is errno.
    static std::expected<WorkerProcess, int> start(const std::string& program);

    WorkerProcess(WorkerProcess&& other) noexcept;
    WorkerProcess& operator=(WorkerProcess&&) = delete;
    ~WorkerProcess();  // kills the worker if it still runs

    // Writes one frame; false when the worker no longer reads its input.
    bool send(std::span<const uint8_t> body);

    // The next frame's body, nullopt when the output ended between frames; the error says how
    // the output ended inside a frame.
    std::expected<std::optional<std::vector<uint8_t>>, std::string> receive();

    // Closes the worker's input and waits for it to end (at most timeout_ms): the exit code, or
    // minus the signal that ended it; nullopt when it did not end in time.
    std::optional<int> finish(int timeout_ms);

    // Everything the worker wrote to its standard error, once finish has returned.
    const std::string& stderr_text() const { return stderr_; }

  private:
    WorkerProcess(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}

    // Waits until the output has more bytes (or ended) while collecting standard error; false at
    // the end of the output.
    bool fill();
    void drain_stderr(bool block);
    void close_input();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    std::string stderr_;
};

}  // namespace orvik_run
