#include "orvik_run/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "orvik_run/py_text.h"

extern char** environ;

namespace orvik_run {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int exit_code_of(int status) {
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

std::expected<WorkerProcess, int> WorkerProcess::start(const std::string& program) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return std::unexpected(errno);
    if (pipe2(out, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(in[0]), ::close(in[1]);
        return std::unexpected(e);
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return std::unexpected(e);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The worker gets the default actions of the signals a host may ignore.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    // A name without a slash is looked for in each directory of PATH in turn (as Python's
    // subprocess does: an empty name or entry included); the error reported is the first that
    // is not a missing file, else the last.
    std::vector<std::string> candidates;
    if (program.find('/') != std::string::npos) {
        candidates.push_back(program);
    } else {
        const char* path = std::getenv("PATH");
        std::string_view dirs = path ? path : "/bin:/usr/bin";
        for (;;) {
            size_t colon = dirs.find(':');
            candidates.push_back(py_join(dirs.substr(0, colon), program));
            if (colon == std::string_view::npos) break;
            dirs.remove_prefix(colon + 1);
        }
    }
    int spawned = 0, first_error = 0;
    for (const std::string& candidate : candidates) {
        spawned = posix_spawn(&pid, candidate.c_str(), &actions, &attr, argv, environ);
        if (spawned == 0) break;
        if (spawned != ENOENT && spawned != ENOTDIR && first_error == 0) first_error = spawned;
    }
    if (spawned != 0 && first_error != 0) spawned = first_error;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]), ::close(out[0]), ::close(err[0]);
        return std::unexpected(spawned);
    }
    return WorkerProcess(pid, in[1], out[0], err[0]);
}

WorkerProcess::WorkerProcess(WorkerProcess&& other) noexcept
    : pid_(other.pid_),
      in_(other.in_),
      out_(other.out_),
      err_(other.err_),
      exited_(other.exited_),
      status_(other.status_),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      stderr_(std::move(other.stderr_)) {
    other.pid_ = -1;
    other.in_ = other.out_ = other.err_ = -1;
}

WorkerProcess::~WorkerProcess() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

bool WorkerProcess::send(std::span<const uint8_t> body) {
    if (in_ < 0) return false;
    uint8_t header[4];
    uint32_t len = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<uint8_t>(len >> (8 * i));
    // One write for a small frame, so that the worker reads it whole at once.
    if (body.size() <= 65536) {
        std::vector<uint8_t> frame(header, header + 4);
        frame.insert(frame.end(), body.begin(), body.end());
        return write_all(in_, frame.data(), frame.size());
    }
    return write_all(in_, header, 4) && write_all(in_, body.data(), body.size());
}

void WorkerProcess::drain_stderr(bool block) {
    char chunk[65536];
    while (err_ >= 0) {
        if (!block) {
            pollfd p{err_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
        }
        ssize_t n = ::read(err_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close_fd(err_);
            return;
        }
        stderr_.append(chunk, static_cast<size_t>(n));
        if (!block) continue;
    }
}

bool WorkerProcess::fill() {
    for (;;) {
        if (out_ < 0) return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int n = poll(fds, err_ >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (err_ >= 0 && fds[1].revents) drain_stderr(false);
        if (!fds[0].revents) continue;
        if (begin_ > 0 && begin_ == buffer_.size()) {
            buffer_.clear();
            begin_ = 0;
        }
        size_t old = buffer_.size();
        buffer_.resize(old + 65536);
        ssize_t got = ::read(out_, buffer_.data() + old, 65536);
        if (got < 0 && errno == EINTR) {
            buffer_.resize(old);
            continue;
        }
        if (got <= 0) {
            buffer_.resize(old);
            close_fd(out_);
            return false;
        }
        buffer_.resize(old + static_cast<size_t>(got));
        return true;
    }
}

std::expected<std::optional<std::vector<uint8_t>>, std::string> WorkerProcess::receive() {
    auto buffered = [&] { return buffer_.size() - begin_; };
    while (buffered() < 4) {
        if (!fill()) {
            if (buffered() == 0) return std::nullopt;
            return std::unexpected("output ended inside a frame header (" +
                                   std::to_string(buffered()) + " bytes)");
        }
    }
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i)
        len |= static_cast<uint32_t>(buffer_[begin_ + i]) << (8 * i);
    while (buffered() < 4 + static_cast<size_t>(len)) {
        if (!fill())
            return std::unexpected("output ended inside a frame of " + std::to_string(len) +
                                   " bytes");
    }
    std::vector<uint8_t> body(buffer_.begin() + static_cast<ptrdiff_t>(begin_ + 4),
                              buffer_.begin() + static_cast<ptrdiff_t>(begin_ + 4 + len));
    begin_ += 4 + len;
    return body;
}

void WorkerProcess::close_input() {
    close_fd(in_);
}

std::optional<int> WorkerProcess::finish(int timeout_ms) {
    close_input();
    if (exited_) return exit_code_of(status_);
    const int64_t deadline = now_ms() + timeout_ms;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        // The worker's end is awaited while its output is read on: what it still writes to
        // standard output is dropped, its standard error kept.
        pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            break;
        }
        int64_t left = deadline - now_ms();
        if (left <= 0) break;
        pollfd fds[3];
        nfds_t count = 0;
        if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
        if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
        if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
        int wait = static_cast<int>(std::min<int64_t>(left, pidfd >= 0 ? left : 10));
        if (poll(fds, count, wait) < 0 && errno != EINTR) break;
        for (nfds_t k = 0; k < count; ++k) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == err_) {
                drain_stderr(false);
            } else if (fds[k].fd == out_) {
                char discard[65536];
                if (::read(out_, discard, sizeof discard) <= 0) close_fd(out_);
            }
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    if (!exited_) return std::nullopt;
    // What is left on standard error, up to its end.
    drain_stderr(true);
    return exit_code_of(status_);
}

}  // namespace orvik_run
